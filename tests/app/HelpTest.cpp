#include <gtest/gtest.h>

#include <QDialog>
#include <QRegularExpression>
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

// Japanese has no blanks between words: where help.md breaks a line inside
// Japanese text the page shows no blank ("入れる 音符の長さ"). A blank that
// stands between two Japanese characters in the page is one the text has
// on its own line (the note names "ド レ ミ").
TEST(Help, NoBlankWhereTheTextBreaksJapaneseLines) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.Form_Load();
    QTest::keyClick(&w, Qt::Key_F1);
    auto* help = w.findChild<QDialog*>(QStringLiteral("helpWindow"));
    ASSERT_NE(help, nullptr);
    const QString shown = help->findChild<QTextBrowser*>()->toPlainText();
    const QString md = HelpMarkdown();
    const QString wide = QStringLiteral("[\\x{2E80}-\\x{2FFF}\\x{3001}-\\x{FFEF}]");
    int breaks = 0;
    const QRegularExpression broken(QStringLiteral("(%1)\\n[ \\t]*(%1)").arg(wide));
    for (auto it = broken.globalMatch(md); it.hasNext();) {
        const auto m = it.next();
        ++breaks;
        const QString joined = m.captured(1) + m.captured(2);
        EXPECT_TRUE(shown.contains(joined)) << "no " << joined.toStdString() << " in the page";
    }
    EXPECT_GT(breaks, 0) << "help.md breaks no Japanese line: the case is not tried";
    // The text as shown, without the marks of bold and code.
    QString plain = md;
    plain.remove(QStringLiteral("**")).remove(u'`');
    const QRegularExpression blank(QStringLiteral("(%1)[ \\t]+(%1)").arg(wide));
    for (auto it = blank.globalMatch(shown); it.hasNext();) {
        const auto m = it.next();
        EXPECT_TRUE(plain.contains(m.captured(0)))
            << "a blank in \"" << m.captured(0).toStdString() << "\" that help.md does not have";
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("これから入れる音符の長さ")));
    w.close();
}
