#pragma once
// The notes of the staff view and its cursor. The staff view does not own the
// melody: the note text does, and the window rebuilds this collection from it.
#include <string>
#include <vector>

namespace fonel {

struct clsOnpu {
    std::u16string Tone;    // "低ド" .. "高シ" (sharp kept), "" or "0" for a rest
    std::u16string Length;  // length code with its optional ".", or "^" for a tie
    std::u16string Key;     // never set
    bool Selected = false;  // drawn marked; the cursor moves before it on Refresh
};

class MusicModel {
public:
    // Notes before the cursor: 0 = before the first, Count() = after the last.
    int CurPos = 0;

    long Count() const { return static_cast<long>(notes_.size()); }
    // 1-based; throws std::out_of_range outside 1..Count().
    clsOnpu& Item(long index);
    const clsOnpu& Item(long index) const;

    // Appends; no redraw, CurPos unchanged.
    void Add(const std::u16string& Tone, const std::u16string& Length);
    // Inserts at the cursor and moves the cursor after it. The view redraws.
    void Ins(const std::u16string& Tone, const std::u16string& Length);
    // 1-based; an index that does not exist is ignored.
    void Remove(long index);
    void RemoveALL();
    // On the note before the cursor: true strips the dot, false adds one.
    // Throws std::out_of_range unless 1 <= CurPos <= Count().
    void SetTen(bool removeDot);
    void SetRen(const std::u16string& Length);
    // Marks note Index alone; false (nothing done) on an empty staff.
    bool SetSel(long index);
    // The cursor part of a redraw: the cursor moves before the last marked note.
    void Refresh();
    // Clears every mark (a click on the staff does this).
    void ClearSelected();

    const std::vector<clsOnpu>& Notes() const { return notes_; }
    // 0-based index of the last marked note, -1 if none. Kept as the notes
    // change, so a redraw does not walk the melody to find it.
    long LastSelected() const;

    // The first note (0-based) whose slot may show something else since
    // TakeChangedFrom was last called; the notes after it moved or changed
    // too. kUnchanged when nothing changed. The view repaints from there.
    static constexpr long kUnchanged = -1;
    long TakeChangedFrom();

private:
    void Unmark() const { selKnown_ = false; }
    void UnmarkAll();  // every mark off; the marked notes count as changed
    void Changed(long index) {
        if (index < 0) index = 0;
        if (changedFrom_ == kUnchanged || index < changedFrom_) changedFrom_ = index;
    }

    std::vector<clsOnpu> notes_;
    mutable long selected_ = -1;
    mutable bool selKnown_ = true;
    long changedFrom_ = 0;  // a new model shows nothing yet
};

}  // namespace fonel
