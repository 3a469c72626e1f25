#pragma once
// A folder that answers as a file system that ignores letter case does (FAT
// through FUSE, CIFS without the server's inode numbers), on any file
// system: while a CaseIgnoringFs lives, a path under its root that names an
// entry in other letters (ASCII) than the entry has reaches that entry, a
// new name that an entry has in other letters is that entry (made
// exclusively it is taken, a folder of it is there), and the folder's
// listing shows each entry once, in the letters it was made or last
// renamed with. A rename onto another entry keeps that entry's letters; a
// rename of an entry onto its own name in other letters gives it those.
// Like such file systems, stat gives each spelling of an entry an inode
// number of its own, so two spellings of one entry never compare equal by
// inode.
//
// It stands in for the C library's path functions of this process (and of
// the children it forks) from a library of its own: a test that links it
// gets the stand-ins, which pass every path outside the root, and every
// path while no CaseIgnoringFs lives, through unchanged. One at a time.
//
// Folds::Wide folds letters beyond ASCII too, as exFAT's up-case table does
// (ａ Ａ, δ Δ, é É). failRenamesOnto: every rename onto a name spelled so
// (the last name of the path, as asked) fails with EIO, as a rename may
// fail halfway through an operation. refuseTimes: a time set explicitly on
// a path under the root fails with EPERM, as for files another user owns.
#include <filesystem>
#include <string>

namespace fonel::test {

class CaseIgnoringFs {
public:
    enum class Folds { Ascii, Wide };
    explicit CaseIgnoringFs(const std::filesystem::path& root, Folds folds = Folds::Ascii,
                            std::string failRenamesOnto = {}, bool refuseTimes = false);
    ~CaseIgnoringFs();
    CaseIgnoringFs(const CaseIgnoringFs&) = delete;
    CaseIgnoringFs& operator=(const CaseIgnoringFs&) = delete;
};

}  // namespace fonel::test
