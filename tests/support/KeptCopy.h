#pragma once
// A copy of a file that keeps the file's bytes and times, as a file
// manager's copy (a backup beside the original) does.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace fonel::test {

inline bool CopyKeepingTime(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec))
        return false;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
}

}  // namespace fonel::test
