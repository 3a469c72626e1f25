#pragma once
// A temporary store inside a sandbox folder, made once per fuzz process and
// emptied for every input. Check() fails when anything was written outside
// the store's own folders. The sandbox lies in memory (/dev/shm) where there
// is one: each input writes and syncs real files, which on a disk holds a
// run to a hundred inputs a second.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "FuzzText.h"

namespace fonel::fuzz {

class Sandbox {
public:
    Sandbox() {
        std::string tmpl = (Base() / "fonel-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) Fail("no temporary folder");
        root_ = tmpl;
        std::filesystem::create_directories(Store());
        std::filesystem::create_directories(In());
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path Store() const { return root_ / "store"; }
    std::filesystem::path In() const { return root_ / "in"; }

    // Empties the store (log/ and Text/ are made again by the code under test).
    void Reset() {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(Store(), ec))
            std::filesystem::remove_all(e.path(), ec);
        for (auto& e : std::filesystem::directory_iterator(In(), ec))
            std::filesystem::remove_all(e.path(), ec);
    }
    // Everything in the sandbox lies in the store's log/ or Text/, is the
    // list the store keeps of its songs (Fonel.idx), or is one of the given
    // input files.
    void Check(const std::set<std::string>& inputs) const {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(root_).string();
            if (rel == "store" || rel == "in" || rel == "store/Fonel.idx" || inputs.count(rel)) continue;
            if (rel == "store/log" || rel == "store/Text") {
                it.disable_recursion_pending();  // anything may lie in there
                continue;
            }
            std::fprintf(stderr, "written outside the store: %s\n", rel.c_str());
            Fail("write outside the store");
        }
        // Nothing next to the sandbox either.
        const auto parent = root_.parent_path();
        for (const char* name : {"log", "Text", "x.ini", "x.fnl"})
            if (std::filesystem::exists(parent / name, ec)) Fail("write next to the sandbox");
    }

private:
    // $FONEL_FUZZ_TMP, else /dev/shm when it is a folder we may write into,
    // else the temporary folder.
    static std::filesystem::path Base() {
        if (const char* dir = std::getenv("FONEL_FUZZ_TMP"); dir && *dir) return dir;
        struct stat st {};
        if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
            return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }
    std::filesystem::path root_;
};

}  // namespace fonel::fuzz
