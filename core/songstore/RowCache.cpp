/*
 * Writes and reads the scan cache as little-endian bytes. The layout is a head (magic, version,
 * row count, listing time), then one record per row, then an eight-byte checksum over everything
 * before it. Each record holds the file name with its length, five stamp values, the icon, a
 * one-byte name-reading flag, and seven UTF-16 fields, each preceded by its unit count.
 * RowCacheWriter appends records and patches the count in Finish. RowCache either owns the bytes
 * (Parse) or maps the file (Open); Index validates the whole layout once and keeps only offsets,
 * so File and Header later read without checks.
 */
#include "songstore/RowCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace fonel {

namespace {

constexpr char kMagic[8] = {'F', 'O', 'N', 'E', 'L', 'I', 'D', 'X'};
// 2: the time the listing began, after the count. 3: values keep the bytes
// CP932 leaves undefined (a row of version 2 holds U+FFFD in their place).
// 4: after the icon, one byte: 1 when the song's name is the file name's
// CP932 reading (a version 3 row lists such a song by its UTF-8 reading).
constexpr std::uint32_t kVersion = 4;
// 8 + 4 + 4 + 8 = 24 bytes; the count sits at offset 12 and the listing time at offset 16.
constexpr std::size_t kHead = sizeof kMagic + 4 + 4 + 8;  // magic, version, count, listed at
// file-name length, stamp, icon, name reading, seven field lengths
constexpr std::size_t kMinRecord = 4 + 5 * 8 + 4 + 1 + 7 * 4;
// Index rejects a record whose name length is 0 or above this limit, before it trusts the length.
constexpr std::uint32_t kMaxName = 4096;

// A check of the whole file against damage (not against forgery), eight
// bytes at a step: the file of a large store is a few megabytes.
std::uint64_t Checksum(const std::uint8_t* p, std::size_t n) {
    // Mixing the length into the seed means two inputs that differ only by trailing zero bytes
    // still give different checks.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // The last n % 8 bytes, if any, are folded in one at a time.
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

// Little-endian, low byte first: Put(out, 0x0102, 2) appends 02 then 01; bits above `bytes` are
// dropped.
void Put(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The inverse of Put: bytes 02 01 read with bytes = 2 give 0x0102.
std::uint64_t Get(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

// This fixed order of the seven fields is the on-disk order for both Add and Header, so reordering
// it changes the format.
const std::u16string* Fields(const SongHeader& h, int i) {
    const std::u16string* f[] = {&h.Kashu, &h.From, &h.Date, &h.Jan, &h.Body, &h.Tenpo, &h.Neiro};
    return f[i];
}
// The writable overload reuses the const table; the const_cast is sound because h itself is not
// const.
std::u16string* Fields(SongHeader& h, int i) {
    return const_cast<std::u16string*>(Fields(std::as_const(h), i));
}

}  // namespace

std::filesystem::path RowCachePath(const std::filesystem::path& root) { return root / "Fonel.idx"; }

std::uint64_t RowCacheCheck(const std::uint8_t* p, std::size_t n) { return Checksum(p, n); }

bool StampSettled(const FileStamp& file, std::int64_t listedAtNs) {
    constexpr std::int64_t kSecond = 1000000000;
    const bool wholeSeconds = file.mtimeNs % kSecond == 0 || file.ctimeNs % kSecond == 0;
    const std::int64_t tick = wholeSeconds ? 2 * kSecond : kSecond / 10;
    return file.ctimeNs <= listedAtNs - tick;
}

// Starts the buffer with the head; the count stays zero until Finish patches it.
RowCacheWriter::RowCacheWriter(std::int64_t listedAtNs) : out_(kMagic, kMagic + sizeof kMagic) {
    Put(out_, kVersion, 4);
    Put(out_, 0, 4);  // the count, filled in at the end
    Put(out_, static_cast<std::uint64_t>(listedAtNs), 8);
}

void RowCacheWriter::Add(std::string_view file, const FileStamp& stamp, int icon, const SongHeader& header,
                         bool cp932Name) {
    Put(out_, file.size(), 4);
    out_.insert(out_.end(), file.begin(), file.end());
    for (std::uint64_t v : {stamp.dev, stamp.ino, stamp.size, static_cast<std::uint64_t>(stamp.mtimeNs),
                            static_cast<std::uint64_t>(stamp.ctimeNs)})
        Put(out_, v, 8);
    // Stored as an unsigned 32-bit value and read back as int32 by Index, so a negative icon
    // round-trips.
    Put(out_, static_cast<std::uint32_t>(icon), 4);
    Put(out_, cp932Name ? 1 : 0, 1);
    for (int i = 0; i < 7; ++i) {
        const std::u16string& f = *Fields(header, i);
        // The length is in UTF-16 units, not bytes; each unit follows as two little-endian bytes.
        Put(out_, f.size(), 4);
        for (char16_t c : f) Put(out_, c, 2);
    }
    ++count_;
}

Bytes RowCacheWriter::Finish() {
    // Patches the four count bytes at offset 12, just after the magic and version.
    for (int i = 0; i < 4; ++i) out_[sizeof kMagic + 4 + i] = static_cast<std::uint8_t>(count_ >> (8 * i));
    // The checksum must be taken after the count is patched, because it covers the head too.
    Put(out_, Checksum(out_.data(), out_.size()), 8);
    return std::move(out_);
}

// The source's data_ and mapped_ are cleared so that its destructor does not unmap the region this
// object now uses.
RowCache::RowCache(RowCache&& o) noexcept
    : bytes_(std::move(o.bytes_)),
      data_(o.data_),
      mapped_(o.mapped_),
      listedAt_(o.listedAt_),
      recs_(std::move(o.recs_)),
      byFile_(std::move(o.byFile_)),
      prepared_(o.prepared_) {
    o.data_ = nullptr;
    o.mapped_ = 0;
}

// Only a mapped cache is unmapped; owned bytes are freed with bytes_.
RowCache::~RowCache() {
    if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), mapped_);
}

std::optional<RowCache> RowCache::Parse(Bytes bytes) {
    RowCache c;
    c.bytes_ = std::move(bytes);
    // data_ points into bytes_, so File and Header read the owned copy.
    c.data_ = c.bytes_.data();
    if (!c.Index(c.data_, c.bytes_.size())) return std::nullopt;
    return c;
}

std::optional<RowCache> RowCache::Open(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link. O_NONBLOCK keeps the open of a FIFO from waiting; the
    // S_ISREG check below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    void* m = MAP_FAILED;
    // Only a non-empty regular file of at most 1 GiB is mapped; any other case leaves m as
    // MAP_FAILED.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= (1ll << 30))
        m = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                   0);
    ::close(fd);
    // The mapping stays valid after its descriptor is closed.
    if (m == MAP_FAILED) return std::nullopt;
    RowCache c;
    c.data_ = static_cast<const std::uint8_t*>(m);
    c.mapped_ = static_cast<std::size_t>(st.st_size);
    // On failure c is destroyed here, and its destructor unmaps the file.
    if (!c.Index(c.data_, c.mapped_)) return std::nullopt;
    return c;
}

