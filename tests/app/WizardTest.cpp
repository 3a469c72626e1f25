/*
 * Tests of the first-start wizard, run on a real main window in a temporary home folder. Each test
 * calls Start, whose timer finds the wizard while the window loads and hands it to the test's
 * function; that function fills in the pages and presses their buttons. Afterwards the test checks
 * what the ScriptedPrompt was asked, how often the program was ended, and what Fonel.ini holds.
 * The fixture's fields carry those results from the timer's callback back to the test body.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "mail/MailAddress.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/SettingsStore.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "shell/wizName.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

// ctx_ is declared last, so it is destroyed before the prompt and the home folder it was made
// from.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // QFile::encodeName turns the home path into the local file system's bytes, so a folder name
    // that is not ASCII still opens.
    fs::path Ini() const { return fs::path(QFile::encodeName(home.path()).toStdString()) / "Fonel.ini"; }
    // Reads the file on disk, not the window's settings, so a check made while the wizard is still
    // open sees only what has already been written.
    std::u16string Value(std::u16string_view section, std::u16string_view key) const {
        return fonel::IniFile::ReadValue(Ini(), section, key);
    }

    // A window loaded as at an interactive start; fn answers the wizard.
    std::unique_ptr<frmFonel> Start(const std::function<void(wizName*)>& fn) {
        // A new window is built for each call, but all of them share one context, so a second
        // Start sees the files the first one wrote.
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetShowWizard(true);
        // A program end only adds to ended, so Cancel cannot take the test process down.
        w->SetEndProgram([this] { ++ended; });
        frmFonel* p = w.get();
        // The step that opens MIDI gets the recording output instead, so no device is opened.
        w->SetLoadStep("OpenMidi", [p, this] { p->SetMidiOut(&midi); });
        // The timer must be running before Form_Load, because the wizard is waited for as the
        // active modal widget while Form_Load runs.
        auto* t = new QTimer(p);
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, p, [this, t, fn] {
            auto* wiz = qobject_cast<wizName*>(QApplication::activeModalWidget());
            if (!wiz) return;
            // The first tick that finds a wizard stops the timer and frees it, so fn runs exactly
            // once.
            t->stop();
            t->deleteLater();
            wizardShown = true;
            // This records whether Fonel.ini existed when the wizard appeared.
            iniAtWizard = fs::exists(Ini());
            fn(wiz);
            if (wiz->isVisible()) wiz->done(QDialog::Rejected);  // the test gives up
        });
        t->start();
        w->Form_Load();
        return w;
    }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    int ended = 0;
    bool wizardShown = false;
    bool iniAtWizard = false;
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

// Page 1 turns away a name that is only blanks, and page 2 turns away an empty family list, each
// with its own prompt. Selecting items 0 and 38 and pressing Next finishes the wizard.
TEST_F(Wizard, FirstStartAsksNameAndFamilies) {
    bool page2 = false, backShown = false, stayedOnPage1 = false, stayedOnPage2 = false;
    auto w = Start([&](wizName* z) {
        EXPECT_FALSE(z->MailAccountFound());
        EXPECT_TRUE(Ctl<QLineEdit>(z, "txtName")->text().isEmpty())
            << "no mail client account on this system";
        EXPECT_EQ(Ctl<QListWidget>(z, "lstT")->count(), 39);
        EXPECT_EQ(Ctl<QListWidget>(z, "lstT")->item(4)->text(),
                  "Type-E [P207,P601ev,P157,P501i,J-P01,531G,TH091,D101P,P4]");
        EXPECT_FALSE(Ctl<QPushButton>(z, "cmd", 3)->isVisible());
        Ctl<QLineEdit>(z, "txtName")->setText("  ");
        z->cmd_Click(0);
        stayedOnPage1 = Ctl<QWidget>(z, "pic", 0)->isVisible();
        Ctl<QLineEdit>(z, "txtName")->setText("ふぉね");
        Ctl<QLineEdit>(z, "txtAddr")->setText("fone@example.com");
        z->cmd_Click(0);
        page2 = Ctl<QWidget>(z, "pic", 1)->isVisible() && !Ctl<QWidget>(z, "pic", 0)->isVisible();
        backShown = Ctl<QPushButton>(z, "cmd", 3)->isVisible();
        z->cmd_Click(0);  // no family yet
        stayedOnPage2 = Ctl<QWidget>(z, "pic", 1)->isVisible();
        Ctl<QListWidget>(z, "lstT")->item(0)->setSelected(true);
        Ctl<QListWidget>(z, "lstT")->item(38)->setSelected(true);
        z->cmd_Click(0);
    });
    EXPECT_TRUE(wizardShown);
    EXPECT_FALSE(iniAtWizard) << "the wizard comes before the settings' load";
    EXPECT_TRUE(stayedOnPage1);
    EXPECT_TRUE(page2);
    EXPECT_TRUE(backShown);
    EXPECT_TRUE(stayedOnPage2);
    // Exactly two prompts are expected; every other press of Next was accepted.
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, fonel::kMsgNoName);
    EXPECT_EQ(prompt.asked[1].text, fonel::kMsgNoFamily);
    EXPECT_EQ(ended, 0);

    // The file: the section in the dialog's order, the wizard's values in it.
    fonel::IniFile ini(Ini());
    ASSERT_TRUE(ini.Load());
    // The section may hold more keys than kSettingsKeys, but it must begin with them, in the same
    // order.
    const auto keys = ini.Keys(fonel::kSetSection);
    ASSERT_GE(keys.size(), fonel::kSettingsKeys.size());
    for (size_t i = 0; i < fonel::kSettingsKeys.size(); ++i) EXPECT_EQ(keys[i], fonel::kSettingsKeys[i]) << i;
    EXPECT_EQ(Value(fonel::kSetSection, u"使用者"), u"ふぉね");
    // The families are written as their names, each one followed by a comma.
    EXPECT_EQ(Value(fonel::kSetSection, u"携帯タイプ"), u"Type-A,Type-AM,");
    EXPECT_EQ(Value(fonel::kMailSection, u"MYADDR"), u"fone@example.com,");
    EXPECT_FALSE(ini.Has(fonel::kMailSection, u"POP3"));
    EXPECT_TRUE(fonel::IsSetUp(ini));
    // The settings follow, and the previews keep their text.
    dlgSet* d = w->SettingsDialog();
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtName")->text(), "ふぉね");
    EXPECT_EQ(Ctl<QListWidget>(d, "lstT")->selectedItems().size(), 2);
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtFontPre", 0)->text(), "ABCDEFG");
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtFontPre", 1)->text(), "ABCDEFG");
    EXPECT_EQ(Ctl<QComboBox>(d, "cmbTenpo")->currentText(), "100");
    w->close();

    // Set up: the next start shows no wizard.
    wizardShown = false;
    // This fn does nothing, so if a wizard did appear it would stay open until the timer rejects
    // it; wizardShown would then be true.
    auto again = Start([](wizName*) {});
    // Events posted during loading are handled before the check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();  // a wizard shown later would show now
    EXPECT_FALSE(wizardShown);
    EXPECT_EQ(again->Prefs().UserName, u"ふぉね");
}

// Back (cmd 3) returns to page 1 and hides itself again. The first name is already in the file by
// then, and the second Next replaces it.
TEST_F(Wizard, BackAndForwardRewritesPageOne) {
    auto w = Start([&](wizName* z) {
        Ctl<QLineEdit>(z, "txtName")->setText("一");
        z->cmd_Click(0);
        z->cmd_Click(3);
        EXPECT_TRUE(Ctl<QWidget>(z, "pic", 0)->isVisible());
        EXPECT_FALSE(Ctl<QPushButton>(z, "cmd", 3)->isVisible());
        EXPECT_EQ(Value(fonel::kSetSection, u"使用者"), u"一") << "going back keeps what was written";
        Ctl<QLineEdit>(z, "txtName")->setText(" 二 ");
        z->cmd_Click(0);
        Ctl<QListWidget>(z, "lstT")->item(3)->setSelected(true);
        z->cmd_Click(0);
    });
    EXPECT_EQ(Value(fonel::kSetSection, u"使用者"), u"二");  // the file trims values
    EXPECT_EQ(Value(fonel::kSetSection, u"携帯タイプ"), u"Type-D,");
    EXPECT_FALSE(fonel::IniFile(Ini()).Has(fonel::kMailSection, u"MYADDR"));
    w->close();
}

// What Fonel.ini cannot keep is named on page 1 and not written: a pasted
// private-use character would be written as a half-width katakana's byte.
TEST_F(Wizard, TextFonelIniCannotKeepIsNamed) {
    // The prompt must name the rejected characters in the form "<A1><DF>" used in the expected
    // text. Nothing is written until the name is replaced.
    bool stayedForName = false, stayedForAddress = false;
    auto w = Start([&](wizName* z) {
        Ctl<QLineEdit>(z, "txtName")->setText(QStringLiteral("ふぉね") + QChar(0xEFA1) + QChar(0xEFDF));
        z->cmd_Click(0);
        stayedForName = Ctl<QWidget>(z, "pic", 0)->isVisible();
        Ctl<QLineEdit>(z, "txtName")->setText(QStringLiteral("ふぉね"));
        Ctl<QLineEdit>(z, "txtAddr")->setText(QStringLiteral("zoë@example.com"));
        z->cmd_Click(0);
        stayedForAddress = Ctl<QWidget>(z, "pic", 0)->isVisible();
        Ctl<QLineEdit>(z, "txtAddr")->setText(QStringLiteral("zoe@example.com"));
        z->cmd_Click(0);
        Ctl<QListWidget>(z, "lstT")->item(3)->setSelected(true);
        z->cmd_Click(0);
    });
    EXPECT_TRUE(stayedForName);
    EXPECT_TRUE(stayedForAddress);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, u"お名前に保存できない文字があります：<A1><DF>");
    EXPECT_EQ(prompt.asked[1].text, fonel::AddressNotKept(u"zoë@example.com"));
    EXPECT_EQ(Value(fonel::kSetSection, u"使用者"), u"ふぉね");
    EXPECT_EQ(Value(fonel::kMailSection, u"MYADDR"), u"zoe@example.com,");
    w->close();
}

// The own address is the mail's From: it is kept only as the mail carries
// it. "¥" (which Fonel.ini would keep as "\\"), a full-width "＠" and a
// character that cannot be seen are named (that one by its code) on page 1,
// the focus on the address; blanks an input method leaves at its ends go.
TEST_F(Wizard, TheAddressIsKeptOnlyAsTheMailCarriesIt) {
    // Each case gives a typed address and a piece of text its prompt must contain. Only the last
    // case has no such text, and it is accepted.
    const struct {
        const char16_t* typed;
        const char* named;  // empty: accepted
    } cases[] = {
        {u"y¥u@example.com", "「¥」"},
        {u"y\u203Eu@example.com", "「‾」"},
        {u"y＠example.com", "「＠」"},
        {u"y\u200Bu@example.com", "「U+200B（ゼロ幅スペース）」"},
        {u"y u\u3000x@example.com", "「U+3000（全角空白）」"},
        {u" yu@example.com\u3000", ""},
    };
    std::vector<bool> stayed, focused;
    auto w = Start([&](wizName* z) {
        Ctl<QLineEdit>(z, "txtName")->setText(QStringLiteral("ふぉね"));
        for (const auto& c : cases) {
            // Focus is moved to the name field first, so a focused result shows the wizard itself
            // put focus on the address.
            Ctl<QLineEdit>(z, "txtName")->setFocus();
            Ctl<QLineEdit>(z, "txtAddr")->setText(QString::fromStdU16String(c.typed));
            z->cmd_Click(0);
            stayed.push_back(Ctl<QWidget>(z, "pic", 0)->isVisible());
            focused.push_back(z->focusWidget() == Ctl<QLineEdit>(z, "txtAddr"));
        }
        Ctl<QListWidget>(z, "lstT")->item(3)->setSelected(true);
        z->cmd_Click(0);
    });
    ASSERT_EQ(stayed.size(), std::size(cases));
    // The accepted last case asks nothing, so there is one prompt fewer than there are cases, and
    // the loop checks every case except that one.
    ASSERT_EQ(prompt.asked.size(), std::size(cases) - 1);
    for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(stayed[i]);
        EXPECT_TRUE(focused[i]);
        EXPECT_EQ(prompt.asked[i].text, fonel::AddressNotKept(cases[i].typed));
        EXPECT_NE(fonel::ToUtf8(prompt.asked[i].text).find(cases[i].named), std::string::npos)
            << fonel::ToUtf8(prompt.asked[i].text);
    }
    EXPECT_FALSE(stayed.back());
    // The leading blank and the trailing full-width space are removed before the address is
    // written.
    EXPECT_EQ(Value(fonel::kMailSection, u"MYADDR"), u"yu@example.com,");
    w->close();
}

// Cancel (cmd 1) on page 2 ends the program once. Page 1's name stays in the file, but IsSetUp
// stays false.
TEST_F(Wizard, CancelEndsTheProgram) {
    auto w = Start([&](wizName* z) {
        Ctl<QLineEdit>(z, "txtName")->setText("ふぉね");
        z->cmd_Click(0);
        z->cmd_Click(1);
    });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Value(fonel::kSetSection, u"使用者"), u"ふぉね") << "page 1 was written before";
    fonel::IniFile ini(Ini());
    ini.Load();
    EXPECT_FALSE(fonel::IsSetUp(ini)) << "the wizard comes again next time";
    w->close();
}
