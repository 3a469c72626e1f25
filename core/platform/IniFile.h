#pragma once
// INI files as the program and song servers write them: CP932 text with CRLF.
// Lookups ignore ASCII case, missing and empty values read alike, values are
// trimmed and lose enclosing quotes, and every value is read whole. Lines that
// are not touched are written back byte for byte.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"

namespace fonel {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads the file; a missing or unreadable file gives an empty INI and false.
    bool Load();
    void LoadFromBytes(const Bytes& bytes);
    // Writes through a temporary file renamed over the target.
    bool Save() const;
    bool SaveAs(const std::filesystem::path& path) const;
    Bytes ToBytes() const;

    // Value of key in section, or def when it is missing or empty.
    std::u16string Get(std::u16string_view section, std::u16string_view key,
                       std::u16string_view def = u"") const;
    bool Has(std::u16string_view section, std::u16string_view key) const;
    // Replaces the key in place, or appends it to its section (made when missing).
    void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void RemoveKey(std::u16string_view section, std::u16string_view key);
    void RemoveSection(std::u16string_view section);

    std::vector<std::u16string> Sections() const;
    std::vector<std::u16string> Keys(std::u16string_view section) const;

    const std::filesystem::path& path() const { return path_; }
    void setPath(std::filesystem::path p) { path_ = std::move(p); }

    // One-shot helpers in the manner of the profile API: read or write one key
    // of a file on disk.
    static std::u16string ReadValue(const std::filesystem::path& path, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view def = u"");
    static bool WriteValue(const std::filesystem::path& path, std::u16string_view section,
                           std::u16string_view key, std::u16string_view value);

private:
    struct Line {
        Bytes raw;            // bytes as read (without line end); empty when rebuilt
        bool dirty = false;   // rebuilt from key/value
        bool isKey = false;
        std::u16string key;   // trimmed key as written
        std::u16string value; // trimmed value as written (quotes kept)
    };
    struct Section {
        std::u16string name;
        bool hasHeader = false;
        Bytes headerRaw;
        std::vector<Line> lines;
    };
    Section* FindSection(std::u16string_view name);
    const Section* FindSection(std::u16string_view name) const;

    std::filesystem::path path_;
    std::vector<Section> sections_;  // sections_[0] holds lines before any header
};

// Writes bytes to path through a temporary file in the same folder.
bool WriteFileAtomic(const std::filesystem::path& path, const Bytes& bytes);
std::optional<Bytes> ReadFileBytes(const std::filesystem::path& path);

// ASCII case-insensitive equality, as the profile API compares names.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace fonel
