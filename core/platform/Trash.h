#pragma once
// The desktop trash: what the store moves away there can be brought back.
#include <filesystem>

namespace fonel {

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the file or folder (a link: the link itself) to the trash; false
    // when no trash takes it, and then it is where it was.
    virtual bool MoveToTrash(const std::filesystem::path& path) = 0;
};

}  // namespace fonel
