#pragma once
// A simulated handset on the master side of a pseudo-terminal. The program
// opens the slave (SlavePath) through its real serial adapter; the handset
// reads on its own thread and answers the frames of its script in order.
//
// The line settings of the slave (speed and raw mode from the terminal,
// parity and framing from what the adapter asked for, since a pty keeps no
// parity) are recorded the moment bytes arrive, and a frame is checked
// against the settings its own bytes came in with. A frame after which the
// program may change the line without waiting for an answer is not checked.
//
// Every reply goes out cut at random points into pieces of 1 to 7 bytes,
// with short pauses between some of them. The handset never waits a fixed
// time for the program: it answers when the frame is in, once the line is at
// the speed it answers at, and once the test's own event (until) has come.
// It reads on while it waits: a program that ends the transfer meanwhile (a
// stop, the window going away) sends its end frame and closes the port,
// which gives the line back its own speed, and that end frame ends the wait.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/HexFrame.h"
#include "platform/SerialPort.h"

namespace fonel::test {

// A generous bound for anything a test waits for: far above what a loaded
// two-core machine needs, so it only ends a test that is broken.
inline constexpr int kLiveMs = 30000;

class PtyHandset {
public:
    struct Step {
        std::string name;
        Bytes expect;  // the frame (its first bytes when body is set); bytes before it are passed over
        std::vector<Bytes> replies;  // sent one after the other; none: the handset stays silent
        int baud = 600;              // the speed the frame must come in at
        bool checkLine = true;       // false: the program may change the line right after this frame
        int replyBaud = 0;           // the speed the handset answers at, once the line is there (0: baud)
        // How many bytes follow expect, once the bytes after it tell (a frame
        // with a body of its own length); unset: the frame is expect alone.
        std::function<std::optional<std::size_t>(const Bytes& after)> body;
        // Told of the whole frame when it is in, before the replies go out.
        std::function<void(const Bytes& frame)> taken;
        // Replies worked out when the frame is in (after taken); added to replies.
        std::function<std::vector<Bytes>()> reply;
        // The handset answers only once this holds (an event of the test).
        std::function<bool()> until;
        // Sent after the replies, of the handset's own accord (the PIN keyed on
        // it, its answer at a new speed): once the line is at thenBaud (0:
        // the reply's speed) and thenUntil holds.
        std::vector<Bytes> then;
        int thenBaud = 0;
        std::function<bool()> thenUntil;
        // The frame that ends the transfer mode: once it is the last thing
        // in, a handset still waiting to send (for an event, or for the line
        // to reach its speed) sends nothing more and takes it.
        bool ends = false;
        // The handset's thread held up for stallMs (as a loaded machine may
        // hold it) before each of these bytes of its replies, counted over
        // the replies in a row: 0 before the first.
        std::vector<std::size_t> stalls;
        int stallMs = 0;
    };

    PtyHandset();
    ~PtyHandset();
    bool ok() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slave_; }

    // What the adapter asked for; recorded with the line settings when set.
    std::function<SerialSettings()> asked;

    // Replaces the script; also between transfers of one test.
    void Script(std::vector<Step> steps);
    void Start();
    void Stop();
    // Bytes sent now, outside the script (noise), whole.
    void Send(const Bytes& b);

    std::vector<Bytes> Reads() const;         // each read of the master
    std::vector<std::string> Faults() const;  // line-setting faults, by frame
    int StepsDone() const { return done_; }
    // Waits (at most timeoutMs) until n steps of the script are done.
    bool WaitSteps(int n, int timeoutMs = kLiveMs) const;
    // Waits (at most timeoutMs) until the bytes received end with tail.
    bool WaitEndsWith(const Bytes& tail, int timeoutMs = kLiveMs) const;
    // Waits (at most timeoutMs) until n bytes have come in and every byte
    // that came in has been looked at.
    bool WaitReceived(std::size_t n, int timeoutMs = kLiveMs) const;
    // Bytes received in all.
    Bytes Received() const;
    // How many bytes the handset has sent.
    std::size_t BytesOut() const { return sent_; }
    // Whether exactly n bytes have come in and the handset has looked at
    // them all and sent all it answers to them: it sends nothing more
    // until more comes in.
    bool SettledAt(std::size_t n) const;
    // The seed of the random cuts (FONEL_HANDSET_SEED sets it).
    unsigned Seed() const { return seed_; }

private:
    struct Line {
        std::chrono::steady_clock::time_point at;  // when the read came
        bool known = false;
        unsigned speed = 0;  // speed_t
        std::vector<std::string> faults;
        std::optional<SerialSettings> asked;
    };
    void Run();
    Line ReadLine() const;
    void CheckLine(const Step& s, std::size_t from, std::size_t to);
    // Sends b in random pieces; false when the handset is stopping.
    bool SendPieces(const Bytes& b);
    // Sends the replies of s in pieces, stalling where s says.
    bool SendReplies(const Step& s, const std::vector<Bytes>& replies);
    bool WriteAll(const std::uint8_t* p, std::size_t n);
    // Reads what comes in within timeoutMs, with the line it came in at.
    void ReadInput(int timeoutMs);
    // Whether the last bytes in are the end frame of a step still to come;
    // the script then goes on at that step.
    bool EndFrameIn();
    enum class Waited { Done, Ended, Stopped };
    // Waits until cond holds, reading on: Ended when the end frame came
    // first, Stopped when the handset stops first (a fault naming what it
    // waited for, unless what is empty).
    Waited WaitFor(const std::function<bool()>& cond, const std::string& what, const std::string& step);
    // Sends what s answers once its events have come (s taken, its last
    // lastBytes bytes in at last).
    Waited Answer(const Step& s, std::chrono::steady_clock::time_point last, std::size_t lastBytes);
    int SpeedNow() const;

    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave side up while the program has it closed
    std::string slave_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;  // the step awaited; a new script starts again at 0
    std::vector<Bytes> reads_;
    std::vector<std::string> faults_;
    Bytes input_;                      // what came in and no step has taken yet
    std::vector<Line> lines_;          // the line at each read
    std::vector<std::size_t> lineOf_;  // for each byte of input_, its read
    std::size_t received_ = 0;
    std::size_t looked_ = 0;  // bytes received that the handset has looked at
    std::atomic<std::size_t> sent_{0};
    std::atomic<int> done_{0};
    unsigned seed_ = 0;
    std::mt19937 rng_;
};

// The baud rate of a handset's speed code (1 600 ... 5 9600); others 0.
int BaudOf(int speedCode);

}  // namespace fonel::test
