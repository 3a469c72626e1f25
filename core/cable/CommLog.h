#pragma once
// The protocol log of the cable window: every event of a transfer and every
// byte received, as the bytes were. The transfer appends from its worker
// thread; the window mirrors the log through the listener.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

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

// The bytes of a sequence that the log shows as "**" each (the handset PIN).
struct SecretSpan {
    std::size_t from = 0;
    std::size_t count = 0;
    bool Covers(std::size_t i) const { return i >= from && i < from + count; }
};

// Each byte as two upper-case hex digits and a blank; bytes at positions
// first + i inside secret show as "** ".
std::u16string HexForLog(const Bytes& bytes, std::size_t first = 0, SecretSpan secret = {});

}  // namespace fonel
