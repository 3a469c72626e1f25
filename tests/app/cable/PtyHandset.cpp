#include "PtyHandset.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>

namespace fonel::test {

namespace {

int BaudOfSpeed(speed_t s) {
    switch (s) {
        case B600: return 600;
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        default: return 0;
    }
}

unsigned SeedFromEnvironment() {
    if (const char* s = std::getenv("FONEL_HANDSET_SEED"))
        return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

}  // namespace

int BaudOf(int speedCode) {
    switch (speedCode) {
        case 1: return 600;
        case 2: return 1200;
        case 3: return 2400;
        case 4: return 4800;
        case 5: return 9600;
        default: return 0;
    }
}

PtyHandset::PtyHandset() : seed_(SeedFromEnvironment()), rng_(seed_) {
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
    // A fresh pty is a cooked 38400-baud line: anything the program does not
    // set shows up as a fault. It does not echo, though, as no serial line
    // does: what the handset sends while the program has the port closed
    // must not come back to it.
    slaveKeep_ = open(name, O_RDWR | O_NOCTTY);
    termios t{};
    if (slaveKeep_ >= 0 && tcgetattr(slaveKeep_, &t) == 0) {
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ECHOE | ECHOK | ECHOCTL | ECHOKE);
        tcsetattr(slaveKeep_, TCSANOW, &t);
    }
    // Writes never block the handset: a program that stopped reading must not
    // keep it from stopping.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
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
    if (!b.empty() && master_ >= 0) WriteAll(b.data(), b.size());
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

bool PtyHandset::SettledAt(std::size_t n) const {
    std::lock_guard lock(mutex_);
    return received_ == n && looked_ == n;
}

bool PtyHandset::WaitSteps(int n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= n; });
}

bool PtyHandset::WaitEndsWith(const Bytes& tail, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        Bytes all;
        for (const auto& r : reads_) all.insert(all.end(), r.begin(), r.end());
        return looked_ == received_ && all.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(), all.end() - static_cast<long>(tail.size()));
    });
}

bool PtyHandset::WaitReceived(std::size_t n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return received_ >= n && looked_ == received_; });
}

int PtyHandset::SpeedNow() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    return BaudOfSpeed(cfgetospeed(&t));
}

PtyHandset::Line PtyHandset::ReadLine() const {
    Line l;
    l.at = std::chrono::steady_clock::now();
    termios t{};
    // A termios call on the master reaches the slave's settings.
    if (tcgetattr(master_, &t) != 0) {
        l.faults.push_back("no line settings");
    } else {
        l.known = true;
        l.speed = static_cast<unsigned>(BaudOfSpeed(cfgetospeed(&t)));
        if (cfgetispeed(&t) != cfgetospeed(&t) && cfgetispeed(&t) != B0)
            l.faults.push_back("input and output speeds differ");
        if (t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) l.faults.push_back("not raw (local modes)");
        if (t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT))
            l.faults.push_back("not raw (input)");
        if (t.c_oflag & OPOST) l.faults.push_back("output processed");
        if ((t.c_cflag & CSIZE) != CS8) l.faults.push_back("not 8 data bits");
        if (t.c_cflag & CSTOPB) l.faults.push_back("two stop bits");
        if (t.c_cflag & CRTSCTS) l.faults.push_back("hardware flow control");
    }
    if (asked) l.asked = asked();
    return l;
}

void PtyHandset::CheckLine(const Step& s, std::size_t from, std::size_t to) {
    std::set<std::string> f;
    std::set<std::size_t> seen;
    std::lock_guard lock(mutex_);
    for (std::size_t i = from; i < to && i < lineOf_.size(); ++i) {
        const std::size_t k = lineOf_[i];
        if (!seen.insert(k).second) continue;
        const Line& l = lines_[k];
        for (const auto& x : l.faults) f.insert(x);
        if (l.known && static_cast<int>(l.speed) != s.baud)
            f.insert("speed is not " + std::to_string(s.baud));
        if (l.asked && *l.asked != SerialSettings{s.baud, 'E', 8, 1})
            f.insert("adapter asked for " + std::to_string(l.asked->baud) + "," + l.asked->parity + "," +
                     std::to_string(l.asked->dataBits) + "," + std::to_string(l.asked->stopBits));
    }
    for (const auto& x : f) faults_.push_back(s.name + ": " + x);
}