bool RowCache::Index(const std::uint8_t* p, std::size_t n) {
    // At least a 24-byte head plus the 8-byte checksum, so 32 bytes.
    if (n < kHead + 8) return false;
    const std::size_t body = n - 8;
    // The checksum is tested over all bytes but the last eight, before any field is believed.
    if (Get(p + body, 8) != Checksum(p, body) || std::memcmp(p, kMagic, sizeof kMagic) != 0 ||
        Get(p + sizeof kMagic, 4) != kVersion)
        return false;
    const std::uint64_t count = Get(p + sizeof kMagic + 4, 4);
    listedAt_ = static_cast<std::int64_t>(Get(p + sizeof kMagic + 8, 8));
    // Each record needs at least kMinRecord bytes, so a count the body cannot hold is rejected
    // before resize allocates for it.
    if (count > (body - kHead) / kMinRecord) return false;
    recs_.resize(static_cast<std::size_t>(count));
    std::size_t at = kHead;
    auto left = [&] { return body - at; };
    for (Rec& r : recs_) {
        if (left() < kMinRecord) return false;
        const std::uint64_t len = Get(p + at, 4);
        at += 4;
        // The four length bytes are already consumed, hence kMinRecord - 4 for the rest of the
        // record.
        if (len == 0 || len > kMaxName || left() < len + kMinRecord - 4) return false;
        r.fileAt = static_cast<std::uint32_t>(at);
        r.fileLen = static_cast<std::uint32_t>(len);
        at += len;
        r.stamp = {Get(p + at, 8), Get(p + at + 8, 8), Get(p + at + 16, 8),
                   static_cast<std::int64_t>(Get(p + at + 24, 8)),
                   static_cast<std::int64_t>(Get(p + at + 32, 8))};
        r.icon = static_cast<std::int32_t>(static_cast<std::uint32_t>(Get(p + at + 40, 4)));
        // The flag byte must be exactly 0 or 1.
        if (p[at + 44] > 1) return false;
        r.cp932Name = p[at + 44] == 1;
        // 45 = five 8-byte stamp values + 4-byte icon + 1 flag byte.
        at += 45;
        r.fieldsAt = static_cast<std::uint32_t>(at);
        for (int i = 0; i < 7; ++i) {
            if (left() < 4) return false;
            const std::uint64_t units = Get(p + at, 4);
            at += 4;
            // Dividing left() instead of multiplying units by 2 keeps a huge count from
            // overflowing.
            if (left() / 2 < units) return false;
            at += static_cast<std::size_t>(units) * 2;
        }
    }
    // Bytes left over after the last record make the cache invalid.
    return at == body;
}

