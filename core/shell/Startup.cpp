/*
 * Decides, without any window, what a second launch does and how two running copies talk. A
 * command line ending in ".fnl" in any ASCII case is handed over: HandOverTarget places its bare
 * file name in the song folder, and IsHandOverFileIn lets the running copy accept only a file
 * directly inside that folder. The message travels as one "HANDOVER" line with percent-escaped
 * bytes, which DecodeMessage reverses. InstanceServerName gives each user and store root their own
 * socket name, and DecideClose runs the save question before the main window closes.
 */
#include "shell/Startup.h"

#include <system_error>

#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {
namespace fs = std::filesystem;

std::u16string AlreadyRunningText() { return std::u16string(kAppCaption) + u" は既に起動されています"; }

std::u16string SaveQuestionText(std::u16string_view songName) {
    return u"「" + SongNameAsked(songName) + u"」を保存しますか？";
}

static char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// Compares the last four characters, lower-cased, with ".fnl": "SONG.FNL" matches, and so does
// ".fnl" alone.
bool IsSongFileArg(std::u16string_view cmdLine) {
    constexpr std::u16string_view ext = u".fnl";
    if (cmdLine.size() < ext.size()) return false;
    auto tail = cmdLine.substr(cmdLine.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i)
        if (LowerAscii(tail[i]) != ext[i]) return false;
    return true;
}

// Only "/" separates; a backslash stays part of the name.
std::u16string HandOverFileName(std::u16string_view cmdLine) {
    auto p = cmdLine.find_last_of(u'/');
    return std::u16string(p == std::u16string_view::npos ? cmdLine : cmdLine.substr(p + 1));
}

SecondCopyAction DecideSecondCopy(std::u16string_view cmdLine) {
    return IsSongFileArg(cmdLine) ? SecondCopyAction::HandOver : SecondCopyAction::ReportRunning;
}

// An empty, "." or ".." name is rejected, so the joined path has a single component under logDir.
fs::path HandOverTarget(const fs::path& logDir, std::u16string_view cmdLine) {
    if (!IsSongFileArg(cmdLine)) return {};
    std::u16string name = HandOverFileName(cmdLine);
    if (name.empty() || name == u"." || name == u"..") return {};
    return logDir / fs::path(ToUtf8(name));
}

// Both paths go through weakly_canonical so links and ".." are resolved before the parent is
// compared; an error on either side refuses the file.
bool IsHandOverFileIn(const fs::path& logDir, const fs::path& file) {
    if (!file.has_filename() || !IsSongFileArg(FromUtf8(file.filename().string()))) return false;
    std::error_code e1, e2;
    fs::path dir = fs::weakly_canonical(logDir, e1);
    fs::path parent = fs::weakly_canonical(file, e2).parent_path();
    return !e1 && !e2 && dir == parent;
}

std::string InstanceServerName(std::uint32_t uid, const fs::path& storeRoot) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(storeRoot, ec);
    if (ec) root = storeRoot.lexically_normal();
    // Trailing slashes are stripped, except for the root itself, so "/a/" and "/a" hash alike.
    std::string s = root.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    static const char* hex = "0123456789abcdef";
    std::string hx(8, '0');
    // Writes the hash as eight lowercase hex digits, lowest nibble last, giving names like
    // "fonel-1000-" plus eight digits.
    for (int i = 7; i >= 0; --i, h >>= 4) hx[static_cast<size_t>(i)] = hex[h & 0xF];
    return "fonel-" + std::to_string(uid) + "-" + hx;
}

std::string EncodeActivate() { return "ACTIVATE\n"; }

// Only '%', LF and CR are escaped, which keeps the message one line and makes '%' decodable:
// "a%b.fnl" becomes "HANDOVER a%25b.fnl\n".
std::string EncodeHandOver(std::u16string_view file) {
    std::string out = "HANDOVER ";
    static const char* hex = "0123456789ABCDEF";
    for (char c : ToUtf8(file)) {
        if (c == '%' || c == '\n' || c == '\r') {
            unsigned char u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\n";
}

static int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

InstanceMessage DecodeMessage(std::string_view line) {
    InstanceMessage m;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "ACTIVATE") {
        m.kind = InstanceMessage::Activate;
        return m;
    }
    constexpr std::string_view head = "HANDOVER ";
    if (line.substr(0, head.size()) != head) return m;
    std::string raw;
    for (size_t i = head.size(); i < line.size(); ++i) {
        if (line[i] == '%') {
            // An escape needs two characters after '%': a trailing "%4" or a non-hex digit makes
            // the whole message Invalid.
            if (i + 2 >= line.size()) return m;
            int a = HexVal(line[i + 1]), b = HexVal(line[i + 2]);
            if (a < 0 || b < 0) return m;
            raw += static_cast<char>(a * 16 + b);
            i += 2;
        } else {
            raw += line[i];
        }
    }
    if (raw.empty()) return m;
    m.kind = InstanceMessage::HandOver;
    m.file = FromUtf8(raw);
    return m;
}

// An unchanged song closes without asking. Cancel, or a Yes whose save fails, leaves proceed
// false; No closes unsaved.
CloseOutcome DecideClose(bool changed, const std::function<SaveAnswer()>& ask,
                         const std::function<bool()>& save) {
    CloseOutcome r;
    if (changed) {
        r.asked = true;
        switch (ask()) {
            case SaveAnswer::Cancel: return r;
            case SaveAnswer::Yes:
                if (!save()) {
                    r.saveFailed = true;
                    return r;
                }
                r.saved = true;
                break;
            case SaveAnswer::No: break;
        }
    }
    r.proceed = true;
    return r;
}

}  // namespace fonel
