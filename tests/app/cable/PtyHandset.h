#pragma once
// A simulated handset on the master side of a pseudo-terminal. The program
// opens the slave (SlavePath) through its real serial adapter; the handset
// reads on its own thread, answers the frames of its script in order, and at
// each frame checks the slave's line settings: the speed and raw mode from
// the terminal, parity and framing from what the adapter asked for (a pty
// keeps no parity).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codecs/HexFrame.h"
#include "platform/SerialPort.h"

namespace fonel::test {

class PtyHandset {
public:
    struct Step {
        std::string name;
        Bytes expect;                // the frame awaited; bytes before it are passed over
        std::vector<Bytes> replies;  // written one at a time (a split reply); none: silent
        int delayMs = 0;             // before the first reply
        int gapMs = 30;              // between the pieces of a reply
        int baud = 600;              // speed the slave must be at when the frame is in
        bool checkLine = true;       // false: the program may have closed the port meanwhile
    };

    PtyHandset();
    ~PtyHandset();
    bool ok() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slave_; }

    // What the adapter asked for; checked at each frame when set.
    std::function<SerialSettings()> asked;

    // Replaces the script; also between transfers of one test.
    void Script(std::vector<Step> steps);
    void Start();
    void Stop();
    // Bytes sent now, outside the script (noise).
    void Send(const Bytes& b);

    std::vector<Bytes> Reads() const;         // each read of the master
    std::vector<std::string> Faults() const;  // line-setting faults, by frame
    int StepsDone() const { return done_; }
    bool WaitSteps(int n, int timeoutMs) const;
    // Bytes received in all.
    Bytes Received() const;

private:
    void Run();
    void CheckLine(const Step& s);

    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave side up while the program reopens it
    std::string slave_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;  // the step awaited; a new script starts again at 0
    std::vector<Bytes> reads_;
    std::vector<std::string> faults_;
    Bytes input_;
    std::atomic<int> done_{0};
};

}  // namespace fonel::test
