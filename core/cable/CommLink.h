#pragma once
// The serial link of a cable transfer: frames go out in 50-byte blocks, and
// the waits read what the handset sends until a reply pattern or a byte count
// is in, re-sending the request while the handset stays silent. Runs on the
// transfer's worker thread; only Cancel may be called from another thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cable/CommLog.h"
#include "codecs/HexFrame.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace fonel {

// The waits of a transfer. Tests scale it down; the program uses the defaults.
struct CommTiming {
    std::int64_t waitMs = 5000;      // silence before a re-send or time-out (Timer1 of the waits)
    std::int64_t tickMs = 3000;      // tick of the receivers' timer
    std::int64_t pauseMs = 3000;     // "3秒待ち" after a speed change
    std::int64_t keyPauseMs = 1000;  // pause after a key frame
    // No wait lasts longer than this, however the handset chatters: four
    // silences in a row (the longest regular wait) and a margin.
    std::int64_t overallMs = 30000;
    // How long one read may block before a cancel is seen.
    std::int64_t cancelSliceMs = 100;

    CommTiming Scaled(double factor) const;
};

inline constexpr std::u16string_view kTimeOutLine =
    u"×タイムアウトです。電源の入った携帯電話に接続していますか？";
inline constexpr std::u16string_view kShortTimeOutLine = u"！タイムアウトです！";
inline constexpr std::u16string_view kRetryOutLine = u"×リトライアウトです×";
inline constexpr std::u16string_view kCancelLine = u"×中断しました×";

class CommLink {
public:
    CommLink(SerialPort& port, const Clock& clock, CommLog& log, CommTiming timing = {})
        : mc_(port), clock_(clock), log_(log), timing_(timing) {}

    // Opens the port at the given settings text ("600,E,8,1"); false when the
    // text is not one the handsets use or the device cannot be opened.
    bool OpenPort(const std::string& device, std::u16string_view settings);
    // Every speed change of a transfer, on the open port: the last frame
    // leaves the line at the old speed first, and what the handset sends
    // meanwhile stays in the port.
    bool ChangeSpeed(std::u16string_view settings);
    // Lets the last frame leave the line, then closes.
    void ClosePort();
    bool PortOpen() const { return mc_.IsOpen(); }
    const SerialSettings& Settings() const { return settings_; }

    // Sends the whole array in blocks of 50 bytes; nothing is logged. A
    // cancel takes effect between blocks: the rest is not sent (false).
    bool SendByte(const Bytes& bytes);
    // Waits for Pattern in what comes in (FF a wildcard after its first byte);
    // on success the wildcards hold the bytes received at their places.
    bool RecvByte(Bytes& Pattern, const Bytes& Request, bool NoResend);
    // Receives exactly Count bytes into Buf.
    bool RecvByte2(Bytes& Buf, const Bytes& Request, int Count, bool NoResend);

    // While on, the handset's PIN never shows in the log of received bytes
    // (the handset PIN step).
    void HidePin(bool on) { pin_.Arm(on); }

    // For the receivers that read the port themselves: waits until bytes come
    // in or timeoutMs has passed; the bytes land in gLastChunk. Sets gTimeOut
    // when the time ran out.
    bool ReadChunk(std::int64_t timeoutMs);
    // A pause (the "3秒待ち" and the key frames) that a cancel ends early.
    void Pause(std::int64_t ms);

    void LogSet(std::u16string_view text) { log_.LogSet(text, 1); }
    // A received chunk as the log shows it: " XX" a byte.
    void LogChunk(const Bytes& chunk);
    CommLog& Log() { return log_; }

    // How a pause passes its time; tests on a fake clock advance the clock.
    std::function<void(std::int64_t ms)> sleep;

    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    const CommTiming& Timing() const { return timing_; }
    bool gTimeOut = false;  // set when a wait's timer ran out
    Bytes gLastChunk;       // the bytes of the latest read

private:
    enum class WaitEnd { Data, Silence, Cancel, Deadline };
    // Reads until bytes come, the silence deadline or the overall deadline.
    WaitEnd WaitForChunk(std::int64_t silenceDeadline, std::int64_t overallDeadline);
    // Steps shared by both waits: the re-send and retry-out thresholds, the
    // wait for the next chunk with its time-outs. False ends the wait failed.
    // The thresholds count the bytes that cannot belong to the reply (noise):
    // a reply still coming in, in whatever pieces, never passes them.
    struct WaitState {
        std::size_t noise = 0;      // bytes received that no match can use
        std::size_t lastNoise = 0;  // noise when the thresholds were checked last
        int resends = 0;            // re-sends after a silence
        std::int64_t overallDeadline = 0;
    };
    bool NextChunk(WaitState& w, const Bytes& Request, bool NoResend);
    // The chunk as the log shows it, the PIN hidden.
    std::u16string ChunkForLog(const Bytes& chunk);

    SerialPort& mc_;
    const Clock& clock_;
    CommLog& log_;
    CommTiming timing_;
    std::string device_;
    SerialSettings settings_;
    PinMask pin_;
    std::atomic<bool> cancelled_{false};
};

// Where Pattern stands in received: the first position whose bytes match, FF
// after the first byte matching anything. Fills the wildcards only on a full
// match. -1 when there is none.
long FindPattern(const Bytes& received, Bytes& Pattern);
// The first position from which received could still be the start of
// Pattern: its bytes there match the pattern as far as they go. Everything
// before it is noise. received.size() when no position can.
std::size_t PossibleStart(const Bytes& received, const Bytes& Pattern);

}  // namespace fonel
