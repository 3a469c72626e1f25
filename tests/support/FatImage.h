#pragma once
// File systems in image files, mounted through FUSE for the tests.
//
// A FAT file system in an image file, made with mkfs.fat and mounted
// through FUSE (fusefat) at a folder of the test's own: a file system that
// ignores letter case and gives each spelling of a name an inode number of
// its own. Where the machine cannot mount one (no fusefat or mkfs.fat, no
// /dev/fuse, no right to mount), root stays empty and why says so.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fonel::test {

class FatImage {
public:
    // Inside dir, which must be empty and outlive this.
    explicit FatImage(const std::filesystem::path& dir) : mnt_(dir / "mnt") {
        const std::filesystem::path image = dir / "fat.img";
        std::error_code ec;
        std::filesystem::create_directories(mnt_, ec);
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse cannot be opened here";
            return;
        }
        // mkfs.fat lies in sbin, which a user's PATH may lack.
        const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        if (Run(path + "command -v mkfs.fat && command -v fusefat") != 0) {
            why = "mkfs.fat (dosfstools) or fusefat is not installed";
            return;
        }
        if (Run(path + "mkfs.fat -C " + Quoted(image) + " 32768") != 0) {
            why = "mkfs.fat could not make an image";
            return;
        }
        if (Run("fusefat -o rw+ " + Quoted(image) + " " + Quoted(mnt_)) != 0) {
            why = "fusefat could not mount the image (no right to mount here?)";
            return;
        }
        root = mnt_;
    }
    ~FatImage() {
        if (root.empty()) return;
        if (Run("fusermount -u " + Quoted(mnt_)) != 0) ::umount2(mnt_.c_str(), MNT_DETACH);
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    std::filesystem::path root;  // the mounted file system; empty when none
    std::string why;

private:
    static std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
    static int Run(const std::string& command) {
        return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    }
    std::filesystem::path mnt_;
};

// An exFAT file system in an image file, made with mkfs.exfat and mounted
// through FUSE (exfat-fuse) at a folder of the test's own: a file system
// that folds letter case beyond ASCII (ａ Ａ, δ Δ, é É, ü Ü) with its
// up-case table, and gives each spelling of a name an inode number of its
// own. Run as root the driver wants a block device, so the image is
// attached to a loop device first. Where the machine cannot mount one,
// root stays empty and why says so.
class ExFatImage {
public:
    // Inside dir, which must be empty and outlive this.
    explicit ExFatImage(const std::filesystem::path& dir) : mnt_(dir / "mnt") {
        const std::filesystem::path image = dir / "exfat.img";
        std::error_code ec;
        std::filesystem::create_directories(mnt_, ec);
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "/dev/fuse cannot be opened here";
            return;
        }
        const std::string path = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        if (Run(path + "command -v mkfs.exfat && command -v mount.exfat-fuse") != 0) {
            why = "mkfs.exfat (exfatprogs) or mount.exfat-fuse (exfat-fuse) is not installed";
            return;
        }
        if (Run("truncate -s 32M " + Quoted(image)) != 0 || Run(path + "mkfs.exfat " + Quoted(image)) != 0) {
            why = "mkfs.exfat could not make an image";
            return;
        }
        std::string device = image.string();
        if (::geteuid() == 0) {
            const std::filesystem::path out = dir / "loop";
            if (Run(path + "losetup -f --show " + Quoted(image) + " > " + Quoted(out)) != 0) {
                why = "no loop device for the image (losetup)";
                return;
            }
            std::ifstream in(out);
            std::getline(in, loop_);
            device = loop_;
        }
        if (Run(path + "mount.exfat-fuse " + Quoted(device) + " " + Quoted(mnt_)) != 0) {
            why = "exfat-fuse could not mount the image (no right to mount here?)";
            Detach();
            return;
        }
        root = mnt_;
    }
    ~ExFatImage() {
        if (!root.empty() && Run("fusermount -u " + Quoted(mnt_)) != 0 && Run("umount " + Quoted(mnt_)) != 0)
            ::umount2(mnt_.c_str(), MNT_DETACH);
        Detach();
    }
    ExFatImage(const ExFatImage&) = delete;
    ExFatImage& operator=(const ExFatImage&) = delete;

    std::filesystem::path root;  // the mounted file system; empty when none
    std::string why;

private:
    void Detach() {
        if (!loop_.empty()) Run("PATH=\"$PATH:/usr/sbin:/sbin\" losetup -d " + Quoted(loop_));
        loop_.clear();
    }
    static std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
    static int Run(const std::string& command) {
        return std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    }
    std::filesystem::path mnt_;
    std::string loop_;
};

}  // namespace fonel::test
