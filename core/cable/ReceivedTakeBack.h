#pragma once
// The songs of one read go into the song store together or not at all. The
// song each one replaces is kept before it is stored, so that when a later
// one cannot be stored, those stored before it are taken back: a new song
// is deleted, and a song it replaced is written back as it was.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "songstore/SongStore.h"

namespace fonel {

class ReceivedTakeBack {
public:
    explicit ReceivedTakeBack(const SongStore& store) : store_(store) {}

    // Before the song name is stored: the song of that name as it stands.
    void Before(const std::u16string& name);
    // The song named in the last Before has been stored.
    void Stored();
    // Takes back every song stored, the last first; families and maker make
    // the key texts of a song written back. Returns the names of those that
    // could not be taken back.
    std::vector<std::u16string> TakeBack(const std::array<bool, 39>& families, const FamilyTextMaker& maker);
    // After TakeBack: the file a song the read replaced lies in now, given
    // the one it lay in before the read (written back, maybe in its file's
    // form, or left as the read stored it); any other file as it is.
    std::filesystem::path NowAt(const std::filesystem::path& before) const;

private:
    struct Kept {
        std::u16string name;
        std::optional<SongRow> old;  // the song it replaced: its row, icon and melody
        std::u16string oldIcon, oldMusic;
        std::filesystem::path oldFile;  // and the file that song lay in
    };
    const SongStore& store_;
    std::optional<Kept> next_;
    std::vector<Kept> stored_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_;  // before, now
};

}  // namespace fonel
