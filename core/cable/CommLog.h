#pragma once
// The protocol log of the cable window: every event of a transfer and every
// byte received, as the bytes were. The transfer appends from its worker
// thread; the window mirrors the log through the listener.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/HexFrame.h"

namespace fonel {

inline constexpr std::u16string_view kCommLogHeading =
    u"＊＊＊ シリアルデータ転送のプロトコルログです ＊＊＊";
inline constexpr std::u16string_view kCrLf = u"\r\n";
// A log line: the text and CR LF.
inline std::u16string CrLfLine(std::u16string_view t) { return std::u16string(t) + std::u16string(kCrLf); }
// A log that holds more than this many characters is cleared at the next write.
inline constexpr std::size_t kCommLogLimit = 30000;

class CommLog {
public:
    // Told of every change in order: cleared means the log was emptied before
    // appended was added. Called with the log locked: it must not call back.
    using Listener = std::function<void(bool cleared, const std::u16string& appended)>;

    CommLog() : text_(kCommLogHeading) {}

    // Mode 0 empties the log first, mode 1 appends.
    void LogSet(std::u16string_view text, int mode = 1);
    // Back to the heading and a line break.
    void LogClr();

    std::u16string Text() const;
    std::size_t Size() const;
    void SetListener(Listener l);

private:
    void Append(std::u16string_view text, bool cleared);

    mutable std::mutex mutex_;
    std::u16string text_;
    Listener listener_;
};

// Hides the handset's PIN in the bytes received while it is armed: the four
// bytes after each "64 03", the frame that carries the PIN, found across
// chunks; and every PIN key byte (91 to 9A) wherever it stands, so a byte
// lost on the line never brings a digit into view.
class PinMask {
public:
    void Arm(bool on) {
        armed_ = on;
        prev_ = -1;
        left_ = 0;
    }
    bool Armed() const { return armed_; }
    // For each byte of chunk, in order: whether the log hides it.
    std::vector<bool> Mark(const Bytes& chunk);

private:
    bool armed_ = false;
    int prev_ = -1;  // the byte before the chunk
    int left_ = 0;   // PIN bytes still to come after a "64 03"
};

// Each byte as two upper-case hex digits and a blank; a byte marked in
// hidden shows as "** ".
std::u16string HexForLog(const Bytes& bytes, const std::vector<bool>& hidden = {});

}  // namespace fonel
