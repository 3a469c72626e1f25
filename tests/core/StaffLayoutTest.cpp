// Staff geometry in twips: glyph choice, print positions, rows, cursor,
// scrolling and the hit test.
#include <gtest/gtest.h>

#include "melody/StaffLayout.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {
std::vector<clsOnpu> Notes(int n) {
    std::vector<clsOnpu> v;
    for (int i = 0; i < n; ++i) v.push_back(clsOnpu{u"中ミ", u"C", u"", false});
    return v;
}
// 3200 wide with a 255 scroll bar: the row limit is 2735, five slots a row.
const StaffGeometry kNarrow{3200, 255};
}  // namespace

TEST(StaffLayout, GlyphsAndOffsets) {
    struct Case {
        const char* tone;
        const char* len;
        const char* glyph;
        int offset;
        int x;
    } cases[] = {
        {"高ド", "D.", "T,", 50, 800},   {"中ラ", "D.", "D.", 0, 800},
        {"高ミ", "A", "A", -240, 800},  // a whole note is never flipped
        {"高ミ", "3", ";", -70, 800},   // tuplet stem down: digit + 8
        {"高ド", "6", ">", 50, 800},     {"中ド", "5", "5", 300, 800},
        {"低フ#", "C", "$C", 540, 640},                                 // sharp: printed at x + 40
        {"高フ#", "C", "%S", -130, 640}, {"中シ", "C", "S", 110, 800},  // 中シ already has its stem down
        {"中ソ#", "E.", "$E.", 60, 640}, {"低ド", "B", "B", 720, 800},
        {"高シ", "E", "U", -310, 800},   {"中ド", "^", "^", 640, 800},  // a tie: 340 below its note's pitch
        {"高ド", "^", "^", 220, 800},    {"", "H", "H", 0, 800},
        {"", "J.", "J.", 0, 800},        {"0", "`", "`", 0, 800},
    };
    for (const auto& c : cases) {
        LayoutPos p;
        const PlacedGlyph g = LayoutOnpu(p, FromUtf8(c.tone), FromUtf8(c.len), kNarrow.RowLimit());
        EXPECT_EQ(ToUtf8(g.glyph), c.glyph) << c.tone << c.len;
        EXPECT_EQ(g.y, kRowBase + c.offset) << c.tone << c.len;
        EXPECT_EQ(g.x, c.x) << c.tone << c.len;
        EXPECT_EQ(p.x, 1020);
    }
}

// A row's closing bar line stands at the drawing's width less 100. A row
// takes a note only while its whole slot stays within the row limit, so the
// last note of a row (a dotted one reaches about 70 past its slot) never
// touches the bar; the next slot starts the next row.
TEST(StaffLayout, LastNoteOfARowStopsShortOfTheClosingBar) {
    struct Case {
        int width, scroll;
        int slots;  // per row
    } cases[] = {
        {3200, 255, 5},  {3164, 255, 4}, {3165, 255, 5},  // 3165: the fifth slot ends on the limit
        {3584, 255, 5},  {3585, 255, 6}, {9000, 255, 18}, {9435, 225, 20},
        {9434, 225, 19}, {1234, 255, 1}, {500, 255, 1},
    };
    for (const Case& c : cases) {
        const StaffGeometry g{c.width, c.scroll};
        const std::string name = std::to_string(c.width) + " wide, bar " + std::to_string(c.scroll);
        EXPECT_EQ(SlotsPerRow(g), c.slots) << name;
        const int bar = c.width - 100;
        LayoutPos p;
        for (int i = 0; i < 3 * c.slots; ++i) {
            const int row = p.row;
            const PlacedGlyph gl = LayoutOnpu(p, u"中ミ", u"D.", g.RowLimit());
            const int slotLeft = gl.x - 200;
            EXPECT_EQ(slotLeft, kFirstSlotX + (i % c.slots) * kSlotWidth) << name << ", note " << i;
            if (i % c.slots > 0) { EXPECT_LE(slotLeft + kSlotWidth, g.RowLimit()) << name << ", note " << i; }
            if (p.row != row && c.slots > 1) {
                EXPECT_LT(slotLeft + kSlotWidth + 100, bar) << name << ": the last note touches the bar";
            }
        }
    }
}

