#pragma once
// A transfer over a real pseudo-terminal: the simulated handset on one side,
// the link through the QSerialPort adapter on the other, and the driver run
// against the host the test gives it.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "HandsetSim.h"
#include "PtyHandset.h"
#include "cable/CommLog.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"

namespace fonel::test {

// The waits of the pty tests: the program waits for every answer far
// longer than a loaded machine can hold the handset or the program up
// (kLiveMs), so no test races the program's timers. A wait that only a
// silence ends (the end of a Type-E, Type-AB, Type-S data or Type-O
// reception, a Type-AB handset's silence at the Type-E probe, a handset
// that is not to answer) passes at once in the rig: its port moves the
// clock on (CountingPort). The running window has no such clock and takes
// EndsOnSilence().
inline CommTiming PtyTiming() {
    CommTiming t;
    t.waitMs = kLiveMs;
    t.tickMs = kLiveMs;
    t.pauseMs = 30;
    t.keyPauseMs = 20;
    t.overallMs = 5 * kLiveMs;  // four silences in a row and a margin
    return t;
}

// For a transfer in the running window whose reception only a silence of
// one tick ends: the read takes that silence in real time, far longer than
// a stall of a loaded machine, yet short of kLiveMs, the window's wait for
// the whole transfer.
inline constexpr int kEndingSilenceMs = 10000;
inline CommTiming EndsOnSilence() {
    CommTiming t = PtyTiming();
    t.tickMs = kEndingSilenceMs;
    return t;
}

// For a test whose first wait is the silence it is about: nothing before it
// needs an answer in time.
inline CommTiming Quick() { return CommTiming{}.Scaled(0.02); }

// The program's clock in the rig: steady time, moved on by a wait that
// nothing but a silence can end.
class SkipClock : public Clock {
public:
    std::int64_t NowMs() const override { return steady_.NowMs() + skipped_; }
    void Skip(std::int64_t ms) { skipped_ += ms; }

private:
    SteadyClock steady_;
    std::atomic<std::int64_t> skipped_{0};
};

// The adapter, counting what it has written and what it has read, so a test
// knows when the handset has seen all of it. A read while only a silence
// can come (quiet) passes its time on the clock at once, exactly as much as
// it would wait, and returns nothing.
class CountingPort : public SerialPortQt {
public:
    bool Write(const std::vector<std::uint8_t>& bytes) override {
        const bool ok = SerialPortQt::Write(bytes);
        if (ok) written += bytes.size();
        if (ok && wrote) wrote(bytes);
        return ok;
    }
    std::vector<std::uint8_t> Read(std::int64_t timeoutMs) override {
        if (clock && quiet && quiet()) {
            clock->Skip(timeoutMs);
            return {};
        }
        std::vector<std::uint8_t> b = SerialPortQt::Read(timeoutMs);
        taken += b.size();
        return b;
    }
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> taken{0};
    // Told of each block once it has gone out, on the program's thread.
    std::function<void(const std::vector<std::uint8_t>&)> wrote;
    SkipClock* clock = nullptr;
    std::function<bool()> quiet;
};

// The questions of a transfer, counted as they are shown: the handset's
// user keys the PIN only once its question is on the screen.
class PinPrompts : public UserPrompt {
public:
    explicit PinPrompts(UserPrompt& inner) : inner_(inner) {}
    PromptAnswer Ask(std::u16string_view text, PromptButtons buttons, PromptIcon icon) override {
        if (text == kPinEnterMessage || text == kPinAgainMessage) ++shown;
        return inner_.Ask(text, buttons, icon);
    }
    std::atomic<int> shown{0};

private:
    UserPrompt& inner_;
};

struct TransferRig {
    PtyHandset handset;
    CountingPort port;
    SkipClock clock;
    CommLog log;
    std::unique_ptr<CommLink> link;
    TransferRequest req;

    TransferRig(std::u16string recvNeiro, CommTiming timing = PtyTiming()) {
        handset.asked = [this] { return port.Asked(); };
        // Every byte the program wrote is in, the handset has answered all
        // of it, and the program has read every byte the handset sent: the
        // handset sends nothing until the program writes again, so the wait
        // can end only in its silence, at whatever speed the machine runs.
        port.clock = &clock;
        port.quiet = [this] { return handset.SettledAt(port.written) && port.taken == handset.BytesOut(); };
        link = std::make_unique<CommLink>(port, clock, log, timing);
        req.device = handset.SlavePath();
        req.families = CommFamilyEntries();
        req.cmb = -1;
        req.gCommTempo = 120;
        req.gRecvNeiro = std::move(recvNeiro);
        req.now = [] { return std::u16string(u"2026/12/12 10:30"); };
    }
    ~TransferRig() { handset.Stop(); }
    TransferResult Run(TransferHost& host, Steps steps, int index) {
        handset.Script(std::move(steps));
        handset.Start();
        req.Index = index;
        TransferDriver d(*link, host, req);
        TransferResult r = d.Run();
        // Every byte the program wrote has reached the handset and been
        // looked at before the handset stops.
        handset.WaitReceived(port.written);
        handset.Stop();
        return r;
    }
    std::string Faults() const {
        std::string s;
        for (auto& f : handset.Faults()) s += f + "\n";
        return s;
    }
    std::string Log() const { return ToUtf8(log.Text()); }
    // What a failure message needs: the seed of the handset's cuts, its
    // faults and the protocol log.
    std::string Why() const {
        return "seed " + std::to_string(handset.Seed()) + "\nfaults:\n" + Faults() + "log:\n" + Log();
    }
    bool Logged(std::u16string_view line) const { return log.Text().find(line) != std::u16string::npos; }
    // The bytes the handset got after the first occurrence of frame.
    Bytes After(const Bytes& frame) const {
        const Bytes all = handset.Received();
        auto it = std::search(all.begin(), all.end(), frame.begin(), frame.end());
        if (it == all.end()) return {};
        return Bytes(it + static_cast<long>(frame.size()), all.end());
    }
    std::size_t Count(const Bytes& frame) const {
        const Bytes all = handset.Received();
        std::size_t n = 0;
        for (auto it = all.begin();
             (it = std::search(it, all.end(), frame.begin(), frame.end())) != all.end(); ++it)
            ++n;
        return n;
    }
    bool EndsWith(const Bytes& tail) const {
        const Bytes all = handset.Received();
        return all.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(), all.end() - static_cast<long>(tail.size()));
    }
};

}  // namespace fonel::test
