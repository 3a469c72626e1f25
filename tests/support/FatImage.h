#pragma once
// File systems in image files, mounted through FUSE for the tests.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fonel::test {

// What the images share: the mount folder, the checks before an image is
// made, and the commands run quietly. Tools in sbin are found also where a
// user's PATH lacks it.
class FuseImage {
public:
    FuseImage(const FuseImage&) = delete;
    FuseImage& operator=(const FuseImage&) = delete;

    std::filesystem::path root;  // the mounted file system; empty when none
    std::string why;

protected:
    explicit FuseImage(const std::filesystem::path& dir) : mnt_(dir / "mnt") {
        std::error_code ec;
        std::filesystem::create_directories(mnt_, ec);
    }
    ~FuseImage() = default;
    // FUSE can be opened and check (a shell test that the tools are
    // there) passes; else why says which packages are missing.
    bool Usable(const std::string& check, const std::string& packages) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse cannot be opened here";
            return false;
        }
        if (Run(check) != 0) {
            why = packages + " is not installed";
            return false;
        }
        return true;
    }
    static std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
    static int Run(const std::string& command) {
        return std::system(("(PATH=\"$PATH:/usr/sbin:/sbin\"; " + command + ") >/dev/null 2>&1").c_str());
    }
    void Unmount() const {
        if (!root.empty() && Run("fusermount -u " + Quoted(mnt_)) != 0 && Run("umount " + Quoted(mnt_)) != 0)
            ::umount2(mnt_.c_str(), MNT_DETACH);
    }
    std::filesystem::path mnt_;
};

// A FAT file system in an image file, made with mkfs.fat and mounted
// through FUSE (fusefat) at a folder of the test's own: a file system that
// ignores letter case and gives each spelling of a name an inode number of
// its own. Where the machine cannot mount one (no fusefat or mkfs.fat, no
// /dev/fuse, no right to mount), root stays empty and why says so.
class FatImage : public FuseImage {
public:
    // Inside dir, which must be empty and outlive this.
    explicit FatImage(const std::filesystem::path& dir) : FuseImage(dir) {
        const std::filesystem::path image = dir / "fat.img";
        if (!Usable("command -v mkfs.fat && command -v fusefat", "mkfs.fat (dosfstools) or fusefat")) return;
        if (Run("mkfs.fat -C " + Quoted(image) + " 32768") != 0) {
            why = "mkfs.fat could not make an image";
            return;
        }
        if (Run("fusefat -o rw+ " + Quoted(image) + " " + Quoted(mnt_)) != 0) {
            why = "fusefat could not mount the image (no right to mount here?)";
            return;
        }
        root = mnt_;
    }
    ~FatImage() { Unmount(); }
};

// An exFAT file system in an image file, made with mkfs.exfat and mounted
// through FUSE (exfat-fuse) at a folder of the test's own: a file system
// that folds letter case beyond ASCII (ａ Ａ, δ Δ, é É, ü Ü) with its
// up-case table, and gives each spelling of a name an inode number of its
// own. Run as root the driver wants a block device, so the image is
// attached to a loop device first. Where the machine cannot mount one,
// root stays empty and why says so.
class ExFatImage : public FuseImage {
public:
    // Inside dir, which must be empty and outlive this; megabytes: the
    // image's size (a sparse file).
    explicit ExFatImage(const std::filesystem::path& dir, int megabytes = 32) : FuseImage(dir) {
        const std::filesystem::path image = dir / "exfat.img";
        if (!Usable("command -v mkfs.exfat && command -v mount.exfat-fuse",
                    "mkfs.exfat (exfatprogs) or mount.exfat-fuse (exfat-fuse)"))
            return;
        if (Run("truncate -s " + std::to_string(megabytes) + "M " + Quoted(image)) != 0 ||
            Run("mkfs.exfat " + Quoted(image)) != 0) {
            why = "mkfs.exfat could not make an image";
            return;
        }
        std::string device = image.string();
        if (::geteuid() == 0) {
            const std::filesystem::path out = dir / "loop";
            if (Run("losetup -f --show " + Quoted(image) + " > " + Quoted(out)) != 0) {
                why = "no loop device for the image (losetup)";
                return;
            }
            std::ifstream in(out);
            std::getline(in, loop_);
            device = loop_;
        }
        if (Run("mount.exfat-fuse " + Quoted(device) + " " + Quoted(mnt_)) != 0) {
            why = "exfat-fuse could not mount the image (no right to mount here?)";
            Detach();
            return;
        }
        root = mnt_;
    }
    ~ExFatImage() {
        Unmount();
        Detach();
    }

private:
    void Detach() {
        if (!loop_.empty()) Run("losetup -d " + Quoted(loop_));
        loop_.clear();
    }
    std::string loop_;
};

}  // namespace fonel::test
