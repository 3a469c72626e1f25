/*
 * Keeps the log text under a mutex and tells the listener of each change; a log past kCommLogLimit
 * is reset to its heading. PinMask and HexForLog turn received chunks into the hex text logged,
 * with PIN bytes starred.
 */
#include "cable/CommLog.h"

namespace fonel {

void CommLog::LogSet(std::u16string_view text, int mode) {
    std::lock_guard lock(mutex_);
    bool cleared = false;
    if (mode == 0) {
        text_.clear();
        cleared = true;
    }
    // Checked before the append, so a log may stay above the limit until the next write, which
    // reports the reset as a clear and then appends the new text as a plain addition.
    if (text_.size() > kCommLogLimit) {
        text_.assign(kCommLogHeading).append(kCrLf);
        if (listener_) listener_(true, text_);
        cleared = false;
    }
    Append(text, cleared);
}

void CommLog::LogClr() {
    std::u16string t(kCommLogHeading);
    t += kCrLf;
    LogSet(t, 0);
}

void CommLog::Append(std::u16string_view text, bool cleared) {
    text_ += text;
    if (listener_) listener_(cleared, std::u16string(text));
}

std::u16string CommLog::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::size_t CommLog::Size() const {
    std::lock_guard lock(mutex_);
    return text_.size();
}

void CommLog::SetListener(Listener l) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(l);
}

std::vector<bool> PinMask::Mark(const Bytes& chunk) {
    std::vector<bool> hidden(chunk.size(), false);
    if (!armed_) return hidden;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const std::uint8_t b = chunk[i];
        if (left_ > 0) {
            hidden[i] = true;
            --left_;
        } else if (b >= 0x91 && b <= 0x9A) {
            hidden[i] = true;
        }
        // The 64 03 marker is found across chunk ends through prev_, and the four hidden bytes may
        // run into later chunks through left_.
        if (prev_ == 0x64 && b == 0x03) left_ = 4;
        prev_ = b;
    }
    return hidden;
}

std::u16string HexForLog(const Bytes& bytes, const std::vector<bool>& hidden) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i < hidden.size() && hidden[i]) {
            s += u"** ";
            continue;
        }
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
        s += u' ';
    }
    return s;
}

}  // namespace fonel
