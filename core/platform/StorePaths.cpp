#include "platform/StorePaths.h"

#include <cstdlib>
#include <system_error>

namespace fonel {
namespace fs = std::filesystem;

fs::path StoreRoot() {
    if (const char* h = std::getenv("FONEL_HOME"); h && *h) return fs::path(h);
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "fonel";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "fonel";
}

fs::path IniPathIn(const fs::path& root) { return FindNoCase(root, "Fonel.ini"); }

static bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

fs::path FindNoCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::path exact = dir / fs::path(std::string(name));
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (SameNoCase(n, name)) return it->path();
    }
    return exact;
}

fs::path LogDirIn(const fs::path& root) { return FindNoCase(root, "log"); }
fs::path TextDirIn(const fs::path& root) { return FindNoCase(root, "Text"); }

}  // namespace fonel
