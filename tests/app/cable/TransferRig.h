#pragma once
// A transfer over a real pseudo-terminal: the simulated handset on one side,
// the link through the QSerialPort adapter on the other, and the driver run
// against the host the test gives it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "HandsetScripts.h"
#include "PtyHandset.h"
#include "cable/CommLog.h"
#include "cable/CommSettings.h"
#include "cable/TransferDriver.h"
#include "platform/Clock.h"
#include "platform/SerialPortQt.h"
#include "platform/Ustr.h"

namespace fonel::test {

struct TransferRig {
    PtyHandset handset;
    SerialPortQt port;
    SteadyClock clock;
    CommLog log;
    std::unique_ptr<CommLink> link;
    TransferRequest req;

    TransferRig(std::u16string recvNeiro, double scale) {
        handset.asked = [this] { return port.Asked(); };
        link = std::make_unique<CommLink>(port, clock, log, CommTiming{}.Scaled(scale));
        req.device = handset.SlavePath();
        req.families = CommFamilyEntries();
        req.cmb = -1;
        req.gCommTempo = 120;
        req.gRecvNeiro = std::move(recvNeiro);
        req.now = [] { return std::u16string(u"2026/12/12 10:30"); };
    }
    TransferResult Run(TransferHost& host, Steps steps, int index) {
        const std::size_t total = steps.size();
        handset.Script(std::move(steps));
        handset.Start();
        req.Index = index;
        TransferDriver d(*link, host, req);
        TransferResult r = d.Run();
        // Let the handset read the last frames before it stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        handset.WaitSteps(static_cast<int>(total), 300);
        handset.Stop();
        return r;
    }
    std::string Faults() const {
        std::string s;
        for (auto& f : handset.Faults()) s += f + "\n";
        return s;
    }
    std::string Log() const { return ToUtf8(log.Text()); }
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
