#pragma once
// The desktop trash: what the store moves away there can be brought back.
#include <filesystem>

namespace fonel {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the file or folder (a link: the link itself) to the trash.
    virtual bool MoveToTrash(const std::filesystem::path& path) = 0;
};

}  // namespace fonel
