/*
 * Turns the staff notes into twip print positions for the note font. LayoutOnpu is the one step
 * every walk uses: it takes ChooseGlyph's glyph and height, places the glyph in the slot at a
 * LayoutPos, and moves that position on, wrapping rows at the limit. LayoutStaffRows and CursorAt
 * rely on every row holding SlotsPerRow slots, which lets them compute a slot straight from an
 * index.
 */
#include "melody/StaffLayout.h"

#include <algorithm>

#include "melody/NoteReader.h"

namespace fonel {

int PitchOffset(std::u16string_view Tone) {
    if (Tone.size() != 2 && Tone.size() != 3) return 0;
    // Tone is an octave mark, a name and an optional '#'. Smaller offsets print higher: 中ソ gives
    // 300 - 4 x 60 = 60, 低ド gives 720 and 高シ gives -480.
    const int o = OctaveIndex(Tone.substr(0, 1));
    if (o < 0) return 0;
    const int n = NoteNameIndex(Tone.substr(1, 1));
    if (n < 0) return 0;
    if (Tone.size() == 3 && (Tone[2] != u'#' || n == 2 || n == 6)) return 0;
    // 中ド stands at 300; one step is 60, one octave 420.
    return 300 - n * 60 + (1 - o) * 420;
}

OnpuGlyph ChooseGlyph(std::u16string_view Tone, std::u16string_view Length) {
    OnpuGlyph r;
    const bool high = !Tone.empty() && Tone[0] == u'高';
    // Stems point down from 中シ upward, except on a whole note ("A").
    r.stemDown = (Tone == u"中シ" || high) && Length != u"A";
    if (Length == u"^") {
        r.glyph = u"^";
    } else if (!Length.empty() && Length >= u"0" && Length <= u"9" && r.stemDown) {
        r.glyph = std::u16string(1, static_cast<char16_t>(Length[0] + 8));
    } else if (!Length.empty() && r.stemDown) {
        r.glyph = std::u16string(1, static_cast<char16_t>(Length[0] + 16));
        if (Length.size() >= 2 && Length[1] == u'.') r.glyph += u',';
    } else {
        r.glyph = std::u16string(Length);
    }
    r.offset = PitchOffset(Tone);
    if (Tone.size() == 3 && Tone[2] == u'#') r.glyph = std::u16string(1, high ? u'%' : u'$') + r.glyph;
    if (Length == u"^")
        r.offset += kTieDrop;
    else if (r.stemDown)
        r.offset += kStemDownDrop;
    return r;
}

PlacedGlyph LayoutOnpu(LayoutPos& p, std::u16string_view Tone, std::u16string_view Length, int rowLimit) {
    const OnpuGlyph og = ChooseGlyph(Tone, Length);
    if (p.x == 0) p.x = kFirstSlotX;
    PlacedGlyph g;
    g.glyph = og.glyph;
    const bool sharp = !og.glyph.empty() && (og.glyph[0] == u'$' || og.glyph[0] == u'%');
    // A glyph that starts with a sharp sign is printed further left, so the sign stands before the
    // head.
    g.x = p.x + (sharp ? 40 : 200);
    g.y = kRowBase + p.row * kRowHeight + og.offset;
    p.x += kSlotWidth;
    // The next slot goes on this row only if it ends within the limit: a
    // slot passing it would put its note on the row's closing bar line.
    if (p.x + kSlotWidth > rowLimit) {
        ++p.row;
        p.x = 0;
    }
    p.y = kRowBase + p.row * kRowHeight;
    return g;
}

int SlotsPerRow(const StaffGeometry& g) {
    LayoutPos p;
    int slots = 0;
    // Empty notes are laid out until one wraps, and the do loop counts at least one slot. With the
    // default geometry the limit is 8535; after the 18th slot x is 8160, and the next slot would
    // end at 8580, past the limit, so the result is 18.
    do {
        LayoutOnpu(p, u"", u"", g.RowLimit());
        ++slots;
    } while (p.y == kRowBase);
    return slots;
}

StaffDrawing LayoutStaff(const std::vector<clsOnpu>& notes, int CurPos, const StaffGeometry& g) {
    StaffDrawing d;
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].Selected) CurPos = static_cast<int>(i);
    d.CurPos = CurPos;
    d.items.reserve(notes.size());
    const int limit = g.RowLimit();
    LayoutPos p;
    auto placeCursor = [&] {
        d.curLeft = (p.x == 0 ? kFirstSlotX : p.x) + 100;
        d.curTop = p.y;
    };
    for (size_t i = 0; i < notes.size(); ++i) {
        // The cursor is taken before the step, so it sits 100 into the slot of note CurPos, even
        // when that slot opens a new row.
        if (static_cast<int>(i) == CurPos) placeCursor();
        StaffItem it;
        it.g = LayoutOnpu(p, notes[i].Tone, notes[i].Length, limit);
        it.index = static_cast<int>(i);
        it.selected = notes[i].Selected;
        d.items.push_back(std::move(it));
    }
    if (CurPos >= static_cast<int>(notes.size())) placeCursor();
    // p.row is the row the next slot would use, so a full last row adds one.
    d.rows = p.row;
    d.scrollMax = (p.row + 1) * kRowHeight + kRowBase;
    return d;
}

