#include "melody/StaffModel.h"

#include <stdexcept>

namespace fonel {

clsOnpu& MusicModel::Item(long index) {
    if (index < 1 || index > Count()) throw std::out_of_range("staff note index");
    return notes_[static_cast<size_t>(index - 1)];
}

const clsOnpu& MusicModel::Item(long index) const {
    if (index < 1 || index > Count()) throw std::out_of_range("staff note index");
    return notes_[static_cast<size_t>(index - 1)];
}

void MusicModel::Add(const std::u16string& Tone, const std::u16string& Length) {
    notes_.push_back(clsOnpu{Tone, Length, u"", false});
}

void MusicModel::Ins(const std::u16string& Tone, const std::u16string& Length) {
    clsOnpu n{Tone, Length, u"", false};
    if (CurPos <= 0)
        notes_.insert(notes_.begin(), n);
    else if (CurPos <= Count())
        notes_.insert(notes_.begin() + CurPos, n);
    else
        notes_.push_back(n);
    CurPos += 1;
}

void MusicModel::Remove(long index) {
    if (index < 1 || index > Count()) return;
    notes_.erase(notes_.begin() + (index - 1));
}

void MusicModel::RemoveALL() {
    notes_.clear();
    CurPos = 0;
}

void MusicModel::SetTen(bool removeDot) {
    clsOnpu& n = Item(CurPos);
    if (removeDot)
        n.Length = n.Length.substr(0, 1);
    else
        n.Length += u".";
}

void MusicModel::SetRen(const std::u16string& Length) { Item(CurPos).Length = Length; }

bool MusicModel::SetSel(long index) {
    if (notes_.empty()) return false;
    for (auto& n : notes_) n.Selected = false;
    if (index >= 1 && index <= Count()) notes_[static_cast<size_t>(index - 1)].Selected = true;
    Refresh();
    return true;
}

void MusicModel::Refresh() {
    for (size_t i = 0; i < notes_.size(); ++i)
        if (notes_[i].Selected) CurPos = static_cast<int>(i);
}

void MusicModel::ClearSelected() {
    for (auto& n : notes_) n.Selected = false;
}

}  // namespace fonel
