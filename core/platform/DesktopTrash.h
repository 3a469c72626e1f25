#pragma once
// The desktop trash as the freedesktop.org rules lay it out: the home trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for what lies on its file
// system, the file system's own top-level trash for what lies elsewhere.
// Every trash folder is an absolute path; a folder no trash can take stays
// where it is.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Trash.h"

namespace fonel {

class DesktopTrash : public Trash {
public:
    // homeTrash: the home trash folder (it and its parents are made when
    // missing); empty or relative: no home trash.
    DesktopTrash(std::filesystem::path homeTrash, std::uint32_t uid);
    // The home trash of this process's environment and user.
    static DesktopTrash ForThisUser();

    // $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else
    // $HOME/.local/share/Trash when HOME is one; otherwise empty.
    static std::filesystem::path HomeTrashDir(const char* xdgDataHome, const char* home);
    // The trash of a file system whose top folder is topdir: topdir/.Trash/<uid>
    // when topdir/.Trash is a real folder with the sticky bit, else
    // topdir/.Trash-<uid>; made when missing, used only when it is a real
    // folder of this user. Empty when neither can be used.
    static std::filesystem::path TopDirTrash(const std::filesystem::path& topdir, std::uint32_t uid);
    // The top folder of the file system that holds path (its mount point).
    static std::filesystem::path TopDirOf(const std::filesystem::path& path);
    // "[Trash Info]" with the escaped path and the local deletion time.
    static std::string TrashInfo(std::string_view path, std::time_t when);

    // Moves the file or folder (a link: the link itself) into files/ of its
    // trash, after writing its info/<name>.trashinfo. False, with the path
    // left where it was, when no trash can take it.
    bool MoveToTrash(const std::filesystem::path& path) override;
    // The home trash folder; empty when there is none.
    const std::filesystem::path& HomeTrash() const { return homeTrash_; }
    // Where the last successful move put it (files/<name> of its trash).
    const std::filesystem::path& LastTrashed() const { return last_; }

private:
    bool MoveInto(const std::filesystem::path& trash, const std::filesystem::path& path,
                  std::string_view infoPath);

    std::filesystem::path homeTrash_;
    std::uint32_t uid_;
    std::filesystem::path last_;
};

}  // namespace fonel
