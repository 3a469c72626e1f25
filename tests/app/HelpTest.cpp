#include <gtest/gtest.h>

#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "shell/HelpViewer.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

TEST(Help, F1OpensTheUserSectionOfTheReadme) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    {
        const QString md = HelpMarkdown();
        EXPECT_TRUE(md.startsWith(QStringLiteral("## Using Fonel")));
        EXPECT_FALSE(md.contains(QStringLiteral("## Layout of the source")));
        frmFonel w(*ctx);
        w.gShowSplash = false;
        w.Form_Load();
        QTest::keyClick(&w, Qt::Key_F1);
        auto* help = w.findChild<QDialog*>(QStringLiteral("helpWindow"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_TRUE(help->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("F4")));
    }
}
