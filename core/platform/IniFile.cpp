#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/Ustr.h"

namespace fonel {
namespace fs = std::filesystem;

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

ReadResult ReadFileChecked(const fs::path& path, std::uintmax_t maxBytes) {
    ReadResult r;
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.error = errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::Unreadable;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = ReadError::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        r.error = ReadError::NotAFile;
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        r.error = ReadError::TooLarge;
    } else {
        Bytes b(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // A file that grows while it is read is cut at the limit.
            if (got == b.size()) {
                if (b.size() >= maxBytes) break;
                b.resize(std::min<std::uintmax_t>(maxBytes, b.size() + 4096));
            }
            ssize_t n = ::read(fd, b.data() + got, b.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.error = ReadError::Unreadable;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        if (r.error == ReadError::None) {
            b.resize(got);
            r.bytes = std::move(b);
        }
    }
    ::close(fd);
    return r;
}

std::optional<Bytes> ReadFileBytes(const fs::path& path, std::uintmax_t maxBytes) {
    return ReadFileChecked(path, maxBytes).bytes;
}

std::u16string ReadErrorText(ReadError e) {
    switch (e) {
        case ReadError::None: return u"";
        case ReadError::Missing: return u"ファイルがありません";
        case ReadError::NotAFile: return u"通常のファイルではありません";
        case ReadError::TooLarge:
            static_assert(kMaxStoreFileBytes == 1u << 20);
            return u"ファイルが大きすぎます（1 MB まで）";
        case ReadError::Unreadable: return u"読み込めません";
    }
    return u"";
}

std::u16string NotReplacedText(ReadError e) {
    return u"読み込めなかったファイルは上書きしません（" + ReadErrorText(e) + u"）";
}

std::u16string SystemErrorText(int error) {
    char buf[256] = {};
    // The GNU strerror_r may return its own text instead of filling buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    const std::u16string system = FromUtf8(text ? text : "");
    std::u16string word;
    switch (error) {
        case ENOSPC: word = u"ディスクに空きがありません"; break;
        case EDQUOT: word = u"ディスクの割り当てを超えました"; break;
        case EACCES:
        case EPERM: word = u"書き込みの権限がありません"; break;
        case EROFS: word = u"読み取り専用の場所です"; break;
        case ENAMETOOLONG: word = u"名前が長すぎます"; break;
        case ENOENT: word = u"フォルダがありません"; break;
        case ENOTDIR: word = u"フォルダではありません"; break;
        case EISDIR: word = u"同じ名前のフォルダがあります"; break;
        default: return system;
    }
    return word + u"（" + system + u"）";
}

bool IsTempFileName(std::string_view name) {
    if (name.find(kTempFileMark) != std::string_view::npos) return true;
    // Older versions wrote "<name>.tmp<digits>".
    size_t p = name.rfind(".tmp");
    if (p == std::string_view::npos || p == 0 || p + 4 == name.size()) return false;
    for (size_t i = p + 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return name.size() - (p + 4) <= 6;
}

int RemoveStaleTempFiles(const fs::path& dir, int depth) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        auto st = it->symlink_status(e2);
        if (e2) continue;
        if (fs::is_directory(st)) {
            if (depth > 0) removed += RemoveStaleTempFiles(it->path(), depth - 1);
        } else if (fs::is_regular_file(st) && IsTempFileName(it->path().filename().string())) {
            if (fs::remove(it->path(), e2)) ++removed;
        }
    }
    return removed;
}

namespace {

bool WriteAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes) {
    int error = 0;
    return WriteFileAtomic(path, bytes, error);
}

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes, int& error) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    error = 0;
    // The target's permissions carry over; a new file gets 0666 less the umask.
    struct stat old {};
    const bool hadTarget = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = path;
        // Six digits at most: kTempSuffixMaxBytes.
        tmp += std::string(kTempFileMark) + std::to_string(rng() % 1000000);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    if (ok && hadTarget) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = errno ? errno : EIO;
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
        if (ec) error = ec.value();
    }
    if (!ok) {
        fs::remove(tmp, ec);
        return false;
    }
    SyncFolder(path.parent_path());
    return true;
}

