#include "PtyHandset.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace fonel::test {

namespace {
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
    }
    return B0;
}
}  // namespace

PtyHandset::PtyHandset() {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) return;
    if (grantpt(m) != 0 || unlockpt(m) != 0) {
        close(m);
        return;
    }
    char name[128];
    if (ptsname_r(m, name, sizeof name) != 0) {
        close(m);
        return;
    }
    slave_ = name;
    slaveKeep_ = open(name, O_RDWR | O_NOCTTY);
    // A fresh pty is a cooked 38400-baud line: anything the program does not
    // set shows up as a fault.
    master_ = m;
}

PtyHandset::~PtyHandset() {
    Stop();
    if (slaveKeep_ >= 0) close(slaveKeep_);
    if (master_ >= 0) close(master_);
}

void PtyHandset::Script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_ = std::move(steps);
    next_ = 0;
    done_ = 0;
}

void PtyHandset::Start() {
    if (running_ || master_ < 0) return;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void PtyHandset::Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void PtyHandset::Send(const Bytes& b) {
    if (!b.empty() && master_ >= 0) (void)!write(master_, b.data(), b.size());
}

std::vector<Bytes> PtyHandset::Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

std::vector<std::string> PtyHandset::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

Bytes PtyHandset::Received() const {
    std::lock_guard lock(mutex_);
    Bytes all;
    for (const auto& r : reads_) all.insert(all.end(), r.begin(), r.end());
    return all;
}

bool PtyHandset::WaitSteps(int n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= n; });
}

void PtyHandset::CheckLine(const Step& s) {
    termios t{};
    std::vector<std::string> f;
    if (tcgetattr(master_, &t) != 0) {
        f.push_back("no line settings");
    } else {
        if (cfgetospeed(&t) != SpeedOf(s.baud) || cfgetispeed(&t) != SpeedOf(s.baud))
            f.push_back("speed is not " + std::to_string(s.baud));
        if (t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) f.push_back("not raw (local modes)");
        if (t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT))
            f.push_back("not raw (input)");
        if (t.c_oflag & OPOST) f.push_back("output processed");
        if ((t.c_cflag & CSIZE) != CS8) f.push_back("not 8 data bits");
        if (t.c_cflag & CSTOPB) f.push_back("two stop bits");
        if (t.c_cflag & CRTSCTS) f.push_back("hardware flow control");
    }
    if (asked) {
        const SerialSettings a = asked();
        if (a != SerialSettings{s.baud, 'E', 8, 1})
            f.push_back("adapter asked for " + std::to_string(a.baud) + "," + a.parity + "," +
                        std::to_string(a.dataBits) + "," + std::to_string(a.stopBits));
    }
    std::lock_guard lock(mutex_);
    for (auto& x : f) faults_.push_back(s.name + ": " + x);
}

void PtyHandset::Run() {
    // Takes the next scripted frame out of what came in, when it is there.
    auto take = [&](Step& step) {
        std::lock_guard lock(mutex_);
        if (next_ >= steps_.size()) return false;
        const Bytes& e = steps_[next_].expect;
        auto it = std::search(input_.begin(), input_.end(), e.begin(), e.end());
        if (e.empty() ? input_.empty() : it == input_.end()) return false;
        input_.erase(input_.begin(), e.empty() ? input_.end() : it + static_cast<long>(e.size()));
        step = steps_[next_++];
        return true;
    };
    while (running_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        std::uint8_t buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        {
            std::lock_guard lock(mutex_);
            reads_.emplace_back(buf, buf + n);
            input_.insert(input_.end(), buf, buf + n);
        }
        Step step;
        while (running_ && take(step)) {
            if (step.checkLine) CheckLine(step);
            if (step.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
            for (std::size_t i = 0; i < step.replies.size(); ++i) {
                if (i) std::this_thread::sleep_for(std::chrono::milliseconds(step.gapMs));
                Send(step.replies[i]);
            }
            {
                std::lock_guard lock(mutex_);
                ++done_;
            }
            cv_.notify_all();
        }
    }
}

}  // namespace fonel::test
