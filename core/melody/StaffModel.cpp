/*
 * Keeps the staff notes in a vector behind 1-based indices, together with the cursor, a cached
 * index of the last marked note, and the lowest index changed since the view last asked. Each edit
 * reports its first affected index to Changed, which keeps the minimum until TakeChangedFrom reads
 * and resets it. The mark cache is dropped by Unmark and rebuilt lazily by LastSelected, or
 * shifted in place on insert and remove.
 */
#include "melody/StaffModel.h"

#include <stdexcept>
#include <utility>

namespace fonel {

clsOnpu& MusicModel::Item(long index) {
    if (index < 1 || index > Count()) throw std::out_of_range("staff note index");
    Unmark();  // the caller may mark or unmark it
    // The slot counts as changed, because the caller may also edit Tone or Length.
    Changed(index - 1);
    return notes_[static_cast<size_t>(index - 1)];
}

const clsOnpu& MusicModel::Item(long index) const {
    if (index < 1 || index > Count()) throw std::out_of_range("staff note index");
    return notes_[static_cast<size_t>(index - 1)];
}

void MusicModel::Add(const std::u16string& Tone, const std::u16string& Length) {
    Changed(Count());
    notes_.push_back(clsOnpu{Tone, Length, u"", false});
}

void MusicModel::Ins(const std::u16string& Tone, const std::u16string& Length) {
    clsOnpu n{Tone, Length, u"", false};
    long at = Count();
    // The cursor is clamped to 0..Count. With CurPos 3 and 5 notes, the new note becomes index 3
    // and CurPos becomes 4.
    if (CurPos <= 0)
        at = 0;
    else if (CurPos <= Count())
        at = CurPos;
    notes_.insert(notes_.begin() + at, n);
    Changed(at);
    // A marked note at or after the insert point moves one place on.
    if (selKnown_ && selected_ >= at) ++selected_;
    CurPos += 1;
}

void MusicModel::Remove(long index) {
    if (index < 1 || index > Count()) return;
    notes_.erase(notes_.begin() + (index - 1));
    Changed(index - 1);
    if (!selKnown_) return;
    if (selected_ == index - 1)
        Unmark();  // an earlier note may be marked too
    else if (selected_ > index - 1)
        --selected_;
}

void MusicModel::RemoveALL() {
    notes_.clear();
    Changed(0);
    CurPos = 0;
    selected_ = -1;
    selKnown_ = true;
}

void MusicModel::SetTen(bool removeDot) {
    // The const Item skips the non-const overload, which would drop the mark cache even though
    // only Length changes.
    clsOnpu& n = const_cast<clsOnpu&>(std::as_const(*this).Item(CurPos));
    Changed(CurPos - 1);
    // True keeps only the code, so "C." becomes "C".
    if (removeDot)
        n.Length = n.Length.substr(0, 1);
    else
        n.Length += u".";
}

void MusicModel::SetRen(const std::u16string& Length) {
    const_cast<clsOnpu&>(std::as_const(*this).Item(CurPos)).Length = Length;
    Changed(CurPos - 1);
}

bool MusicModel::SetSel(long index) {
    if (notes_.empty()) return false;
    if (index >= 1 && index <= Count()) Changed(index - 1);
    UnmarkAll();
    selected_ = -1;
    selKnown_ = true;
    if (index >= 1 && index <= Count()) {
        notes_[static_cast<size_t>(index - 1)].Selected = true;
        selected_ = index - 1;
    }
    Refresh();
    return true;
}

void MusicModel::Refresh() {
    const long s = LastSelected();
    if (s >= 0) CurPos = static_cast<int>(s);
}

void MusicModel::ClearSelected() {
    // There is nothing to do when the cache already knows that no note is marked.
    if (selKnown_ && selected_ < 0) return;
    UnmarkAll();
    selected_ = -1;
    selKnown_ = true;
}

void MusicModel::UnmarkAll() {
    for (size_t i = 0; i < notes_.size(); ++i) {
        if (!notes_[i].Selected) continue;
        notes_[i].Selected = false;
        Changed(static_cast<long>(i));
    }
}

long MusicModel::TakeChangedFrom() {
    const long c = changedFrom_;
    changedFrom_ = kUnchanged;
    return c;
}

long MusicModel::LastSelected() const {
    if (!selKnown_) {
        // The cache is rebuilt inside a const method through the mutable members, and the last
        // marked note in order wins.
        selected_ = -1;
        for (size_t i = 0; i < notes_.size(); ++i)
            if (notes_[i].Selected) selected_ = static_cast<long>(i);
        selKnown_ = true;
    }
    return selected_;
}

}  // namespace fonel
