#include <gtest/gtest.h>

#include "shell/frmFonel.h"

TEST(MainWindow, HasCaptionAndControls) {
    frmFonel w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fonel Ver 1.6Z"));
    EXPECT_NE(w.findChild<QPlainTextEdit*>("txt"), nullptr);
    EXPECT_NE(w.findChild<QComboBox*>("cmb"), nullptr);
    EXPECT_TRUE(w.pnl->isReadOnly());
}
