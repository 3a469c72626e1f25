#include "platform/IniFile.h"

#include <fstream>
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

std::optional<Bytes> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return b;
}

bool WriteFileAtomic(const fs::path& path, const Bytes& bytes) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(rng() % 1000000);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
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

void IniFile::LoadFromBytes(const Bytes& bytes) {
    sections_.clear();
    sections_.push_back(Section{});
    bool utf8 = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    size_t pos = utf8 ? 3 : 0;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        Bytes raw(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(end));
        if (end < bytes.size() && bytes[end] == '\r') ++end;
        if (end < bytes.size() && bytes[end] == '\n') ++end;
        pos = end;

        std::u16string text = utf8 ? FromUtf8(std::string(raw.begin(), raw.end()))
                                   : Cp932Decode(raw);
        std::u16string t = TrimAscii(text);
        if (!t.empty() && t.front() == u'[') {
            size_t close = t.find(u']');
            Section s;
            s.name = TrimAscii(t.substr(1, close == std::u16string::npos ? std::u16string::npos
                                                                           : close - 1));
            s.hasHeader = true;
            s.headerRaw = std::move(raw);
            if (utf8) s.headerRaw.clear();
            sections_.push_back(std::move(s));
            continue;
        }
        Line line;
        line.raw = std::move(raw);
        line.dirty = utf8;
        size_t eq = t.find(u'=');
        if (eq != std::u16string::npos && !t.empty() && t.front() != u';') {
            line.isKey = true;
            line.key = TrimAscii(t.substr(0, eq));
            line.value = TrimAscii(t.substr(eq + 1));
        } else if (utf8) {
            line.value = text;  // comment or blank line, re-encoded as is
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

bool IniFile::Load() {
    auto b = ReadFileBytes(path_);
    if (!b) {
        LoadFromBytes({});
        return false;
    }
    LoadFromBytes(*b);
    return true;
}

Bytes IniFile::ToBytes() const {
    Bytes out;
    auto append = [&out](const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        out.push_back('\r');
        out.push_back('\n');
    };
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            if (!s.headerRaw.empty())
                append(s.headerRaw);
            else
                append(Cp932Encode(u"[" + s.name + u"]"));
        }
        for (const Line& l : s.lines) {
            if (!l.dirty)
                append(l.raw);
            else if (l.isKey)
                append(Cp932Encode(l.key + u"=" + l.value));
            else
                append(Cp932Encode(l.value));
        }
    }
    return out;
}

bool IniFile::Save() const { return SaveAs(path_); }

bool IniFile::SaveAs(const fs::path& path) const { return WriteFileAtomic(path, ToBytes()); }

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
            if (l.isKey && EqualsNoCase(l.key, key)) {
                std::u16string v = StripQuotes(l.value);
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
        if (l.isKey && EqualsNoCase(l.key, key)) return true;
    return false;
}

void IniFile::Set(std::u16string_view section, std::u16string_view key,
                  std::u16string_view value) {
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
        if (l.isKey && EqualsNoCase(l.key, key)) {
            l.value = std::u16string(value);
            l.dirty = true;
            return;
        }
    }
    Line l;
    l.isKey = true;
    l.dirty = true;
    l.key = std::u16string(key);
    l.value = std::u16string(value);
    // New keys go after the section's last key, before trailing blank lines.
    auto it = s->lines.end();
    while (it != s->lines.begin()) {
        auto prev = std::prev(it);
        bool blank = !prev->isKey && (prev->dirty ? TrimAscii(prev->value).empty()
                                                  : prev->raw.empty());
        if (!blank) break;
        it = prev;
    }
    s->lines.insert(it, std::move(l));
}

void IniFile::RemoveKey(std::u16string_view section, std::u16string_view key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::erase_if(s->lines, [&](const Line& l) { return l.isKey && EqualsNoCase(l.key, key); });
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
            if (l.isKey) out.push_back(l.key);
    return out;
}

std::u16string IniFile::ReadValue(const fs::path& path, std::u16string_view section,
                                  std::u16string_view key, std::u16string_view def) {
    IniFile f(path);
    f.Load();
    return f.Get(section, key, def);
}

bool IniFile::WriteValue(const fs::path& path, std::u16string_view section,
                         std::u16string_view key, std::u16string_view value) {
    IniFile f(path);
    f.Load();
    f.Set(section, key, value);
    return f.Save();
}

}  // namespace fonel
