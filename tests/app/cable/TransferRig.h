#pragma once
// A transfer over a real pseudo-terminal: the simulated handset on one side,
// the link through the QSerialPort adapter on the other, and the driver run
// against the host the test gives it.
#include <algorithm>
#include <atomic>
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

// The waits of the pty tests: short pauses, but silences far longer than a
// loaded machine keeps a handset from answering, so a test never races the
// program's timers. A test of a silent handset takes Quick().
inline CommTiming PtyTiming() {
    CommTiming t;
    t.waitMs = 2000;
    t.tickMs = 700;
    t.pauseMs = 30;
    t.keyPauseMs = 20;
    t.overallMs = 120000;
    return t;
}
inline CommTiming Quick() { return CommTiming{}.Scaled(0.02); }

// The adapter, counting what it has written, so a test knows when the
// handset has seen all of it.
class CountingPort : public SerialPortQt {
public:
    bool Write(const std::vector<std::uint8_t>& bytes) override {
        const bool ok = SerialPortQt::Write(bytes);
        if (ok) written += bytes.size();
        return ok;
    }
    std::atomic<std::size_t> written{0};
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
    SteadyClock clock;
    CommLog log;
    std::unique_ptr<CommLink> link;
    TransferRequest req;

    TransferRig(std::u16string recvNeiro, CommTiming timing = PtyTiming()) {
        handset.asked = [this] { return port.Asked(); };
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