std::string_view RowCache::File(std::size_t i) const {
    return {reinterpret_cast<const char*>(data_) + recs_[i].fileAt, recs_[i].fileLen};
}

// Re-reads each field's unit count from fieldsAt; Index has already proved that these lengths stay
// inside the body.
SongHeader RowCache::Header(std::size_t i) const {
    SongHeader h;
    const std::uint8_t* p = data_ + recs_[i].fieldsAt;
    for (int f = 0; f < 7; ++f) {
        const std::size_t units = static_cast<std::size_t>(Get(p, 4));
        p += 4;
        std::u16string& s = *Fields(h, f);
        s.resize(units);
        for (std::size_t k = 0; k < units; ++k, p += 2) s[k] = static_cast<char16_t>(p[0] | (p[1] << 8));
    }
    return h;
}

// With duplicate file names, emplace keeps the first, so Find returns the lowest index for that
// name.
void RowCache::PrepareFind() const {
    if (prepared_) return;
    prepared_ = true;
    byFile_.reserve(recs_.size());
    for (std::size_t i = 0; i < recs_.size(); ++i) byFile_.emplace(File(i), i);
}

std::optional<std::size_t> RowCache::Find(std::string_view file, std::size_t guess) const {
    // The common case costs one comparison: an unchanged folder lists file i at row i, and the map
    // is then never built.
    if (guess < recs_.size() && File(guess) == file) return guess;
    PrepareFind();
    auto it = byFile_.find(file);
    if (it == byFile_.end()) return std::nullopt;
    return it->second;
}

Bytes EncodeRowCache(const std::vector<CachedRow>& rows, std::int64_t listedAtNs) {
    RowCacheWriter w(listedAtNs);
    for (const CachedRow& r : rows) w.Add(r.file, r.stamp, r.icon, r.header, r.cp932Name);
    return w.Finish();
}

// Parse takes its own copy of bytes; every row is decoded into a CachedRow.
std::optional<std::vector<CachedRow>> DecodeRowCache(const Bytes& bytes, std::int64_t* listedAtNs) {
    auto c = RowCache::Parse(bytes);
    if (!c) return std::nullopt;
    if (listedAtNs) *listedAtNs = c->ListedAt();
    std::vector<CachedRow> rows;
    for (std::size_t i = 0; i < c->size(); ++i)
        rows.push_back({std::string(c->File(i)), c->Stamp(i), c->Icon(i), c->Header(i), c->Cp932Name(i)});
    return rows;
}

}  // namespace fonel
