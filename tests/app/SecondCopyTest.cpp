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
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "support/EventWait.h"
#include "support/SongFile.h"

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

// A copy of the program started traced, so that it can be held as it enters
// the system call that gives a file a chosen name: what another copy does in
// the meantime then happens at that moment, every time.
class HeldCopy {
public:
    ~HeldCopy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Starts the program with one argument; its output goes to out. False
    // when this system does not let a process trace its child.
    bool Start(const QStringList& env, const QString& arg, const std::string& out) {
        std::vector<std::string> args = {FONEL_BIN, QFile::encodeName(arg).toStdString()}, vars;
        for (const QString& v : env) vars.push_back(v.toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& v : vars) envp.push_back(v.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(3);
            ::dup2(fd, 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fd);
        int status = 0;
        // Stopped once the program is loaded (the exec); ended when not traced.
        if (pid_ < 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) return false;
        ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        return true;
    }
    // Runs the copy's main thread (the one that hands over) until it enters
    // a rename or a link whose new name's last part is name; false when it
    // ended first.
    bool RunUntilNaming(std::string_view name) {
        bool inCall = false;
        int deliver = 0;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
            deliver = 0;
            int status = 0;
            if (::waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status)) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                return false;
            }
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);
                continue;
            }
            inCall = !inCall;
            user_regs_struct r{};
            if (!inCall || ::ptrace(PTRACE_GETREGS, pid_, nullptr, &r) != 0) continue;
            unsigned long long to = 0;
            switch (r.orig_rax) {
                case SYS_rename:
                case SYS_link: to = r.rsi; break;
                case SYS_renameat:
                case SYS_renameat2:
                case SYS_linkat: to = r.r10; break;
                default: continue;
            }
            const std::string path = StringAt(to);
            const std::size_t slash = path.rfind('/');
            if ((slash == std::string::npos ? path : path.substr(slash + 1)) == name) return true;
        }
    }
    // Lets the held call run and the copy go on untraced; its exit code.
    int Finish() {
        if (pid_ <= 0) return exit_;
        ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string StringAt(unsigned long long at) const {
        std::string s;
        while (s.size() < 4096) {
            errno = 0;
            const long word =
                ::ptrace(PTRACE_PEEKDATA, pid_, reinterpret_cast<void*>(at + s.size()), nullptr);
            if (errno != 0) break;
            for (std::size_t k = 0; k < sizeof word; ++k) {
                const char c = static_cast<char>((static_cast<unsigned long>(word) >> (8 * k)) & 0xFF);
                if (c == '\0') return s;
                s += c;
            }
        }
        return s;
    }
    pid_t pid_ = -1;
    int exit_ = -1;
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
        if (!a.Start(Env(home.path(), rt.path()).toStringList(), fromA.path() + "/dup.fnl", outA))
            GTEST_SKIP() << "this system does not let a process trace its child";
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
