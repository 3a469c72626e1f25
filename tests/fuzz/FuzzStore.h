#pragma once
// A temporary store inside a sandbox folder, made once per fuzz process and
// emptied for every input. Check() fails when anything was written outside
// the store's own folders.
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "FuzzText.h"

namespace fonel::fuzz {

class Sandbox {
public:
    Sandbox() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fonel-fuzz-XXXXXX").string();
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
    // Everything in the sandbox lies in the store's log/ or Text/, or is one
    // of the given input files.
    void Check(const std::set<std::string>& inputs) const {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(root_).string();
            if (rel == "store" || rel == "in" || inputs.count(rel)) continue;
            if (rel.rfind("store/log", 0) == 0 || rel.rfind("store/Text", 0) == 0) continue;
            std::fprintf(stderr, "written outside the store: %s\n", rel.c_str());
            Fail("write outside the store");
        }
        // Nothing next to the sandbox either.
        const auto parent = root_.parent_path();
        for (const char* name : {"log", "Text", "x.ini", "x.fnl"})
            if (std::filesystem::exists(parent / name, ec)) Fail("write next to the sandbox");
    }

private:
    std::filesystem::path root_;
};

}  // namespace fonel::fuzz
