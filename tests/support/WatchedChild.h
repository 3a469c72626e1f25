#pragma once
// A child process whose chosen system calls each wait, before they run, for
// this process to let them run, make them fail or kill the child there.
// The child hands them over through a seccomp filter (user notification),
// not by being traced: this works where ptrace is refused (under strace, in
// containers, with a strict Yama setting) and under the sanitizers, and it
// sees the calls of every thread of the child, its libraries' included.
// Needs Linux 5.5 or later on x86-64.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fonel::test {

#if defined(__x86_64__)

// One system call of the child, stopped before it runs.
struct ChildCall {
    std::uint64_t id = 0;
    pid_t thread = 0;
    int nr = 0;  // SYS_...
    std::array<std::uint64_t, 6> args{};
};

class WatchedChild {
public:
    // The system calls (SYS_... numbers) that wait for this process.
    explicit WatchedChild(std::vector<int> calls) : calls_(std::move(calls)) {}
    ~WatchedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {listener_, pidfd_})
            if (fd >= 0) ::close(fd);
    }
    WatchedChild(const WatchedChild&) = delete;
    WatchedChild& operator=(const WatchedChild&) = delete;

    // Forks; the child runs body with its calls watched (the watch outlives
    // an exec), then ends with exit code 0. Returns why the child could not
    // be watched, empty when it is.
    std::string Start(const std::function<void()>& body) {
        // Made before the fork: the child of a process with threads
        // allocates nothing before body.
        const std::vector<sock_filter> filter = Filter();
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Why("socketpair");
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            return Why("fork");
        }
        if (pid_ == 0) {
            ::close(pair[0]);
            const int fd = Install(filter);
            SendFd(pair[1], fd, fd < 0 ? errno : 0);
            if (fd < 0) ::_exit(125);
            ::close(fd);
            ::close(pair[1]);
            body();
            ::_exit(0);
        }
        ::close(pair[1]);
        int error = 0;
        listener_ = ReceiveFd(pair[0], error);
        ::close(pair[0]);
        if (listener_ < 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            errno = error;
            return Why("a seccomp filter that hands over system calls");
        }
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd_ < 0) return Why("pidfd_open");
        return {};
    }

    // The next watched call, waiting until it is made; none once the child
    // has ended (then Status() tells how).
    std::optional<ChildCall> Next() {
        while (pid_ > 0) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents & POLLIN) {
                seccomp_notif n;
                std::memset(&n, 0, sizeof n);
                if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &n) == 0) {
                    ChildCall c;
                    c.id = n.id;
                    c.thread = static_cast<pid_t>(n.pid);
                    c.nr = n.data.nr;
                    for (int i = 0; i < 6; ++i) c.args[i] = n.data.args[i];
                    return c;
                }
                continue;  // its caller was killed meanwhile
            }
            if (fds[1].revents & POLLIN) Reap();
        }
        return std::nullopt;
    }
    // The call runs.
    void Let(const ChildCall& c) { Answer(c, 0, SECCOMP_USER_NOTIF_FLAG_CONTINUE); }
    // The call does not run and fails with error.
    void Fail(const ChildCall& c, int error) { Answer(c, -error, 0); }
    // The child is killed; a call it was stopped in never runs.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        Reap();
    }
    // Lets every call run until the child ends; its wait status.
    int RunToEnd() {
        while (const auto c = Next()) Let(*c);
        return status_;
    }
    // How the child ended (a wait status), once it has.
    int Status() const { return status_; }
    // The child's process id while it runs.
    pid_t Pid() const { return pid_; }

private:
    static std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

    void Answer(const ChildCall& c, int error, unsigned flags) {
        seccomp_notif_resp r;
        std::memset(&r, 0, sizeof r);
        r.id = c.id;
        r.error = error;
        r.flags = flags;
        ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &r);  // fails only when the caller is gone
    }
    void Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        status_ = status;
        pid_ = -1;
    }

    // Hands the chosen calls of x86-64 code over; lets the others run.
    std::vector<sock_filter> Filter() const {
        std::vector<sock_filter> f;
        const auto n = static_cast<unsigned char>(calls_.size());
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        f.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, static_cast<unsigned char>(n + 1)));
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        for (unsigned char i = 0; i < n; ++i)
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(calls_[i]),
                                 static_cast<unsigned char>(n - i), 0));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        return f;
    }
    // In the child: the filter, from now on; its listener, or -1.
    static int Install(const std::vector<sock_filter>& f) {
        sock_fprog prog{static_cast<unsigned short>(f.size()), const_cast<sock_filter*>(f.data())};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
        return static_cast<int>(
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
    }
    static void SendFd(int sock, int fd, int error) {
        char byte = static_cast<char>(error);
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        if (fd >= 0) {
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            cmsghdr* h = CMSG_FIRSTHDR(&m);
            h->cmsg_level = SOL_SOCKET;
            h->cmsg_type = SCM_RIGHTS;
            h->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(h), &fd, sizeof fd);
        }
        while (::sendmsg(sock, &m, 0) < 0 && errno == EINTR) {}
    }
    static int ReceiveFd(int sock, int& error) {
        char byte = 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t got;
        while ((got = ::recvmsg(sock, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
        error = got == 1 && byte != 0 ? static_cast<unsigned char>(byte) : EIO;
        const cmsghdr* h = got == 1 ? CMSG_FIRSTHDR(&m) : nullptr;
        if (!h || h->cmsg_type != SCM_RIGHTS) return -1;
        int fd;
        std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
        return fd;
    }

    std::vector<int> calls_;
    pid_t pid_ = -1;
    int listener_ = -1, pidfd_ = -1;
    int status_ = -1;
};

#endif

}  // namespace fonel::test