bool PtyHandset::WriteAll(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(master_, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            sent_ += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (!running_) return false;
        pollfd pf{master_, POLLOUT, 0};
        poll(&pf, 1, 20);
    }
    return true;
}

bool PtyHandset::SendPieces(const Bytes& b) {
    // Pieces of 1 to 7 bytes; a pause of a few milliseconds after some of
    // them (at most about 60 pauses a reply, so a long one stays short).
    std::uniform_int_distribution<int> size(1, 7), pause(1, 3);
    const std::size_t pieces = b.size() / 4 + 1;
    const std::size_t every = std::max<std::size_t>(1, pieces / 60);
    std::size_t at = 0, k = 0;
    while (at < b.size()) {
        if (!running_) return false;
        const std::size_t n = std::min(b.size() - at, static_cast<std::size_t>(size(rng_)));
        if (!WriteAll(b.data() + at, n)) return false;
        at += n;
        if (at < b.size() && rng_() % every == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng_)));
        ++k;
    }
    return true;
}

bool PtyHandset::SendReplies(const Step& s, const std::vector<Bytes>& replies) {
    Bytes all;
    for (const Bytes& r : replies) all.insert(all.end(), r.begin(), r.end());
    std::vector<std::size_t> cuts;
    for (const std::size_t at : s.stalls)
        if (at <= all.size()) cuts.push_back(at);
    std::sort(cuts.begin(), cuts.end());
    // The replies one after the other, each cut where a stall comes.
    std::size_t from = 0, at = 0;
    auto cut = cuts.begin();
    for (const Bytes& r : replies) {
        at += r.size();
        for (; cut != cuts.end() && *cut < at; ++cut) {
            if (!SendPieces(
                    Bytes(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(*cut))))
                return false;
            from = *cut;
            // Held up at least stallMs (longer on a busy machine), and
            // given up at once when the handset stops.
            for (int slept = 0; running_ && slept < s.stallMs; slept += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!SendPieces(Bytes(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(at))))
            return false;
        from = at;
    }
    return true;
}

void PtyHandset::ReadInput(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return;
    // The line as it is while these bytes come in.
    const Line line = ReadLine();
    std::uint8_t buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    reads_.emplace_back(buf, buf + n);
    input_.insert(input_.end(), buf, buf + n);
    lines_.push_back(line);
    lineOf_.insert(lineOf_.end(), static_cast<std::size_t>(n), lines_.size() - 1);
    received_ += static_cast<std::size_t>(n);
}

bool PtyHandset::EndFrameIn() {
    std::lock_guard lock(mutex_);
    // The bytes belong to the first step to come whose frame they are (the
    // end frame of a Type-AA read-back is not the transfer's end).
    for (std::size_t k = next_; k < steps_.size(); ++k) {
        const Bytes& e = steps_[k].expect;
        if (e.empty() || input_.size() < e.size() ||
            !std::equal(e.begin(), e.end(), input_.end() - static_cast<long>(e.size())))
            continue;
        if (!steps_[k].ends) return false;
        next_ = k;
        return true;
    }
    return false;
}

PtyHandset::Waited PtyHandset::WaitFor(const std::function<bool()>& cond, const std::string& what,
                                       const std::string& step) {
    while (running_) {
        // The program has ended the transfer: it listens no more.
        if (EndFrameIn()) return Waited::Ended;
        if (cond()) return Waited::Done;
        ReadInput(2);
    }
    if (!what.empty()) {
        std::lock_guard lock(mutex_);
        faults_.push_back(step + ": stopped while waiting for " + what);
    }
    return Waited::Stopped;
}

PtyHandset::Waited PtyHandset::Answer(const Step& s, std::chrono::steady_clock::time_point last,
                                      std::size_t lastBytes) {
    std::vector<Bytes> replies = s.replies;
    if (s.reply)
        for (Bytes& r : s.reply()) replies.push_back(std::move(r));
    if (s.until)
        if (const Waited w = WaitFor(s.until, "", s.name); w != Waited::Done) return w;
    const int baud = s.replyBaud ? s.replyBaud : s.baud;
    if (!replies.empty()) {
        if (const Waited w =
                WaitFor([&] { return SpeedNow() == baud; }, std::to_string(baud) + " baud", s.name);
            w != Waited::Done)
            return w;
        // A handset has the frame only once it has crossed the line: a pty
        // passes each block on at once, while the program takes the
        // block's line time to write it. The reply starts after the line
        // time of the last bytes that came.
        std::this_thread::sleep_until(
            last + std::chrono::milliseconds(static_cast<long>(lastBytes) * 11 * 1000 / s.baud));
        SendReplies(s, replies);
    }
    if (!s.then.empty()) {
        const int thenBaud = s.thenBaud ? s.thenBaud : baud;
        if (s.thenUntil)
            if (const Waited w = WaitFor(s.thenUntil, "", s.name); w != Waited::Done) return w;
        if (const Waited w =
                WaitFor([&] { return SpeedNow() == thenBaud; }, std::to_string(thenBaud) + " baud", s.name);
            w != Waited::Done)
            return w;
        for (const Bytes& r : s.then)
            if (!SendPieces(r)) break;
    }
    return Waited::Done;
}

void PtyHandset::Run() {
    struct Taken {
        Step step;
        Bytes frame;
        std::size_t from = 0, to = 0;                // the frame's place in input_ when taken
        std::chrono::steady_clock::time_point last;  // when its last byte came
        std::size_t lastBytes = 0;                   // its bytes that came with that read
    };
    // Takes the next scripted frame out of what came in, when it is whole.
    auto take = [&](Taken& t) {
        std::lock_guard lock(mutex_);
        if (next_ >= steps_.size()) return false;
        const Step& s = steps_[next_];
        const Bytes& e = s.expect;
        std::size_t start = 0, total = 0;
        if (e.empty()) {
            if (input_.empty()) return false;
            total = input_.size();
        } else {
            const auto it = std::search(input_.begin(), input_.end(), e.begin(), e.end());
            if (it == input_.end()) return false;
            start = static_cast<std::size_t>(it - input_.begin());
            total = e.size();
            if (s.body) {
                const auto more =
                    s.body(Bytes(input_.begin() + static_cast<long>(start + total), input_.end()));
                if (!more) return false;
                total += *more;
            }
            if (input_.size() < start + total) return false;
        }
        t.step = s;
        t.frame.assign(input_.begin() + static_cast<long>(start),
                       input_.begin() + static_cast<long>(start + total));
        t.from = start;
        t.to = start + total;
        const std::size_t lastRead = lineOf_[start + total - 1];
        t.last = lines_[lastRead].at;
        t.lastBytes = 0;
        for (std::size_t i = start + total; i > start && lineOf_[i - 1] == lastRead; --i) ++t.lastBytes;
        ++next_;
        return true;
    };
    auto drop = [&](std::size_t upTo) {
        std::lock_guard lock(mutex_);
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(upTo));
        lineOf_.erase(lineOf_.begin(), lineOf_.begin() + static_cast<long>(upTo));
    };
    while (running_) {
        ReadInput(20);
        Taken t;
        while (running_ && take(t)) {
            const Step& s = t.step;
            if (s.checkLine) CheckLine(s, t.from, t.to);
            drop(t.to);
            if (s.taken) s.taken(t.frame);
            const Waited w = Answer(t.step, t.last, t.lastBytes);
            if (w == Waited::Stopped) break;
            // Given up for the end frame: the step is not done, the end frame is next.
            if (w == Waited::Ended) continue;
            {
                std::lock_guard lock(mutex_);
                ++done_;
            }
            cv_.notify_all();
        }
        {
            std::lock_guard lock(mutex_);
            looked_ = received_;
        }
        cv_.notify_all();
    }
}

}  // namespace fonel::test
