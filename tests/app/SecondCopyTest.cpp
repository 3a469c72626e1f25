// Two copies of the program on one store that cannot see each other's
// socket: the lock in the store root keeps the second from running.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "platform/SingleInstance.h"
#include "support/EventWait.h"

namespace {

QProcessEnvironment Env(const QString& home, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FONEL_HOME", home);
    // Offscreen no box can be seen: the program's messages go to its output.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

bool Answers(const QString& server) {
    return QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(server);
            return probe.waitForConnected(100);
        },
        fonel::test::kEventWaitMs);
}

}  // namespace

TEST(SecondCopy, AnotherRuntimeFolderCannotOpenTheSameStore) {
    QTemporaryDir home, rtA, rtB;
    ASSERT_TRUE(home.isValid() && rtA.isValid() && rtB.isValid());
    for (const QTemporaryDir* d : {&rtA, &rtB}) ::chmod(QFile::encodeName(d->path()).constData(), 0700);
    // A store already set up, so no first-run wizard waits for an answer.
    {
        QFile ini(home.path() + "/Fonel.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[\x90\xdd\x92\xe8]\r\n\x8f\x89\x8a\xfa\x90\xdd\x92\xe8=\x8d\xcf\r\n");  // [設定] 初期設定=済
    }

    QProcess first;
    first.setProcessEnvironment(Env(home.path(), rtA.path()));
    first.start(FONEL_BIN, {});
    ASSERT_TRUE(first.waitForStarted(fonel::test::kEventWaitMs));
    const std::filesystem::path root(QFile::encodeName(home.path()).toStdString());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(rtA.path()));
    const QString serverA = SingleInstance::ServerNameFor(root);
    ASSERT_TRUE(serverA.startsWith(rtA.path())) << serverA.toStdString();
    ASSERT_TRUE(Answers(serverA)) << "the first copy listens in its runtime folder";

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"reports the running copy", {}, 0, "Fonel Ver 1.6Z は既に起動されています"},
        {"cannot hand over", {home.path() + "/x.fnl"}, 1, "起動中の Fonel に「x.fnl」を渡せませんでした。"},
    };
    for (const auto& c : cases) {
        QProcess second;
        second.setProcessEnvironment(Env(home.path(), rtB.path()));
        second.start(FONEL_BIN, c.args);
        ASSERT_TRUE(second.waitForStarted(fonel::test::kEventWaitMs)) << c.name;
        ASSERT_TRUE(second.waitForFinished(fonel::test::kEventWaitMs))
            << c.name << ": the second copy must end";
        EXPECT_EQ(second.exitCode(), c.exitCode) << c.name;
        EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QString::fromUtf8(c.says))
            << c.name;
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(fonel::test::kEventWaitMs);
    QLocalServer::removeServer(serverA);
    qunsetenv("XDG_RUNTIME_DIR");
}
