// The staff drawn row by row must equal the whole layout, and the marked note
// the model keeps must equal a walk over the notes, through every kind of edit.
#include <gtest/gtest.h>

#include <functional>

#include "melody/StaffLayout.h"
#include "melody/StaffModel.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {
// Builds n notes that cycle eight tones and, stepping by three, eight lengths, so tone and length
// pairs vary from note to note. For example, note 1 gets 高ミ with lens[3], "H". The set includes an
// empty tone, "0" and a tie. Only index 7 is created marked.
std::vector<clsOnpu> Mixed(int n) {
    const char16_t* tones[] = {u"中ド", u"高ミ", u"低ソ#", u"", u"中ド", u"高フ#", u"中シ", u"0"};
    const char16_t* lens[] = {u"C", u"D.", u"E", u"H", u"^", u"B", u"6", u"J."};
    std::vector<clsOnpu> v;
    for (int i = 0; i < n; ++i) v.push_back(clsOnpu{tones[i % 8], lens[(i * 3) % 8], u"", i == 7});
    return v;
}

// The reference answer for LastSelected: the index of the last marked note, found by scanning
// every note, or -1 when none is marked.
long WalkSelected(const MusicModel& m) {
    long s = -1;
    for (long i = 0; i < m.Count(); ++i)
        if (m.Notes()[static_cast<size_t>(i)].Selected) s = i;
    return s;
}
}  // namespace

TEST(StaffRows, RowsEqualTheWholeLayout) {
    struct Case {
        int notes;
        int cur;
        int width;
    } cases[] = {
        {0, 0, 3000},   {1, 0, 3000},   {5, 5, 3000},  {6, 6, 3000}, {23, 9, 3000},
        {23, 40, 9000}, {50, -1, 9000}, {50, 50, 500}, {7, 3, 1400}, {120, 60, 9000},
    };
    for (const auto& c : cases) {
        auto notes = Mixed(c.notes);
        for (bool marked : {false, true}) {
            if (!marked)
                for (auto& n : notes) n.Selected = false;
            // The mark passed to LayoutStaffRows comes from the same kind of scan: the last marked
            // index, or -1 when no note is marked.
            long sel = -1;
            for (size_t i = 0; i < notes.size(); ++i)
                if (notes[i].Selected) sel = static_cast<long>(i);
            const StaffGeometry g{c.width, 255};
            const StaffDrawing whole = LayoutStaff(notes, c.cur, g);
            const std::string name = std::to_string(c.notes) + " notes, cursor " + std::to_string(c.cur) +
                                     ", width " + std::to_string(c.width) + (marked ? ", marked" : "");
            // Ranges start one row before row 0 and end one past whole.rows, so ranges that lie
            // partly or wholly outside the drawing are tried too. With whole.rows at 1, first runs
            // from -1 to 2, and last runs up to two rows beyond first.
            for (int first = -1; first <= whole.rows + 1; ++first) {
                for (int last = first; last <= first + 2; ++last) {
                    // Whichever rows are drawn, the row count, cursor, cursor box and scroll limit
                    // must equal those of the whole layout.
                    const StaffDrawing part = LayoutStaffRows(notes, c.cur, sel, g, first, last);
                    EXPECT_EQ(part.rows, whole.rows) << name;
                    EXPECT_EQ(part.CurPos, whole.CurPos) << name;
                    EXPECT_EQ(part.curLeft, whole.curLeft) << name;
                    EXPECT_EQ(part.curTop, whole.curTop) << name;
                    EXPECT_EQ(part.scrollMax, whole.scrollMax) << name;
                    // Exactly the items of the whole layout that lie in those rows.
                    std::vector<const StaffItem*> want;
                    // A note's row is its index divided by the slots per row. With five slots,
                    // note 7 is in row 1.
                    const int slots = SlotsPerRow(g);
                    for (const auto& it : whole.items)
                        if (it.index / slots >= first && it.index / slots <= last) want.push_back(&it);
                    ASSERT_EQ(part.items.size(), want.size()) << name << ", rows " << first << ".." << last;
                    for (size_t i = 0; i < want.size(); ++i) {
                        const StaffItem& a = part.items[i];
                        EXPECT_EQ(a.index, want[i]->index) << name;
                        EXPECT_EQ(ToUtf8(a.g.glyph), ToUtf8(want[i]->g.glyph)) << name << " note " << a.index;
                        EXPECT_EQ(a.g.x, want[i]->g.x) << name << " note " << a.index;
                        EXPECT_EQ(a.g.y, want[i]->g.y) << name << " note " << a.index;
                        EXPECT_EQ(a.selected, want[i]->selected) << name << " note " << a.index;
                    }
                }
            }
        }
    }
}

