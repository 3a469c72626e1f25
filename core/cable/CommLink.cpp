/*
 * Drives a serial link through mc_: it opens and reconfigures the port, writes in 50-byte blocks,
 * and reads chunks against a silence deadline and an overall deadline taken from clock_. RecvByte
 * reads until a byte pattern turns up, and RecvByte2 until a byte count is reached. Both loop over
 * NextChunk, which re-sends the request on silence or growing noise, and WaitForChunk, which reads
 * in short slices so that a set cancelled_ is seen soon. The last chunk read and the timeout flag
 * are kept in gLastChunk and gTimeOut, and each step writes to the log through LogSet.
 */
#include "cable/CommLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace fonel {

namespace {
constexpr std::size_t kBlock = 50;
constexpr int kMaxResends = 3;

// Rounds the scaled time and keeps it at least 1 ms, so no factor turns a wait into zero: 3 ms at
// factor 0.1 gives 0.3, which rounds to 0 and is kept as 1.
std::int64_t Scale(std::int64_t ms, double f) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(static_cast<double>(ms) * f)));
}
}  // namespace

CommTiming CommTiming::Scaled(double factor) const {
    CommTiming t = *this;
    t.waitMs = Scale(waitMs, factor);
    t.tickMs = Scale(tickMs, factor);
    t.pauseMs = Scale(pauseMs, factor);
    t.keyPauseMs = Scale(keyPauseMs, factor);
    t.overallMs = Scale(overallMs, factor);
    // The slice is not scaled but is capped at the scaled wait, so one read never outlasts the
    // silence it waits within.
    t.cancelSliceMs = std::min(cancelSliceMs, t.waitMs);
    return t;
}

// Bad settings leave the open port as it is; otherwise the old port is closed first, and the
// device and settings are kept even if opening fails.
bool CommLink::OpenPort(const std::string& device, std::u16string_view settings) {
    SerialSettings s;
    if (!ParseSerialSettings(settings, s)) return false;
    mc_.Close();
    device_ = device;
    settings_ = s;
    return mc_.Open(device_, settings_);
}

bool CommLink::ChangeSpeed(std::u16string_view settings) {
    SerialSettings s;
    if (!ParseSerialSettings(settings, s)) return false;
    // settings_ changes only when the open port has accepted the new settings.
    if (!mc_.SetSettings(s)) return false;
    settings_ = s;
    return true;
}

void CommLink::ClosePort() { mc_.Close(); }

bool CommLink::SendByte(const Bytes& bytes) {
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        // A block takes most of a second at 600 baud: a stop asked for
        // meanwhile ends the write before the next one. A frame of one block
        // (the end frame) always goes out whole.
        if (at > 0 && cancelled_) {
            LogSet(std::u16string(kCrLf) + std::u16string(kCancelLine) + std::u16string(kCrLf));
            return false;
        }
        // For 120 bytes the blocks are 50, 50 and 20; Write comes first in the expression so that
        // a failed block does not skip the later ones.
        const std::size_t len = std::min(kBlock, bytes.size() - at);
        Bytes block(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + len));
        ok = mc_.Write(block) && ok;
    }
    return ok;
}

CommLink::WaitEnd CommLink::WaitForChunk(std::int64_t silenceDeadline, std::int64_t overallDeadline) {
    // Cancel is checked before any deadline, and the overall deadline before silence, so a stop or
    // a used-up total wins over a silence that would trigger a re-send. Each read lasts at most
    // cancelSliceMs, and a read that brings data leaves it in gLastChunk.
    for (;;) {
        if (cancelled_) return WaitEnd::Cancel;
        const std::int64_t now = clock_.NowMs();
        if (now >= overallDeadline) return WaitEnd::Deadline;
        if (now >= silenceDeadline) return WaitEnd::Silence;
        if (!mc_.IsOpen()) return WaitEnd::Deadline;
        const std::int64_t until = std::min(silenceDeadline, overallDeadline);
        gLastChunk = mc_.Read(std::min(until - now, timing_.cancelSliceMs));
        if (!gLastChunk.empty()) return WaitEnd::Data;
    }
}

bool CommLink::NextChunk(WaitState& w, const Bytes& Request, bool NoResend) {
    // Thresholds count as crossed when the noise jumps over them (9, 19 ...
    // and 49, 99 ...). A wait that does not re-send is never failed by the
    // re-send threshold: it judges the bytes it holds until silence.
    const bool mayResend = !NoResend && !Request.empty() && Request[0] != 0;
    // With lastNoise 8 and noise 9, (9+1)/10 is 1 against 0, so the request goes out again; noise
    // 49 gives (49+1)/50 = 1, and the wait fails.
    if (mayResend && (w.noise + 1) / 10 > (w.lastNoise + 1) / 10) {
        LogSet(kCrLf);
        SendByte(Request);
        LogSet(u"<");
    }
    if ((w.noise + 1) / 50 > (w.lastNoise + 1) / 50) {
        LogSet(std::u16string(kRetryOutLine) + std::u16string(kCrLf));
        return false;
    }
    // Remembering the noise makes each threshold fire once rather than on every later chunk.
    w.lastNoise = w.noise;
    gTimeOut = false;
    std::int64_t silence = clock_.NowMs() + timing_.waitMs;
    for (;;) {
        switch (WaitForChunk(silence, w.overallDeadline)) {
            case WaitEnd::Data: gTimeOut = false; return true;
            case WaitEnd::Cancel:
                LogSet(std::u16string(kCrLf) + std::u16string(kCancelLine) + std::u16string(kCrLf));
                return false;
            case WaitEnd::Deadline:
                LogSet(std::u16string(kCrLf) + std::u16string(kTimeOutLine) + std::u16string(kCrLf));
                return false;
            case WaitEnd::Silence:
                gTimeOut = false;
                if (w.resends >= kMaxResends) {
                    LogSet(std::u16string(kTimeOutLine) + std::u16string(kCrLf));
                    return false;
                }
                if (NoResend) {
                    LogSet(std::u16string(kShortTimeOutLine) + std::u16string(kCrLf));
                    return false;
                }
                LogSet(kCrLf);
                SendByte(Request);
                LogSet(u"<");
                ++w.resends;
                // After a re-send the silence wait starts afresh; after kMaxResends re-sends, the
                // next silence fails the wait.
                silence = clock_.NowMs() + timing_.waitMs;
                break;
        }
    }
}

