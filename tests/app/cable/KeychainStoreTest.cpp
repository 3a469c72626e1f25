// The handset PIN in the desktop keyring through QtKeychain: nothing stored
// without a secret service, and one round trip against a real
// gnome-keyring-daemon in a private D-Bus session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "CommControls.h"
#include "cable/CommSettings.h"
#include "cable/frmComm.h"
#include "platform/IniFile.h"
#include "platform/KeychainSecretStore.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "support/EnvScope.h"
#include "support/ScriptedPrompt.h"

namespace fs = std::filesystem;

namespace {

using fonel::test::EnvScope;

// The Fonel.ini path inside a temporary directory, with the directory name converted through Qt's
// file-name encoding.
fs::path IniIn(const QTemporaryDir& d) {
    return fs::path(QFile::encodeName(d.path()).toStdString()) / "Fonel.ini";
}

// With no secret service, the store refuses both write and read, and saving the form must not put
// the PIN into the ini file instead.
TEST(KeychainStoreTest, WithoutASecretServiceNothingIsStored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The session bus address points at a file in the temporary directory that nothing creates, so
    // no secret service can answer.
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(dir.filePath("no-bus")));
    KeychainSecretStore store(QStringLiteral("FonelTest"), 5000);
    EXPECT_FALSE(store.Write(fonel::kPinSecret, u"1234"));
    EXPECT_FALSE(store.Read(fonel::kPinSecret).has_value());

    const fs::path ini = IniIn(dir);
    fonel::ScriptedPrompt prompt;
    {
        // The form lives in its own block so it is gone before the ini file is read back.
        frmComm c(ini, store, prompt);
        fonel::test::CommControl<QLineEdit>(&c, "txtPass")->setText("1234");
        c.SaveCommSetting();
    }
    auto bytes = fonel::ReadFileBytes(ini);
    ASSERT_TRUE(bytes.has_value());
    // Only the plain digits are searched for, anywhere in the file's bytes.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find("1234"), std::string::npos)
        << "never in the file";
    frmComm again(ini, store, prompt);
    EXPECT_EQ(fonel::test::CommControl<QLineEdit>(&again, "txtPass")->text(), "") << "the box starts empty";
}

// In the child process (inside dbus-run-session with the daemon started):
// the PIN is stored, read back, moved from an old Fonel.ini and removed.
void KeyringRoundTrip() {
    KeychainSecretStore store(QStringLiteral("FonelTest"), 10000);
    ASSERT_TRUE(store.Write(fonel::kPinSecret, u"1234")) << store.LastError().toStdString();
    EXPECT_EQ(store.Read(fonel::kPinSecret).value_or(u"?"), u"1234") << store.LastError().toStdString();

    QTemporaryDir dir;
    const fs::path ini = IniIn(dir);
    // An old-style scrambled PIN under FONELNO: loading must give the plain PIN, empty that ini
    // key and put the PIN into the store.
    fonel::IniFile::WriteValue(ini, u"設定", u"FONELNO", fonel::ScramblePin(u"8642"));
    fonel::CommSetting s;
    fonel::LoadCommSetting(ini, store, {}, s);
    EXPECT_EQ(s.txtPass, u"8642");
    EXPECT_EQ(fonel::IniFile::ReadValue(ini, u"設定", u"FONELNO"), u"");
    EXPECT_EQ(store.Read(fonel::kPinSecret).value_or(u"?"), u"8642");

    // Saving an empty PIN removes the secret, so a later read finds nothing.
    s.txtPass.clear();
    fonel::SaveCommSetting(ini, store, s);
    EXPECT_FALSE(store.Read(fonel::kPinSecret).has_value());
}

TEST(KeychainStoreTest, RoundTripThroughGnomeKeyring) {
    // The child started below sets this variable and runs only this test, so it lands here and
    // does the real round trip.
    if (qEnvironmentVariableIsSet("FONEL_KEYRING_CHILD")) {
        KeyringRoundTrip();
        return;
    }
    const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
    const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (runSession.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("run");
    // The runtime directory is made owner-only, as the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FONEL_KEYRING_CHILD", "1");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The outer bus address is dropped so the child talks only to the private bus that
    // dbus-run-session sets up.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    p.setProcessEnvironment(env);
    // The daemon is unlocked with a password piped on stdin, and the shell exits 77 if that fails;
    // otherwise it execs the test binary passed as $1, since the "sh" argument fills $0.
    const QString script =
        "printf fonel | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77; "
        "exec \"$1\" --gtest_filter=KeychainStoreTest.RoundTripThroughGnomeKeyring";
    p.start(runSession, {"--", "sh", "-c", script, "sh", QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForFinished(60000)) << "the keyring run did not end";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Exit 77, or output that never names the test, means the keyring side could not run, which
    // counts as a skip rather than a failure.
    if (p.exitCode() == 77 || !out.contains("RoundTripThroughGnomeKeyring"))
        GTEST_SKIP() << "gnome-keyring-daemon could not start in a private D-Bus session: "
                     << err.trimmed().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << err.toStdString();
    // A child that passed prints gtest's summary line for exactly one test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
