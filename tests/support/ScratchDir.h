#pragma once
// A folder of a test's own under the system's temporary folder, removed
// with all it holds when the test ends (made writable first: a test may
// have taken its write permission away).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fonel::test {

struct ScratchDir {
    explicit ScratchDir(const std::string& prefix = "fonel-test-",
                        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string tmpl = (base / (prefix + "XXXXXX")).string();
        if (mkdtemp(tmpl.data()) != nullptr) root = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path root;
};

}  // namespace fonel::test