StaffDrawing LayoutStaffRows(const std::vector<clsOnpu>& notes, int CurPos, long selected,
                             const StaffGeometry& g, int firstRow, int lastRow) {
    StaffDrawing d;
    const int count = static_cast<int>(notes.size());
    const int slots = SlotsPerRow(g);
    if (selected >= 0) CurPos = static_cast<int>(selected);
    d.CurPos = CurPos;
    // The whole layout places the cursor before note CurPos, or after the last
    // note; a negative CurPos never meets a note and leaves the box at 0.
    if (CurPos >= 0) {
        const CursorBox b = CursorAt(std::min(CurPos, count), slots);
        d.curLeft = b.left;
        d.curTop = b.top;
    }
    // count / slots equals the row the whole layout ends on, because each full row wraps.
    d.rows = count / slots;
    d.scrollMax = (d.rows + 1) * kRowHeight + kRowBase;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, d.rows);
    if (firstRow > lastRow) return d;
    const int limit = g.RowLimit();
    const int from = firstRow * slots;
    const int to = std::min(count, (lastRow + 1) * slots);
    d.items.reserve(static_cast<size_t>(std::max(0, to - from)));
    LayoutPos p;
    p.row = firstRow;
    p.y = kRowBase + p.row * kRowHeight;
    for (int i = from; i < to; ++i) {
        const clsOnpu& n = notes[static_cast<size_t>(i)];
        StaffItem it;
        it.g = LayoutOnpu(p, n.Tone, n.Length, limit);
        it.index = i;
        it.selected = n.Selected;
        d.items.push_back(std::move(it));
    }
    return d;
}

CursorBox CursorAt(int CurPos, int slotsPerRow) {
    if (slotsPerRow < 1) slotsPerRow = 1;
    if (CurPos < 0) CurPos = 0;
    CursorBox b;
    // With 18 slots, CurPos 20 gives left 2 x 420 + 700 = 1540 and top 480 + 1440 = 1920.
    b.left = (CurPos % slotsPerRow) * kSlotWidth + kFirstSlotX + 100;
    b.top = kRowBase + (CurPos / slotsPerRow) * kRowHeight;
    return b;
}

int ScrollToCur(int scaleTop, int scaleHeight, int y) {
    // Going down, the view scrolls by rows until its bottom lies 1200 below y: from top 3360 with
    // height 4000, y 7000 needs a bottom of 8200, so the top becomes 4800. Going up, it snaps to
    // kScrollTop once within a row of it.
    if (y >= scaleTop) {
        while (scaleTop + scaleHeight < y + 1200) scaleTop += kRowHeight;
    } else {
        while (scaleTop - kRowHeight > kScrollTop && y < scaleTop) scaleTop -= kRowHeight;
        if (scaleTop - kRowHeight <= kScrollTop) scaleTop = kScrollTop;
    }
    return scaleTop;
}

int HitTest(const std::vector<clsOnpu>& notes, int px, int py, const StaffGeometry& g) {
    LayoutPos p;
    p.y = 0;
    int cur = 0;
    const int limit = g.RowLimit();
    for (const auto& n : notes) {
        if (p.y - kRowBase + kRowHeight < py)
            ++cur;  // the note's row lies above the press
        else if (p.x < px && p.y < py)
            ++cur;  // an earlier or the same slot in the pressed row
        LayoutOnpu(p, n.Tone, n.Length, limit);
    }
    const int count = static_cast<int>(notes.size());
    // For three notes on row 0, a press at (1100, 700) counts the slots starting at 0 and 1020, so
    // cur is 2 and drops to 1. The cursor then goes before the second note, whose slot 1020..1440
    // holds the press.
    if (p.y < py && p.x < px)
        cur = count;  // beyond the end: after the last note
    else if (cur >= 1)
        --cur;
    return std::min(cur, count);
}

int StaffLineY(int row, int i) { return row * kRowHeight + 500 + i * 120; }

}  // namespace fonel
