// Two copies of the program on one store that cannot see each other's
// socket: the lock in the store root keeps the second from running. Two
// second copies handing over files of one name at the same moment: both
// songs come in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "support/EventWait.h"
#include "support/SongFile.h"
#include "support/WatchedChild.h"

namespace {

QProcessEnvironment Env(const QString& home, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FONEL_HOME", home);
    // Offscreen no box can be seen: the program's messages go to its output.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    return env;
}

// A store already set up, so no first-run wizard waits for an answer.
void MarkSetUp(const QString& home) {
    QFile ini(home + "/Fonel.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[\x90\xdd\x92\xe8]\r\n\x8f\x89\x8a\xfa\x90\xdd\x92\xe8=\x8d\xcf\r\n");  // [設定] 初期設定=済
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
    MarkSetUp(home.path());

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

#if defined(__x86_64__)

namespace {

// A copy of the program whose renames and links each wait for this process
// (not traced: a seccomp filter hands them over), so that it can be held as
// it enters the system call that gives a file a chosen name: what another
// copy does in the meantime then happens at that moment, every time.
class HeldCopy {
public:
    // Starts the program with one argument; its output goes to out. False
    // (and the test has failed, saying why) when it cannot be held here.
    bool Start(const QStringList& env, const QString& arg, const std::string& out) {
        std::vector<std::string> args = {FONEL_BIN, QFile::encodeName(arg).toStdString()}, vars;
        for (const QString& v : env) vars.push_back(v.toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& v : vars) envp.push_back(v.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            ADD_FAILURE() << out << ": " << std::strerror(errno);
            return false;
        }
        const std::string why = copy_.Start([&] {
            ::dup2(fd, 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        });
        ::close(fd);
        if (!why.empty()) ADD_FAILURE() << "the copy's system calls cannot be held here (" << why << ")";
        return why.empty();
    }
    // Runs the copy until one of its threads enters a rename or a link whose
    // new name's last part is name, and holds that call; false when the
    // copy ended first.
    bool RunUntilNaming(std::string_view name) {
        while (const auto c = copy_.Next()) {
            std::uint64_t to = 0;
            switch (c->nr) {
                case SYS_rename:
                case SYS_link: to = c->args[1]; break;
                case SYS_renameat:
                case SYS_renameat2:
                case SYS_linkat: to = c->args[3]; break;
                default: break;
            }
            std::string path;
            if (to && !StringAt(to, path)) {
                ADD_FAILURE() << "the copy's memory cannot be read here: " << std::strerror(errno);
                copy_.Kill();
                return false;
            }
            const std::size_t slash = path.rfind('/');
            if (to && (slash == std::string::npos ? path : path.substr(slash + 1)) == name) {
                held_ = *c;
                return true;
            }
            copy_.Let(*c);
        }
        return false;
    }
    // Lets the held call run and the copy go on to its end; its exit code.
    int Finish() {
        if (held_) copy_.Let(*held_);
        held_.reset();
        const int status = copy_.RunToEnd();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // The text at `at` in the copy's memory.
    bool StringAt(std::uint64_t at, std::string& s) const {
        const std::string mem = "/proc/" + std::to_string(copy_.Pid()) + "/mem";
        const int fd = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        s.clear();
        bool ended = false;
        while (!ended && s.size() < 4096) {
            char chunk[256];
            // Never across a page: the next one may not be mapped.
            const std::size_t want = std::min<std::size_t>(sizeof chunk, 4096 - (at + s.size()) % 4096);
            const ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(at + s.size()));
            if (got <= 0) break;
            const std::size_t end = std::find(chunk, chunk + got, '\0') - chunk;
            s.append(chunk, end);
            ended = end < static_cast<std::size_t>(got);
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return ended;
    }
    fonel::test::WatchedChild copy_{{SYS_rename, SYS_renameat, SYS_renameat2, SYS_link, SYS_linkat}};
    std::optional<fonel::test::ChildCall> held_;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Copy A has copied its dup.fnl into log/ and is about to give it that name
// when copy B hands over another dup.fnl: neither takes the other's file,
// neither says anything, and the running copy takes in both songs.
TEST(SecondCopy, TwoHandOversOfOneNameAtOnceAreBothTakenIn) {
    QTemporaryDir home, rt, fromA, fromB;
    ASSERT_TRUE(home.isValid() && rt.isValid() && fromA.isValid() && fromB.isValid());
    ::chmod(QFile::encodeName(rt.path()).constData(), 0700);
    MarkSetUp(home.path());
    const std::filesystem::path root(QFile::encodeName(home.path()).toStdString());
    const std::filesystem::path songA = QFile::encodeName(fromA.path() + "/dup.fnl").toStdString(),
                                songB = QFile::encodeName(fromB.path() + "/dup.fnl").toStdString();
    fonel::test::WriteCp932File(songA, u"[曲情報]\r\nName=一\r\nMusic=C中ド \r\n");
    fonel::test::WriteCp932File(songB, u"[曲情報]\r\nName=二\r\nMusic=D中レ \r\n");

    QProcess first;
    first.setProcessEnvironment(Env(home.path(), rt.path()));
    first.start(FONEL_BIN, {});
    ASSERT_TRUE(first.waitForStarted(fonel::test::kEventWaitMs));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(rt.path()));
    const QString server = SingleInstance::ServerNameFor(root);
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(Answers(server)) << "the running copy listens";

    const std::string outA =
        (std::filesystem::path(QFile::encodeName(fromA.path()).toStdString()) / "out").string();
    {
        HeldCopy a;
        ASSERT_TRUE(a.Start(Env(home.path(), rt.path()).toStringList(), fromA.path() + "/dup.fnl", outA));
        ASSERT_TRUE(a.RunUntilNaming("dup.fnl")) << "copy A ended: " << FileText(outA);

        QProcess b;
        b.setProcessEnvironment(Env(home.path(), rt.path()));
        b.start(FONEL_BIN, {fromB.path() + "/dup.fnl"});
        ASSERT_TRUE(b.waitForFinished(fonel::test::kEventWaitMs));
        EXPECT_EQ(b.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(b.readAllStandardOutput()), QString()) << "copy B says nothing";

        EXPECT_EQ(a.Finish(), 0);
        EXPECT_EQ(FileText(outA), "") << "copy A says nothing";
    }

    QByteArray said;
    const QByteArray loadedA = QString("ダウンロードした「一」を読み込みました。").toUtf8(),
                     loadedB = QString("ダウンロードした「二」を読み込みました。").toUtf8();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += first.readAllStandardOutput();
            return said.contains(loadedA) && said.contains(loadedB);
        },
        fonel::test::kEventWaitMs))
        << said.toStdString();
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "一.ini", u"曲情報", u"Music"), u"C中ド");
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "二.ini", u"曲情報", u"Music"), u"D中レ");
    first.kill();
    first.waitForFinished(fonel::test::kEventWaitMs);
    QLocalServer::removeServer(server);
}

#endif
