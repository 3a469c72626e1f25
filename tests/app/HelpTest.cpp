#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "shell/HelpViewer.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

TEST(Help, F1OpensTheJapaneseHelpPage) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    {
        const QString md = HelpMarkdown();
        EXPECT_TRUE(md.startsWith(QStringLiteral("## Fonel の使い方")));
        EXPECT_TRUE(md.contains(QStringLiteral("再生 F4")));
        frmFonel w(*ctx);
        w.SetShowSplash(false);
        w.Form_Load();
        QTest::keyClick(&w, Qt::Key_F1);
        auto* help = w.findChild<QDialog*>(QStringLiteral("helpWindow"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_TRUE(help->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("F4")));
    }
}
