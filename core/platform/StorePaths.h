#pragma once
// The store root holds Fonel.ini, log/ and Text/. $FONEL_HOME wins, then
// $XDG_DATA_HOME/fonel, then ~/.local/share/fonel.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace fonel {

std::filesystem::path StoreRoot();
std::filesystem::path IniPathIn(const std::filesystem::path& root);  // root/Fonel.ini
// An existing entry of dir whose name matches ignoring ASCII case, else dir/name.
// A store may spell "log" as "Log".
std::filesystem::path FindNoCase(const std::filesystem::path& dir, std::string_view name);
std::filesystem::path LogDirIn(const std::filesystem::path& root);
// Why dir, when something is at its name, is no folder to use: ENOTDIR for
// a file, the system's errno for a link that leads nowhere. 0 for a folder
// (or a link to one) and for nothing at all (it is made when needed).
int UnusableFolder(const std::filesystem::path& dir);
std::filesystem::path TextDirIn(const std::filesystem::path& root);

// A second copy's song file put into the song folder for the running copy:
// copied from source under a temporary name of its own (two copies handing
// over at once never share one), then given target's name unless a file is
// there (one handed over a moment ago, not yet taken). The song's name
// comes from the file name less its extension, so a taken name is tried in
// the other letter cases of the extension. Returns where the file now lies;
// empty when it could not be copied (error: the errno) or every spelling is
// taken (error EEXIST).
std::filesystem::path HandOverCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                                   int& error);

// One running copy per store: an exclusive lock on "Fonel.lock" in the store
// root, held while the object lives (and dropped by the system when the
// process ends, however it ends).
class StoreLock {
public:
    // Null when another process holds the lock (error 0) or the store cannot
    // be written (error: the errno of making the lock file or of a probe file
    // beside it).
    static std::unique_ptr<StoreLock> TryAcquire(const std::filesystem::path& root, int* error = nullptr);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    explicit StoreLock(int fd) : fd_(fd) {}
    int fd_;
};

// A folder only uid can enter: dir itself when it is a real folder owned by
// uid that nobody else may write to or list, else base/fonel-<uid>, made with
// mode 0700 when missing and checked the same way. Empty when neither holds
// (another user made the folder first, or it is a link).
std::filesystem::path PrivateFolder(const std::filesystem::path& dir, const std::filesystem::path& base,
                                    std::uint32_t uid);
// True for a real folder (no link) owned by uid with no access for others.
bool IsPrivateFolder(const std::filesystem::path& dir, std::uint32_t uid);

}  // namespace fonel
