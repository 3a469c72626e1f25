#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "melody/NoteTextView.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

TEST(MainWindow, HasCaptionAndControls) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fonel Ver 1.6Z"));
    EXPECT_NE(w.findChild<NoteTextView*>("txt"), nullptr);
    EXPECT_NE(w.findChild<QComboBox*>("cmb"), nullptr);
    EXPECT_TRUE(w.KeyView().Panel()->isReadOnly());
}