TEST(StaffLayout, RowsAndCursor) {
    EXPECT_EQ(SlotsPerRow(kNarrow), 5);
    EXPECT_EQ(SlotsPerRow(StaffGeometry{500, 255}), 1);

    StaffDrawing d = LayoutStaff(Notes(6), 6, kNarrow);
    ASSERT_EQ(d.items.size(), 6u);
    EXPECT_EQ(d.items[4].g.x, 600 + 4 * 420 + 200);
    EXPECT_EQ(d.items[5].g.x, 800);  // the first note of every row stands at 600
    EXPECT_EQ(d.items[5].g.y, kRowBase + kRowHeight + 180);
    EXPECT_EQ(d.rows, 1);
    EXPECT_EQ(d.curLeft, 600 + 420 + 100);
    EXPECT_EQ(d.curTop, kRowBase + kRowHeight);
    EXPECT_EQ(d.scrollMax, 2 * 1440 + 480);

    // After the last note of a full row the cursor starts the next row.
    d = LayoutStaff(Notes(5), 5, kNarrow);
    EXPECT_EQ(d.rows, 1);
    EXPECT_EQ(d.curLeft, 700);
    EXPECT_EQ(d.curTop, kRowBase + kRowHeight);
    const CursorBox b = CursorAt(5, 5);
    EXPECT_EQ(b.left, 700);
    EXPECT_EQ(b.top, kRowBase + kRowHeight);

    // A marked note takes the cursor.
    auto marked = Notes(5);
    marked[2].Selected = true;
    d = LayoutStaff(marked, 0, kNarrow);
    EXPECT_EQ(d.CurPos, 2);
    EXPECT_EQ(d.curLeft, 600 + 2 * 420 + 100);
    EXPECT_TRUE(d.items[2].selected);
}

TEST(StaffLayout, CursorAndDrawingAgree) {
    for (int n : {0, 1, 4, 5, 9, 10, 11}) {
        for (int cur = 0; cur <= n; ++cur) {
            const StaffDrawing d = LayoutStaff(Notes(n), cur, kNarrow);
            const CursorBox b = CursorAt(cur, SlotsPerRow(kNarrow));
            EXPECT_EQ(d.curLeft, b.left) << n << " " << cur;
            EXPECT_EQ(d.curTop, b.top) << n << " " << cur;
        }
    }
}

TEST(StaffLayout, HitTest) {
    const auto notes = Notes(7);  // rows of five: 0..4, then 5, 6
    struct Case {
        const char* name;
        int px, py, cur;
    } cases[] = {
        {"on slot 0", 800, 900, 0},
        {"on slot 2", 600 + 2 * 420 + 200, 900, 2},
        {"left of the first slot", 300, 900, 0},
        {"on row 1 slot 0", 800, 1440 + 900, 5},
        {"on row 1 slot 1", 1220, 1440 + 900, 6},
        {"beyond the end", 2400, 1440 + 900, 7},  // held at Count
        {"far below", 2400, 9000, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(HitTest(notes, c.px, c.py, kNarrow), c.cur) << c.name;
    // Every slot's centre finds its own note.
    const StaffDrawing d = LayoutStaff(notes, 0, kNarrow);
    for (const auto& it : d.items) {
        const int row = it.g.y / kRowHeight;
        EXPECT_EQ(HitTest(notes, it.g.x + 60, row * kRowHeight + 900, kNarrow), it.index);
    }
    EXPECT_EQ(HitTest({}, 800, 900, kNarrow), 0);
}

TEST(StaffLayout, ScrollToCursor) {
    struct Case {
        int top, height, y, expect;
    } cases[] = {
        {0, 3000, 480, 0},       {0, 3000, 480 + 3 * 1440, 4320},
        {4320, 3000, 480, 480},  // back up, snapping to the top
        {4320, 3000, 1920, 480}, {8640, 3000, 4800, 4320},
        {0, 3000, 1920, 1440},  // the row must show 1200 below its base
    };
    for (const auto& c : cases) EXPECT_EQ(ScrollToCur(c.top, c.height, c.y), c.expect) << c.top << " " << c.y;
}

TEST(StaffLayout, StaffLines) {
    EXPECT_EQ(StaffLineY(0, 1), 620);
    EXPECT_EQ(StaffLineY(0, 5), 1100);
    EXPECT_EQ(StaffLineY(2, 0), 2 * 1440 + 500);
}
