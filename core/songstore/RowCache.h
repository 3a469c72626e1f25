#pragma once
// What a scan of the song folder learnt, kept beside the store ("Fonel.idx")
// so that the next start reads only the song files that changed: for each
// file its identity (device, inode, size, times) and the row it gave. The
// folder is always listed and every file's identity checked against it, so
// a file added, removed or changed by anyone is read again; the cache only
// spares reading files that are as they were. Any doubt about the cache
// (damaged, another version) makes it unusable, and every file is read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Cp932.h"
#include "songstore/SongFile.h"

namespace fonel {

// A file as the system describes it; equal stamps mean an unchanged file.
struct FileStamp {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CachedRow {
    std::string file;  // the file name in "log", as listed
    FileStamp stamp;
    int icon = 1;
    SongHeader header;
    // The song's name is the file name's CP932 reading (Cp932NameOf), which
    // only the file's Name value tells.
    bool cp932Name = false;
};

// The cache file of a store root.
std::filesystem::path RowCachePath(const std::filesystem::path& root);

// Whether a row kept for a file whose stamp is unchanged still stands for
// it: only when the file's last change lies a whole tick of its own file
// system's clock before the listing began (listedAtNs, the time of the
// system's clock). A file changed within that tick may have changed again
// after it was read, with the same stamp. The tick is judged from the file's
// own times: whole seconds (and FAT's two-second times) have no fraction,
// and then two seconds are allowed; finer times get a tenth of a second.
bool StampSettled(const FileStamp& file, std::int64_t listedAtNs);

// Builds the bytes of a cache, one row after another.
class RowCacheWriter {
public:
    // listedAtNs: when the listing these rows come from began.
    explicit RowCacheWriter(std::int64_t listedAtNs);
    void Add(std::string_view file, const FileStamp& stamp, int icon, const SongHeader& header,
             bool cp932Name = false);
    Bytes Finish();

private:
    Bytes out_;
    std::uint32_t count_ = 0;
};

// A cache read back. The rows' texts are decoded when asked for, so a scan
// makes each text once, where the list keeps it.
class RowCache {
public:
    // Nothing when the bytes are not a whole cache of this version.
    static std::optional<RowCache> Parse(Bytes bytes);
    // The cache file, mapped rather than read: a large store's cache is a
    // few megabytes, and copying them costs more than mapping them. The
    // file is only ever replaced (renamed over), never changed in place.
    static std::optional<RowCache> Open(const std::filesystem::path& path);
    RowCache(RowCache&& o) noexcept;
    RowCache& operator=(RowCache&&) = delete;
    RowCache(const RowCache&) = delete;
    ~RowCache();

    std::size_t size() const { return recs_.size(); }
    std::int64_t ListedAt() const { return listedAt_; }
    // Row i stands for a file of this stamp (StampSettled).
    bool Holds(std::size_t i, const FileStamp& now) const {
        return recs_[i].stamp == now && StampSettled(now, listedAt_);
    }
    std::string_view File(std::size_t i) const;
    const FileStamp& Stamp(std::size_t i) const { return recs_[i].stamp; }
    int Icon(std::size_t i) const { return recs_[i].icon; }
    bool Cp932Name(std::size_t i) const { return recs_[i].cp932Name; }
    SongHeader Header(std::size_t i) const;
    // The row of a file: the one at guess when it is that file (a folder
    // lists in the same order while it is unchanged), else found by name.
    std::optional<std::size_t> Find(std::string_view file, std::size_t guess) const;

private:
    struct Rec {
        std::uint32_t fileAt = 0, fileLen = 0, fieldsAt = 0;
        FileStamp stamp;
        int icon = 1;
        bool cp932Name = false;
    };
    RowCache() = default;
    bool Index(const std::uint8_t* p, std::size_t n);
    void PrepareFind() const;             // the rows by file name, made at the first look-up by name
    Bytes bytes_;                         // the bytes when given
    const std::uint8_t* data_ = nullptr;  // the bytes read: given or mapped
    std::size_t mapped_ = 0;              // the length mapped, when mapped
    std::int64_t listedAt_ = 0;
    std::vector<Rec> recs_;
    mutable std::unordered_map<std::string_view, std::size_t> byFile_;
    mutable bool prepared_ = false;
};

// The check a cache ends with (eight bytes, least significant first), made
// over the bytes before it: it tells a damaged cache, not a forged one.
std::uint64_t RowCacheCheck(const std::uint8_t* p, std::size_t n);

Bytes EncodeRowCache(const std::vector<CachedRow>& rows, std::int64_t listedAtNs = 0);
// Nothing when the bytes are not a whole cache of this version; listedAtNs
// gets the time the cache's listing began.
std::optional<std::vector<CachedRow>> DecodeRowCache(const Bytes& bytes, std::int64_t* listedAtNs = nullptr);

}  // namespace fonel
