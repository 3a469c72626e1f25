#include "cable/ReceivedTakeBack.h"

#include "platform/IniFile.h"

namespace fonel {

void ReceivedTakeBack::Before(const std::u16string& name) {
    Kept k{name, std::nullopt, {}, {}};
    const std::u16string listed = store_.ListedName(name);
    if (!listed.empty()) {
        SongRow row = store_.ReadRow(name);
        row.Name = listed;
        k.oldIcon = IniFile::ReadValue(store_.SongPath(name), kSongSection, u"Icon");
        k.oldMusic = store_.LoadMusic(name);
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
    for (auto k = stored_.rbegin(); k != stored_.rend(); ++k) {
        bool back = false;
        if (!k->old) {
            back = store_.DeleteSong(k->name);
        } else {
            // Written under the name it was listed by, in that spelling again.
            const SongRow& old = *k->old;
            back =
                store_.SaveSong(old.Name, k->oldIcon, old.Header, k->oldMusic, families, maker).songWritten;
            if (back) store_.Respell(old.Name);
        }
        if (!back) left.insert(left.begin(), k->name);
    }
    stored_.clear();
    return left;
}

}  // namespace fonel
