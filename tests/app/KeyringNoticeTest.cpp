// Without a desktop keyring (no D-Bus session here) the program as started:
// an old mail password and handset PIN that Fonel.ini still holds stay there
// through the mail dialog and the cable window and their saves, they are
// shown, and the user is told once that nothing will be remembered.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Controls.h"
#include "ScriptedServer.h"
#include "cable/CommControls.h"
#include "cable/CommSettings.h"
#include "cable/frmComm.h"
#include "mail/dlgMail.h"
#include "melody/NoteEntryPanel.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/SecretStore.h"
#include "platform/Ustr.h"
#include "shell/AppMain.h"
#include "shell/frmFonel.h"
#include "support/EnvScope.h"
#include "support/EventWait.h"
#include "support/ScriptedPrompt.h"

namespace fs = std::filesystem;

namespace {

using fonel::test::EnvScope;

int Told(const fonel::ScriptedPrompt& p) {
    int n = 0;
    for (const auto& a : p.asked) n += a.text == fonel::kMsgNoKeyring;
    return n;
}

}  // namespace

TEST(KeyringNotice, OldSecretsStayInTheFileAndTheUserIsToldOnce) {
    for (bool address : {false, true}) {
        SCOPED_TRACE(address ? "a session bus nobody answers at" : "no session bus");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        EnvScope bus(
            "DBUS_SESSION_BUS_ADDRESS",
            address ? std::optional<QByteArray>("unix:path=" + QFile::encodeName(home.filePath("no-bus")))
                    : std::nullopt);
        EnvScope runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        EnvScope display("DISPLAY", std::nullopt);
        EnvScope store("FONEL_HOME", QFile::encodeName(home.path()));
        const fs::path ini = fs::path(QFile::encodeName(home.path()).toStdString()) / "Fonel.ini";
        {
            // As an older version left it: password "abc" (scrambled), PIN 1234.
            const fonel::Bytes b =
                fonel::Cp932Encode(u"[設定]\r\n音の状態=良好ccc\r\nFONELNO=" + fonel::ScramblePin(u"1234") +
                                   u"\r\n[メイル]\r\nPASS=1\r\n");
            std::ofstream(ini, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        auto stored = [&] {
            return std::make_pair(fonel::IniFile::ReadValue(ini, u"設定", u"音の状態"),
                                  fonel::IniFile::ReadValue(ini, u"設定", u"FONELNO"));
        };
        const auto before = stored();

        fonel::ScriptedPrompt prompt;
        FonelStartup st;
        st.SetShowSplash(false);
        st.SetPrompt(&prompt);
        ASSERT_TRUE(st.Main(QString()));
        frmFonel* w = st.Window();

        w->tbTop_ButtonClick("Mail");
        dlgMail* d = w->MailWindow();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Ctl<QLineEdit>(d, "txtPass")->text(), "abc") << "the old password is shown";
        EXPECT_EQ(Told(prompt), 1) << "told when the password could not be kept";
        EXPECT_EQ(stored(), before);
        d->close();  // stores the account
        EXPECT_EQ(stored(), before) << "the close kept the old password";

        w->tbTop_ButtonClick("Comm");
        frmComm* c = w->CommWindow();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(fonel::test::CommControl<QLineEdit>(c, "txtPass")->text(), "1234")
            << "the old PIN is shown";
        c->SaveCommSetting();
        c->close();
        EXPECT_EQ(stored(), before) << "the cable window kept the old PIN";
        EXPECT_EQ(Told(prompt), 1) << "told once, not at every save";

        w->SetQuitOnUnload(false);
        w->close();
    }
}

// Without a keyring the notice is about a password the user asked to keep:
// sends with an empty password, or with 保存 unticked, say nothing; a
// password with 保存 ticked is told about once, at the send that tries to
// keep it.
TEST(KeyringNotice, SaidOnlyWhenAPasswordIsToBeKept) {
    struct Case {
        const char* name;
        const char* pass;
        bool keep;
        int told;
    } cases[] = {
        {"empty password, unticked", "", false, 0},
        {"empty password, ticked", "", true, 0},
        {"a password, unticked", "pw", false, 0},
        {"a password, ticked", "pw", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        EnvScope bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EnvScope runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        EnvScope display("DISPLAY", std::nullopt);
        EnvScope store("FONEL_HOME", QFile::encodeName(home.path()));

        fonel::ScriptedPrompt prompt;
        FonelStartup st;
        st.SetShowSplash(false);
        st.SetPrompt(&prompt);
        ASSERT_TRUE(st.Main(QString()));
        frmFonel* w = st.Window();
        w->Entry().Txt()->setPlainText("D中ド ");

        w->tbTop_ButtonClick("Mail");
        dlgMail* d = w->MailWindow();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Told(prompt), 0) << "nothing to keep when the dialog opens";
        Ctl<QComboBox>(d, "cmbMail0")->setEditText("127.0.0.1");
        Ctl<QLineEdit>(d, "txtPort0")->setText(QString::fromStdU16String(fonel::testing::ClosedPort()));
        Ctl<QComboBox>(d, "cmbMail2")->setEditText("you@example.test");
        Ctl<QComboBox>(d, "cmbMail3")->setEditText("me@example.test");
        Ctl<QLineEdit>(d, "txtPass")->setText(c.pass);
        Ctl<QCheckBox>(d, "chkPass")->setChecked(c.keep);
        for (int round = 0; round < 2; ++round) {
            Ctl<QPushButton>(d, "cmdMail0")->click();
            ASSERT_TRUE(d->WaitRunEnded(fonel::test::kEventWaitMs));
            EXPECT_EQ(Told(prompt), c.told) << "after send " << round + 1;
        }
        d->close();
        EXPECT_EQ(Told(prompt), c.told) << "after the close";

        w->SetQuitOnUnload(false);
        w->close();
    }
}

// Without a keyring, on a fresh store: the cable window (F11) and the mail
// dialog (F10) have nothing to keep when they open and close, also with 保存
// ticked and no password, in this run and the next; a secret they could
// not read is not told about. The notice comes once a PIN, or a password
// with 保存 ticked, is to be kept.
TEST(KeyringNotice, SaidOnlyWhenASecretIsToBeKept) {
    struct Case {
        const char* name;
        const char* pin;   // typed into the cable window, then kept
        const char* pass;  // typed into the mail dialog with 保存 ticked
        int told;
    } cases[] = {
        {"nothing typed", "", "", 0},
        {"a PIN", "1234", "", 1},
        {"a password with 保存", "", "pw", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        EnvScope bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EnvScope runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        EnvScope display("DISPLAY", std::nullopt);
        EnvScope store("FONEL_HOME", QFile::encodeName(home.path()));

        fonel::ScriptedPrompt prompt;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run == 1 ? "first run" : "next run");
            FonelStartup st;
            st.SetShowSplash(false);
            st.SetPrompt(&prompt);
            ASSERT_TRUE(st.Main(QString()));
            frmFonel* w = st.Window();
            const int before = Told(prompt);

            w->tbTop_ButtonClick("Comm");  // F11
            frmComm* com = w->CommWindow();
            ASSERT_NE(com, nullptr);
            EXPECT_EQ(Told(prompt), before) << "the cable window opened";
            if (run == 1) {
                fonel::test::CommControl<QLineEdit>(com, "txtPass")->setText(c.pin);
                com->SaveCommSetting();  // as at a transfer's end
            }
            com->close();

            w->tbTop_ButtonClick("Mail");  // F10
            dlgMail* d = w->MailWindow();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Told(prompt), run == 1 ? before + (*c.pin ? c.told : 0) : before)
                << "the mail dialog opened";
            if (run == 1) {
                Ctl<QLineEdit>(d, "txtPass")->setText(c.pass);
                Ctl<QCheckBox>(d, "chkPass")->setChecked(true);
            } else {
                EXPECT_TRUE(Ctl<QCheckBox>(d, "chkPass")->isChecked()) << "保存 stays ticked";
            }
            d->close();  // stores the account

            EXPECT_EQ(Told(prompt), c.told) << "after the cable window and the mail dialog";
            w->SetQuitOnUnload(false);
            w->close();
        }
    }
}