// Returns the first index where Pattern either matches whole or matches up to the end of what was
// received, so the bytes before it are noise. Received {1, 2, 7} with pattern {7, 8} gives 2; with
// no such place, the result is the size.
std::size_t PossibleStart(const Bytes& received, const Bytes& Pattern) {
    const std::size_t m = Pattern.size();
    if (m == 0) return received.size();
    for (std::size_t i = 0; i < received.size(); ++i) {
        if (received[i] != Pattern[0]) continue;
        std::size_t k = 1;
        while (k < m && i + k < received.size() && (Pattern[k] == 0xFF || Pattern[k] == received[i + k])) ++k;
        if (k == m || i + k == received.size()) return i;
    }
    return received.size();
}

// Pattern[0] must match literally. Later bytes equal to 0xFF match anything and, on a match, are
// overwritten with the received bytes, so the caller gets the actual values and the pattern holds
// no wildcards afterwards.
long FindPattern(const Bytes& received, Bytes& Pattern) {
    if (Pattern.empty()) return -1;
    const std::size_t m = Pattern.size();
    if (received.size() < m) return -1;
    for (std::size_t i = 0; i + m <= received.size(); ++i) {
        if (received[i] != Pattern[0]) continue;
        std::size_t k = 1;
        while (k < m && (Pattern[k] == 0xFF || Pattern[k] == received[i + k])) ++k;
        if (k < m) continue;
        for (k = 1; k < m; ++k)
            if (Pattern[k] == 0xFF) Pattern[k] = received[i + k];
        return static_cast<long>(i);
    }
    return -1;
}

bool CommLink::RecvByte(Bytes& Pattern, const Bytes& Request, bool NoResend) {
    LogSet(u"<");
    WaitState w;
    w.overallDeadline = clock_.NowMs() + timing_.overallMs;
    Bytes received;
    for (;;) {
        if (!NextChunk(w, Request, NoResend)) return false;
        LogSet(ChunkForLog(gLastChunk));
        received.insert(received.end(), gLastChunk.begin(), gLastChunk.end());
        if (FindPattern(received, Pattern) >= 0) {
            LogSet(kCrLf);
            return true;
        }
        // Bytes before a possible start of the pattern count as noise for the re-send and give-up
        // thresholds.
        w.noise = PossibleStart(received, Pattern);
    }
}

bool CommLink::RecvByte2(Bytes& Buf, const Bytes& Request, int Count, bool NoResend) {
    LogSet(u"<");
    WaitState w;
    w.overallDeadline = clock_.NowMs() + timing_.overallMs;
    Buf.clear();
    const std::size_t want = static_cast<std::size_t>(std::max(Count, 0));
    for (;;) {
        // A Count of zero or less returns true at once with an empty Buf and reads nothing.
        if (want == 0) break;
        if (!NextChunk(w, Request, NoResend)) return false;
        LogSet(ChunkForLog(gLastChunk));
        Buf.insert(Buf.end(), gLastChunk.begin(), gLastChunk.end());
        w.noise = Buf.size();
        if (Buf.size() >= want) break;
    }
    // Bytes beyond Count are dropped.
    Buf.resize(want);
    LogSet(kCrLf);
    return true;
}

bool CommLink::ReadChunk(std::int64_t timeoutMs) {
    gTimeOut = false;
    const std::int64_t now = clock_.NowMs();
    // The overall deadline lies 1 ms past the silence deadline, so a timeout normally ends as
    // silence; either way gTimeOut is set, but it is not set on cancel.
    switch (WaitForChunk(now + timeoutMs, now + timeoutMs + 1)) {
        case WaitEnd::Data: return true;
        case WaitEnd::Silence:
        case WaitEnd::Deadline: gTimeOut = true; return false;
        case WaitEnd::Cancel: return false;
    }
    return false;
}

void CommLink::Pause(std::int64_t ms) {
    const std::int64_t end = clock_.NowMs() + ms;
    // Bytes that come in meanwhile stay in the port for the next wait.
    while (!cancelled_) {
        const std::int64_t now = clock_.NowMs();
        if (now >= end) return;
        // Sleeping in slices lets a cancel end the pause within one slice; the sleep hook, when
        // set, takes the place of the real sleep.
        const std::int64_t slice = std::min(end - now, timing_.cancelSliceMs);
        if (sleep)
            sleep(slice);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

std::u16string CommLink::ChunkForLog(const Bytes& chunk) { return HexForLog(chunk, pin_.Mark(chunk)); }

void CommLink::LogChunk(const Bytes& chunk) {
    // Each byte becomes a space and two upper-case hex digits, so {10, 255} is logged as " 0A FF".
    static const char16_t* digits = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(chunk.size() * 3);
    for (std::uint8_t b : chunk) {
        s += u' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    LogSet(s);
}

}  // namespace fonel
