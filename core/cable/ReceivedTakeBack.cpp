#include "cable/ReceivedTakeBack.h"

#include "platform/IniFile.h"

namespace fonel {

void ReceivedTakeBack::Before(const std::u16string& name) {
    Kept k{name, std::nullopt, {}, {}, {}};
    const std::u16string listed = store_.ListedName(name);
    if (!listed.empty()) {
        SongRow row = store_.ReadRow(name);
        row.Name = listed;
        k.oldIcon = IniFile::ReadValue(store_.SongPath(name), kSongSection, u"Icon");
        k.oldMusic = store_.LoadMusic(name);
        k.oldFile = store_.SongPath(name);
        k.old = std::move(row);
    }
    next_ = std::move(k);
}

void ReceivedTakeBack::Stored() {
    if (next_) stored_.push_back(std::move(*next_));
    next_.reset();
}

std::vector<std::u16string> ReceivedTakeBack::TakeBack(const std::array<bool, 39>& families,
                                                       const FamilyTextMaker& maker) {
    std::vector<std::u16string> left;
    moved_.clear();
    for (auto k = stored_.rbegin(); k != stored_.rend(); ++k) {
        bool back = false;
        if (!k->old) {
            back = store_.DeleteSong(k->name);
        } else {
            // Written under the name it was listed by, in that spelling again;
            // one an earlier version listed in a spelling its file could not
            // hold ("あ〜" reading あ～) comes back in its file's form.
            const SongRow& old = *k->old;
            const SongNameAnswer as = store_.NameIn(old.Name);
            const std::u16string name = as.Fits() ? as.name : old.Name;
            back = store_.SaveSong(name, k->oldIcon, old.Header, k->oldMusic, families, maker).songWritten;
            if (back) store_.Respell(name);
            // Not written back, the song is the one the read stored.
            moved_.emplace_back(k->oldFile, store_.SongPath(back ? name : k->name));
        }
        if (!back) left.insert(left.begin(), k->name);
    }
    stored_.clear();
    return left;
}

std::filesystem::path ReceivedTakeBack::NowAt(const std::filesystem::path& before) const {
    for (const auto& [was, now] : moved_)
        if (!before.empty() && was == before) return now;
    return before;
}

}  // namespace fonel
