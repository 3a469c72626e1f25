#pragma once
// A wait on the window's events that fails the test when it runs out.
// QTRY_VERIFY and its kin report to QTest, not to GoogleTest: a wait that
// ran out left the test body as if it had passed, its later checks unrun.
#include <QTest>
#include <gtest/gtest.h>

#define FONEL_WAIT_FOR(cond, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(cond); }, (ms))) << "waited for: " #cond