namespace {

std::u16string StripQuotes(std::u16string v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::u16string TrimAscii(std::u16string_view s) {
    size_t b = 0, e = s.size();
    auto ws = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (b < e && ws(s[b])) ++b;
    while (e > b && ws(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

}  // namespace

void IniFile::Put(std::u16string_view text, std::uint32_t& off, std::uint32_t& len) {
    off = static_cast<std::uint32_t>(pool_.size());
    len = static_cast<std::uint32_t>(text.size());
    pool_.append(text);
}

void IniFile::LoadFromBytes(const Bytes& bytes) {
    sections_.clear();
    sections_.push_back(Section{});
    data_ = bytes;
    pool_.clear();
    loadError_ = ReadError::None;
    bool utf8 = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    size_t pos = utf8 ? 3 : 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        const auto off = static_cast<std::uint32_t>(pos);
        const auto len = static_cast<std::uint32_t>(end - pos);
        const std::uint8_t* raw = bytes.data() + pos;
        if (end < bytes.size() && bytes[end] == '\r') ++end;
        if (end < bytes.size() && bytes[end] == '\n') ++end;
        pos = end;

        std::u16string text = utf8 ? FromUtf8(std::string_view(reinterpret_cast<const char*>(raw), len))
                                   : Cp932Decode(raw, len);
        // A malformed UTF-8 sequence may decode to a line end; written back,
        // it would split the line and make a key of its second half.
        if (utf8)
            std::replace_if(
                text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u'\uFFFD');
        std::u16string t = TrimAscii(text);
        if (!t.empty() && t.front() == u'[') {
            size_t close = t.find(u']');
            Section s;
            s.name = TrimAscii(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            s.hasHeader = true;
            s.headerKept = !utf8;
            s.headerOff = off;
            s.headerLen = len;
            sections_.push_back(std::move(s));
            continue;
        }
        Line line;
        line.rawOff = off;
        line.rawLen = len;
        line.dirty = utf8;
        size_t eq = t.find(u'=');
        if (eq != std::u16string::npos && !t.empty() && t.front() != u';') {
            line.isKey = true;
            Put(TrimAscii(t.substr(0, eq)), line.keyOff, line.keyLen);
            Put(TrimAscii(t.substr(eq + 1)), line.valOff, line.valLen);
        } else if (utf8) {
            Put(text, line.valOff, line.valLen);  // comment or blank line, re-encoded as is
        }
        sections_.back().lines.push_back(std::move(line));
    }
    if (!utf8) return;
    data_.clear();  // every line is rebuilt
}

bool IniFile::Load() {
    ReadResult r = ReadFileChecked(path_);
    LoadFromBytes(r.bytes ? *r.bytes : Bytes{});
    loadError_ = r.error;
    return r.bytes.has_value();
}

Bytes IniFile::ToBytes() const {
    Bytes out;
    out.reserve(data_.size() + 64);
    auto append = [&out](const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        out.push_back('\r');
        out.push_back('\n');
    };
    auto appendRaw = [&](std::uint32_t off, std::uint32_t len) {
        out.insert(out.end(), data_.begin() + off, data_.begin() + off + len);
        out.push_back('\r');
        out.push_back('\n');
    };
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            if (s.headerKept)
                appendRaw(s.headerOff, s.headerLen);
            else
                append(Cp932Encode(u"[" + s.name + u"]"));
        }
        for (const Line& l : s.lines) {
            if (!l.dirty)
                appendRaw(l.rawOff, l.rawLen);
            else if (l.isKey)
                append(Cp932Encode(std::u16string(KeyOf(l)) + u"=" + std::u16string(ValueOf(l))));
            else
                append(Cp932Encode(ValueOf(l)));
        }
    }
    return out;
}

bool IniFile::Save() const {
    // A file that is there but could not be read is never replaced by what
    // little this object holds.
    if (loadError_ != ReadError::None && loadError_ != ReadError::Missing) {
        saveRefused_ = true;
        return false;
    }
    return SaveAs(path_);
}

bool IniFile::SaveAs(const fs::path& path) const {
    saveRefused_ = false;
    return WriteFileAtomic(path, ToBytes(), saveErrno_);
}

std::u16string IniFile::SaveErrorText() const {
    if (saveRefused_) return NotReplacedText(loadError_);
    return saveErrno_ ? SystemErrorText(saveErrno_) : std::u16string();
}

IniFile::Section* IniFile::FindSection(std::u16string_view name) {
    for (size_t i = 1; i < sections_.size(); ++i)
        if (EqualsNoCase(sections_[i].name, name)) return &sections_[i];
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::u16string_view name) const {
    return const_cast<IniFile*>(this)->FindSection(name);
}

std::u16string IniFile::Get(std::u16string_view section, std::u16string_view key,
                            std::u16string_view def) const {
    const Section* s = FindSection(section);
    if (s) {
        for (const Line& l : s->lines) {
            if (l.isKey && EqualsNoCase(KeyOf(l), key)) {
                std::u16string v = StripQuotes(std::u16string(ValueOf(l)));
                if (v.empty()) break;
                return v;
            }
        }
    }
    return std::u16string(def);
}

bool IniFile::Has(std::u16string_view section, std::u16string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return false;
    for (const Line& l : s->lines)
        if (l.isKey && EqualsNoCase(KeyOf(l), key)) return true;
    return false;
}

void IniFile::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    if (sections_.empty()) sections_.push_back(Section{});
    Section* s = FindSection(section);
    if (!s) {
        Section ns;
        ns.name = std::u16string(section);
        ns.hasHeader = true;
        sections_.push_back(std::move(ns));
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (l.isKey && EqualsNoCase(KeyOf(l), key)) {
            Put(value, l.valOff, l.valLen);
            l.dirty = true;
            return;
        }
    }
    Line l;
    l.isKey = true;
    l.dirty = true;
    Put(key, l.keyOff, l.keyLen);
    Put(value, l.valOff, l.valLen);
    // New keys go after the section's last key, before trailing blank lines.
    auto it = s->lines.end();
    while (it != s->lines.begin()) {
        auto prev = std::prev(it);
        bool blank = !prev->isKey && (prev->dirty ? TrimAscii(ValueOf(*prev)).empty() : prev->rawLen == 0);
        if (!blank) break;
        it = prev;
    }
    s->lines.insert(it, std::move(l));
}

void IniFile::RemoveKey(std::u16string_view section, std::u16string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::erase_if(s->lines, [&](const Line& l) { return l.isKey && EqualsNoCase(KeyOf(l), key); });
}

void IniFile::RemoveSection(std::u16string_view section) {
    for (size_t i = 1; i < sections_.size(); ++i) {
        if (EqualsNoCase(sections_[i].name, section)) {
            sections_.erase(sections_.begin() + static_cast<long>(i));
            return;
        }
    }
}

std::vector<std::u16string> IniFile::Sections() const {
    std::vector<std::u16string> out;
    for (size_t i = 1; i < sections_.size(); ++i) out.push_back(sections_[i].name);
    return out;
}

std::vector<std::u16string> IniFile::Keys(std::u16string_view section) const {
    std::vector<std::u16string> out;
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines)
            if (l.isKey) out.emplace_back(KeyOf(l));
    return out;
}

std::u16string IniFile::ReadValue(const fs::path& path, std::u16string_view section, std::u16string_view key,
                                  std::u16string_view def) {
    IniFile f(path);
    f.Load();
    return f.Get(section, key, def);
}

bool IniFile::WriteValue(const fs::path& path, std::u16string_view section, std::u16string_view key,
                         std::u16string_view value) {
    IniFile f(path);
    f.Load();
    f.Set(section, key, value);
    return f.Save();
}

}  // namespace fonel