TEST(StaffRows, ModelKeepsTheMarkedNoteThroughEdits) {
    MusicModel m;
    for (int i = 0; i < 6; ++i) m.Add(u"中ド", u"C");
    // After each edit, the mark the model keeps must agree with a fresh walk over the notes.
    auto check = [&](const char* step) { EXPECT_EQ(m.LastSelected(), WalkSelected(m)) << step; };
    check("plain");
    EXPECT_TRUE(m.SetSel(4));
    check("SetSel");
    EXPECT_EQ(m.CurPos, 3);
    m.CurPos = 1;
    m.Ins(u"中レ", u"D");  // before the mark
    check("Ins before");
    m.CurPos = 6;
    m.Ins(u"中レ", u"D");  // after it
    check("Ins after");
    m.Remove(1);
    check("Remove before");
    // A mark set through the reference Item returns must reach the model's kept mark as well as
    // SetSel's does.
    m.Item(2).Selected = true;  // a second mark through the item
    check("Item");
    // Remove takes one more than the index LastSelected reports. The "Remove 7" case reports 6,
    // consistent with this, so this call drops the marked note itself.
    m.Remove(m.LastSelected() + 1);  // the last mark goes, the earlier one stays
    check("Remove marked");
    m.Remove(m.LastSelected() + 1);
    check("Remove last mark");
    m.CurPos = 2;
    m.SetRen(u"E");
    m.SetTen(false);
    check("SetRen/SetTen");
    m.SetSel(1);
    m.ClearSelected();
    check("ClearSelected");
    m.SetSel(2);
    m.RemoveALL();
    check("RemoveALL");
    // With no notes left, SetSel has nothing to mark and must report failure.
    EXPECT_FALSE(m.SetSel(1));
}

// The view repaints from the first note an edit may have moved or changed:
// an edit must never report a later note than the one it touched.
TEST(StaffRows, ModelReportsTheFirstChangedNote) {
    // Each case pairs an edit with the first note index it must report as changed.
    struct Case {
        const char* name;
        std::function<void(MusicModel&)> edit;
        long from;
    };
    const Case cases[] = {
        {"Add", [](MusicModel& m) { m.Add(u"中ド", u"C"); }, 10},
        {"Ins at 4",
         [](MusicModel& m) {
             m.CurPos = 4;
             m.Ins(u"中ド", u"C");
         },
         4},
        {"Ins at 0",
         [](MusicModel& m) {
             m.CurPos = 0;
             m.Ins(u"中ド", u"C");
         },
         0},
        {"Remove 7", [](MusicModel& m) { m.Remove(7); }, 6},
        {"Remove outside", [](MusicModel& m) { m.Remove(11); }, MusicModel::kUnchanged},
        {"SetTen",
         [](MusicModel& m) {
             m.CurPos = 3;
             m.SetTen(false);
         },
         2},
        {"SetRen",
         [](MusicModel& m) {
             m.CurPos = 9;
             m.SetRen(u"3");
         },
         8},
        {"Item", [](MusicModel& m) { m.Item(6).Selected = true; }, 5},
        {"SetSel after marks", [](MusicModel& m) { m.SetSel(8); }, 1},  // notes 2 and 5 were marked
        {"ClearSelected", [](MusicModel& m) { m.ClearSelected(); }, 1},
        {"two edits",
         [](MusicModel& m) {
             // Both changes are taken together, so the earlier position is reported: the insert at
             // 3, not the removal.
             m.Remove(9);
             m.CurPos = 3;
             m.Ins(u"中ド", u"C");
         },
         3},
        {"RemoveALL", [](MusicModel& m) { m.RemoveALL(); }, 0},
    };
    for (const Case& c : cases) {
        MusicModel m;
        // Ten notes, so Add places the new note at index 10, the value that case expects.
        for (int i = 0; i < 10; ++i) m.Add(u"中ミ", u"C");
        m.Item(2).Selected = true;
        m.Item(6).Selected = true;
        // Note 6 is marked and then unmarked, leaving marks only on notes 2 and 5 before each
        // edit.
        m.Item(6).Selected = false;
        m.Item(5).Selected = true;
        (void)m.TakeChangedFrom();
        c.edit(m);
        EXPECT_EQ(m.TakeChangedFrom(), c.from) << c.name;
        // Taking the value resets it: a second read with no edit in between gives kUnchanged.
        EXPECT_EQ(m.TakeChangedFrom(), MusicModel::kUnchanged) << c.name << ", taken twice";
    }
}
