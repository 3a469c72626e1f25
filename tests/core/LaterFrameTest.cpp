/*
 * Tests the LaterWriter frame through two small subclasses. Probe writes each event as its own
 * length code, a slash and the previous event's code, so the cells show how Run splits, ties and
 * limits the notes. Helpers exposes the protected step, press and code helpers to direct calls.
 * Each result is compared as the comma list that CellsOf makes from the five-character cells.
 */
#include <gtest/gtest.h>

#include "KeyTextTestUtil.h"
#include "keyentry/LaterFrame.h"

namespace fonel {
namespace {

using test::Cells;
using test::CellsOf;

// A probe family: every event writes its code (& dot) and the previous event's
// code; the fitting splits "A" into "B" and a later "G" and tests the preset.
class Probe : public LaterWriter {
public:
    // Text, limit and limit mode go straight to LaterWriter; the probe adds only the counter
    // below.
    Probe(std::u16string_view t, int limit, LimitTest test) : LaterWriter(t, limit, test) {}
    // Counts calls to BeforeEvents so a test can check how often the frame runs it.
    int before = 0;

private:
    // PresetNextLen runs before ApplyFit so the fit rows see the preset. Row "A" gives 2 events,
    // "B" now and "G" later, and keeps the dot state. Row "F." gives 1 event, no later code, and
    // clears the dot, which is why "F. ^ " yields "F/,F/F".
    void FitLength() override {
        PresetNextLen();
        static constexpr LaterFit rows[] = {{u"A", 2, u'B', u'G', LaterFit::Keep},
                                            {u"F.", 1, 0, LaterFit::kNoLater, LaterFit::Clear}};
        ApplyFit(rows);
    }
    void BeforeEvents() override { ++before; }
    // The first cell has nothing after the slash ("C/"), because no event came before it.
    void WriteEvent() override { AddGlyphs(LenKey() + u"/" + rd.gPrevOnpu.Len); }
};

// One frame scenario: the note text, the limit and its mode, the expected cells, and whether Run
// reports truncation.
struct FrameCase {
    const char* name;
    const char* text;
    int limit;
    LaterWriter::LimitTest test;
    const char* cells;
    bool truncated;
};

// With a limit of 2 and BeforeRead, three plain tokens stop after two cells and are reported as
// truncated. Exactly two tokens fill the limit without truncation. A split "A" as the second token
// still writes both of its cells, giving three cells. AfterRead lets one more token through before
// it stops.
TEST(LaterFrame, LoopFittingTiesAndLimits) {
    using L = LaterWriter::LimitTest;
    const FrameCase cases[] = {
        {"empty", "", 5, L::BeforeRead, "", false},
        {"one note", "C中ド ", 5, L::BeforeRead, "C/", false},
        {"later events take gNextLen", "A中ド ", 5, L::BeforeRead, "B/,G/B", false},
        {"tie adds events of the preset rest", "C中ド ^ ^ ", 5, L::BeforeRead, "C/,H/C,H/H", false},
        {"tied split note", "A中ド ^ ", 9, L::BeforeRead, "B/,G/B,G/G,G/G", false},
        {"tuplet preset J", "3中ド ^ ", 5, L::BeforeRead, "3/,J/3", false},
        {"rest keeps its code on ties", "H ^ ", 5, L::BeforeRead, "H/,H/H", false},
        {"dot cleared, no later code", "F. ^ ", 5, L::BeforeRead, "F/,F/F", false},
        {"limit before read", "D中ド D中レ D中ミ ", 2, L::BeforeRead, "D/,D/D", true},
        {"limit exactly reached at the end", "D中ド D中レ ", 2, L::BeforeRead, "D/,D/D", false},
        {"last token written whole", "D中ド A中レ D中ミ ", 2, L::BeforeRead, "D/,B/D,G/B", true},
        {"limit after read: one more", "D中ド D中レ D中ミ D中フ ", 2, L::AfterRead, "D/,D/D,D/D", true},
        {"no limit", "D中ド D中レ D中ミ ", 0, L::None, "D/,D/D,D/D", false},
    };
    for (const auto& c : cases) {
        Probe p(FromUtf8(c.text), c.limit, c.test);
        KeyTextResult r = p.Run();
        EXPECT_EQ(CellsOf(r.text), c.cells) << c.name;
        EXPECT_EQ(r.truncated, c.truncated) << c.name;
    }
}

TEST(LaterFrame, BeforeEventsOncePerTokenAndEventCounter) {
    // For "A中ド ^ C中レ " the split, tied A gives four cells (B, G, G, G, as in "tied split note")
    // and C gives one, so there are five cells in all, while BeforeEvents runs twice.
    Probe p(u"A中ド ^ C中レ ", 0, LaterWriter::LimitTest::None);
    p.Run();
    EXPECT_EQ(p.before, 2);
    EXPECT_EQ(p.cellCount, 5);
}

// The shared helpers of the families.
class Helpers : public LaterWriter {
public:
    // Empty text, no limit and empty overrides, because only the helpers are called directly.
    Helpers() : LaterWriter(u"", 0, LimitTest::None) {}
    void FitLength() override {}
    void WriteEvent() override {}
    using LaterWriter::AddPresses;
    using LaterWriter::AddStep;
    using LaterWriter::DigitKey;
    using LaterWriter::NoteCodeOf;
};

TEST(LaterFrame, StepAndPressCells) {
    Helpers h;
    // Five steps give four cells. A count of 0 adds nothing, a magnitude of 1 adds a bare key, and
    // larger magnitudes add "×" with a fullwidth count. A negative count uses the second key.
    h.AddStep(u"↑", u"↓", 0);
    h.AddStep(u"↑", u"↓", 1);
    h.AddStep(u"↑", u"↓", 3);
    h.AddStep(u"▲", u"▼", -1);
    h.AddStep(u"▲", u"▼", -13);
    h.AddPresses(u"０", 0);
    EXPECT_EQ(CellsOf(h.gKeyText), "↑,↑×３,▼,▼×１３");
    // Compares the raw text as well, so the U+3000 padding of each cell is checked too.
    EXPECT_EQ(h.gKeyText, Cells("↑,↑×３,▼,▼×１３"));
    h.AddPresses(u"０", -1);  // never a negative count: reported instead
    EXPECT_EQ(CellsOf(h.gKeyText), "↑,↑×３,▼,▼×１３");
    // A negative press count adds no cell, but Finish reports it as a conversion error.
    KeyTextResult r = h.Finish();
    EXPECT_TRUE(r.HasConversionError());

    // DigitKey maps a note name to its digit key; an unknown name gives an empty key.
    EXPECT_EQ(Helpers::DigitKey(u"ド"), u"１");
    EXPECT_EQ(Helpers::DigitKey(u"シ"), u"７");
    EXPECT_EQ(Helpers::DigitKey(u"x"), u"");
    // NoteCodeOf maps a rest code to the note code of the same length ('H' to 'C'). With false as
    // the second argument the code is returned unchanged.
    EXPECT_EQ(Helpers::NoteCodeOf(u'H'), u'C');
    EXPECT_EQ(Helpers::NoteCodeOf(u'\\'), u'2');
    EXPECT_EQ(Helpers::NoteCodeOf(u'`'), u'6');
    EXPECT_EQ(Helpers::NoteCodeOf(u'`', false), u'`');
}

}  // namespace
}  // namespace fonel
