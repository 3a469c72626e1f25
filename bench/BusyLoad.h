#pragma once
// What the timing benchmarks share: other programs keeping the processors
// busy, and a run as an ordinary user (root gets real-time scheduling that
// users do not).
#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

// processes busy loops at the ordinary priority, in a session of their own
// (as a build started elsewhere); 0 for none.
inline pid_t StartLoad(int processes) {
    if (processes <= 0) return 0;
    const pid_t load = ::fork();
    if (load == 0) {
        ::setsid();
        for (int i = 0; i < processes; ++i)
            if (::fork() == 0) {
                volatile unsigned long x = 0;
                for (;;) x = x + 1;
            }
        // The leader reaps its busy children when they are killed.
        while (::wait(nullptr) > 0) {}
        ::_exit(0);
    }
    return load;
}

inline void StopLoad(pid_t load) {
    if (load <= 0) return;
    ::kill(-load, SIGKILL);
    ::waitpid(load, nullptr, 0);
}

// The benchmarks of a Qt window, run as the user runs them: root gives up
// its rights (nobody) before anything runs.
inline int RunAsOrdinaryUser(int argc, char** argv) {
    if (::geteuid() == 0) {
        const gid_t nogroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) {
            std::fprintf(stderr, "cannot run as an ordinary user\n");
            return 1;
        }
        qputenv("HOME", "/tmp");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
