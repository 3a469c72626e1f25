// Whole-token editing: text, caret and the staff cursor after every edit.
#include <gtest/gtest.h>

#include "melody/NoteEditor.h"
#include "melody/NoteReader.h"
#include "platform/Ustr.h"

using namespace fonel;

namespace {

// UTF-8 literal to the editor's UTF-16 text.
std::u16string U(const char* s) { return FromUtf8(s); }

// A staff model and an editor that edits it. Every test goes through Start so that text, staff and
// caret begin in step.
class EditFixture {
public:
    MusicModel staff;
    // Declared after staff, so staff is constructed first and exists when the editor binds to it.
    NoteEditor ed{staff};

    // Text, staff rebuilt from it, caret after token `tokensBefore` (-1 = end).
    void Start(const char* text, int tokensBefore = -1, int view = 0) {
        ed.text = U(text);
        ed.viewIndex = view;
        // The rebuild resets the caret to 0 (see StaffRebuildFromText), so the caret is set only
        // after it.
        ed.RefreshMusic();
        if (tokensBefore < 0)
            ed.SelStart = static_cast<int>(ed.text.size());
        else
            ed.FindOnpuPos(tokensBefore);
        // Makes the staff cursor count the tokens before the caret, the same rule ExpectInStep
        // checks.
        staff.CurPos = ed.GetCurOnpuNo();
    }

    // The staff must be what a rebuild from the text gives, and its cursor
    // must count the tokens before the caret.
    void ExpectInStep(const std::string& what) {
        // The name of the step appears in every failure below.
        SCOPED_TRACE(what);
        EXPECT_EQ(staff.CurPos, ed.GetCurOnpuNo()) << "staff cursor and caret differ";
        MusicModel fresh;
        NoteEditor again(fresh);
        again.text = ed.text;
        again.RefreshMusic();
        // ASSERT leaves ExpectInStep only. It stops the note loop from reading items that one of
        // the two staffs does not have.
        ASSERT_EQ(fresh.Count(), staff.Count());
        for (long i = 1; i <= staff.Count(); ++i) {
            // A tie keeps the pitch it was drawn with when the note before it goes.
            if (staff.Item(i).Length != u"^") {
                EXPECT_EQ(ToUtf8(staff.Item(i).Tone), ToUtf8(fresh.Item(i).Tone)) << "note " << i;
            }
            EXPECT_EQ(ToUtf8(staff.Item(i).Length), ToUtf8(fresh.Item(i).Length)) << "note " << i;
        }
        // A caret at 0 needs no check. Anywhere else it must follow a blank, so it stands on a
        // token boundary.
        if (ed.SelStart > 0 && ed.SelStart <= static_cast<int>(ed.text.size())) {
            EXPECT_EQ(ed.text[static_cast<size_t>(ed.SelStart - 1)], u' ') << "caret inside a token";
        }
    }
};

// One value per editor action that TableOfEdits can run.
enum class Op { Ins, Ten, Ren3, Ren6, Slur, Back, Fore };

// One edit: the starting text, the caret as a token count, the view index, the action, the
// arguments for Ins, and the expected text, caret, message and refusal.
struct Case {
    const char* name;
    const char* text;
    int tokensBefore;  // caret, -1 = end
    int view;
    Op op;
    const char* token;  // for Ins
    const char* tone;
    const char* length;
    const char* expectText;
    // Each character counts as one unit, so "C中ド " is 4 units long.
    int expectCaret;            // in UTF-16 units
    const char16_t* expectMsg;  // nullptr = no refusal
    // True when the edit is refused (r.refused), with or without a message.
    bool beep;
};

// "insert at end" traces as "C中ド " (4 units) plus "E高ソ# " (5 units), so the caret ends at 9. Views
// 0 and 1 give refusal messages. View 7 lets the dot after a triplet pass. View 9 refuses the
// half-note triplet without a message.
const Case kCases[] = {
    {"insert at 0", "C中ド ", 0, 0, Op::Ins, "D中レ", "中レ", "D", "D中レ C中ド ", 4, nullptr, false},
    {"insert at end", "C中ド ", -1, 0, Op::Ins, "E高ソ#", "高ソ#", "E", "C中ド E高ソ# ", 9, nullptr, false},
    {"insert between", "C中ド D中レ ", 1, 0, Op::Ins, "H", "", "H", "C中ド H D中レ ", 6, nullptr, false},
    {"dot on", "E中ド ", -1, 0, Op::Ten, "", "", "", "E.中ド ", 5, nullptr, false},
    {"dot off", "E.中ド ", -1, 0, Op::Ten, "", "", "", "E中ド ", 4, nullptr, false},
    {"dot on rest", "C中ド I ", -1, 0, Op::Ten, "", "", "", "C中ド I. ", 7, nullptr, false},
    {"dot on tuplet rest", "] ", -1, 0, Op::Ten, "", "", "", "]. ", 3, nullptr, false},
    {"dot mid text", "C中ド D中レ ", 1, 0, Op::Ten, "", "", "", "C.中ド D中レ ", 5, nullptr, false},
    {"dot after tie: nothing", "C中ド ^ ", -1, 0, Op::Ten, "", "", "", "C中ド ^ ", 6, nullptr, false},
    {"dot at 0: nothing", "C中ド ", 0, 0, Op::Ten, "", "", "", "C中ド ", 0, nullptr, false},
    {"dot after triplet", "3中ソ ", -1, 0, Op::Ten, "", "", "", "3中ソ ", 4, kMsgTenAfterRen, true},
    {"dot after triplet, staff view", "3中ソ ", -1, 1, Op::Ten, "", "", "", "3中ソ ", 4, kMsgTenAfterRen,
     true},
    {"dot after triplet, family view", "3中ソ ", -1, 7, Op::Ten, "", "", "", "3中ソ ", 4, nullptr, false},
    {"triplet on quarter", "C中ド ", -1, 0, Op::Ren3, "", "", "", "2中ド ", 4, nullptr, false},
    {"sextuplet on quarter triplet", "2中ド ", -1, 0, Op::Ren6, "", "", "", "5中ド ", 4, nullptr, false},
    {"sextuplet again", "5中ド ", -1, 0, Op::Ren6, "", "", "", "C中ド ", 4, nullptr, false},
    {"triplet on quarter sextuplet", "5中ド ", -1, 0, Op::Ren3, "", "", "", "2中ド ", 4, nullptr, false},
    {"triplet again", "2中ド ", -1, 0, Op::Ren3, "", "", "", "C中ド ", 4, nullptr, false},
    {"triplet on eighth", "D中ミ ", -1, 0, Op::Ren3, "", "", "", "3中ミ ", 4, nullptr, false},
    {"sextuplet on eighth triplet", "3中ミ ", -1, 0, Op::Ren6, "", "", "", "6中ミ ", 4, nullptr, false},
    {"sextuplet on eighth sextuplet", "6中ミ ", -1, 0, Op::Ren6, "", "", "", "D中ミ ", 4, nullptr, false},
    {"triplet on eighth sextuplet", "6中ミ ", -1, 0, Op::Ren3, "", "", "", "3中ミ ", 4, nullptr, false},
    {"triplet mid text", "D中ミ C中ド ", 1, 0, Op::Ren3, "", "", "", "3中ミ C中ド ", 4, nullptr, false},
    {"triplet on half", "B中ド ", -1, 0, Op::Ren3, "", "", "", "B中ド ", 4, kMsgRenNeedsQuarter, true},
    {"triplet on rest", "H ", -1, 0, Op::Ren3, "", "", "", "H ", 2, kMsgRenNeedsQuarter, true},
    {"triplet on tie", "C中ド ^ ", -1, 0, Op::Ren3, "", "", "", "C中ド ^ ", 6, kMsgRenNeedsQuarter, true},
    {"triplet on dotted", "C.中ド ", -1, 0, Op::Ren3, "", "", "", "C.中ド ", 5, kMsgRenAfterTen, true},
    {"triplet on half, family view", "B中ド ", -1, 9, Op::Ren3, "", "", "", "B中ド ", 4, nullptr, true},
    {"tie after note", "D中ド ", -1, 0, Op::Slur, "", "", "", "D中ド ^ ", 6, nullptr, false},
    {"tie after tie", "D中ド ^ ", -1, 0, Op::Slur, "", "", "", "D中ド ^ ^ ", 8, nullptr, false},
    {"tie after sharp", "D中ド# ", -1, 0, Op::Slur, "", "", "", "D中ド# ^ ", 7, nullptr, false},
    {"tie after rest", "F ", -1, 0, Op::Slur, "", "", "", "F ", 2, kMsgSlurAfterRest, true},
    {"tie after dotted rest", "F. ", -1, 0, Op::Slur, "", "", "", "F. ", 3, kMsgSlurAfterRest, true},
    {"tie after sextuplet rest", "` ", -1, 0, Op::Slur, "", "", "", "` ", 2, kMsgSlurAfterRest, true},
    {"tie after triplet", "3中ド ", -1, 0, Op::Slur, "", "", "", "3中ド ", 4, kMsgSlurAfterRen, true},
    {"tie at 0", "C中ド ", 0, 0, Op::Slur, "", "", "", "C中ド ", 0, kMsgSlurAfterRest, true},
    {"backspace removes only the tie", "C中ド ^ ", -1, 0, Op::Back, "", "", "", "C中ド ", 4, nullptr, false},
    {"backspace mid text", "C中ド D中レ# E中ミ ", 2, 0, Op::Back, "", "", "", "C中ド E中ミ ", 4, nullptr,
     false},
    {"backspace at 0: nothing", "C中ド ", 0, 0, Op::Back, "", "", "", "C中ド ", 0, nullptr, false},
    {"delete leaves the tie", "C中ド ^ D中レ ", 0, 0, Op::Fore, "", "", "", "^ D中レ ", 0, nullptr, false},
    {"delete mid text", "C中ド D.中レ# E中ミ ", 1, 0, Op::Fore, "", "", "", "C中ド E中ミ ", 4, nullptr,
     false},
    {"delete at end: nothing", "C中ド ", -1, 0, Op::Fore, "", "", "", "C中ド ", 4, nullptr, false},
};

}  // namespace

// Runs each case on a fresh fixture, so no case depends on the one before it.
TEST(NoteEditing, TableOfEdits) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        f.Start(c.text, c.tokensBefore, c.view);
        EditResult r;
        switch (c.op) {
            case Op::Ins: r = f.ed.InsOnpu(U(c.token), U(c.tone), U(c.length)); break;
            case Op::Ten: r = f.ed.SetTen(); break;
            case Op::Ren3: r = f.ed.SetRen(u"3"); break;
            case Op::Ren6: r = f.ed.SetRen(u"6"); break;
            case Op::Slur: r = f.ed.SetSlur(); break;
            case Op::Back: r = f.ed.DelOnpuBack(); break;
            case Op::Fore: r = f.ed.DelOnpuFore(); break;
        }
        EXPECT_EQ(ToUtf8(f.ed.text), c.expectText);
        EXPECT_EQ(f.ed.SelStart, c.expectCaret);
        EXPECT_EQ(r.refused, c.beep);
        // A case with no message expects an empty message.
        EXPECT_EQ(ToUtf8(r.message), c.expectMsg ? ToUtf8(c.expectMsg) : std::string());
        // A refused edit must leave the text exactly as it started.
        if (r.refused) { EXPECT_EQ(ToUtf8(f.ed.text), c.text) << "a refused edit changed the text"; }
        f.ExpectInStep(c.name);
    }
}

// Caret at the end (8) of "C中ド E中ド ". The dot added to the last token moves the caret to 9, and
// removing it moves the caret back to 8, so the caret stays after the same blank.
TEST(NoteEditing, DotTwiceMovesCaretBack) {
    EditFixture f;
    f.Start("C中ド E中ド ");
    f.ed.SetTen();
    EXPECT_EQ(ToUtf8(f.ed.text), "C中ド E.中ド ");
    EXPECT_EQ(f.ed.SelStart, 9);
    f.ed.SetTen();
    EXPECT_EQ(ToUtf8(f.ed.text), "C中ド E中ド ");
    EXPECT_EQ(f.ed.SelStart, 8);
    f.ExpectInStep("dot twice");
}

// With true passed, neither delete reports a change and the text stays as it was.
TEST(NoteEditing, DeleteWhilePlayingDoesNothing) {
    EditFixture f;
    f.Start("C中ド D中レ ", 1);
    EXPECT_FALSE(f.ed.DelOnpuBack(true).changed);
    EXPECT_FALSE(f.ed.DelOnpuFore(true).changed);
    EXPECT_EQ(ToUtf8(f.ed.text), "C中ド D中レ ");
}

// With the caret inside "D中レ", the new token goes before that token, never into it.
TEST(NoteEditing, InsertNeverSplitsAToken) {
    EditFixture f;
    f.Start("C中ド D中レ ");
    f.ed.SelStart = 6;  // between "D" and "中"
    f.ed.InsOnpu(u"E中ミ", u"中ミ", u"E");
    EXPECT_EQ(ToUtf8(f.ed.text), "C中ド E中ミ D中レ ");
    f.ExpectInStep("mid-token caret");

    // Caret 3 is the end of "C中ド". The insert first closes that token with a blank, then adds "H
    // ".
    f.ed.text = U("C中ド");  // a text that lost its closing blank
    f.ed.RefreshMusic();
    f.ed.SelStart = 3;
    f.ed.InsOnpu(u"H", u"", u"H");
    EXPECT_EQ(ToUtf8(f.ed.text), "C中ド H ");
    f.ExpectInStep("missing closing blank");
}

// "C中ド ^ D中レ " has tokens starting at 0, 4 and 6. CaretEnd counts 3 tokens and moves the staff
// cursor with it. FindOnpuPos(2) lands at 6, and a count larger than the number of tokens leaves
// the caret where it was.
TEST(NoteEditing, Lookups) {
    EditFixture f;
    f.Start("C中ド ^ D中レ ", 0);
    EXPECT_EQ(f.ed.GetCurOnpuNo(), 0);
    f.ed.CaretEnd();
    EXPECT_EQ(f.ed.GetCurOnpuNo(), 3);
    EXPECT_EQ(f.staff.CurPos, 3);
    f.ed.SelStart = 4;
    f.ed.FindOnpuPos(9);  // more than there are: caret stays
    EXPECT_EQ(f.ed.SelStart, 4);
    f.ed.FindOnpuPos(2);
    EXPECT_EQ(f.ed.SelStart, 6);
    f.ed.FindOnpuPos(0);
    EXPECT_EQ(f.ed.SelStart, 0);
}

// Each tie takes the tone of the note before it. The rest has an empty tone, dots stay in the
// length, and the sharp stays in the tone.
TEST(NoteEditing, StaffRebuildFromText) {
    EditFixture f;
    f.Start("C中ド# ^ ^ H. E.高シ ");
    struct N {
        const char* tone;
        const char* len;
    } want[] = {{"中ド#", "C"}, {"中ド", "^"}, {"中ド", "^"}, {"", "H."}, {"高シ", "E."}};
    ASSERT_EQ(f.staff.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ToUtf8(f.staff.Item(i + 1).Tone), want[i].tone) << i;
        EXPECT_EQ(ToUtf8(f.staff.Item(i + 1).Length), want[i].len) << i;
    }
    f.ed.RefreshMusic();
    EXPECT_EQ(f.staff.CurPos, 0);  // the rebuild puts the cursor at the start
    EXPECT_EQ(f.ed.SelStart, 0);
}

// In "C中ド D.中レ# ^ H " the tokens start at 0, 4, 10 and 12, and the text ends at 14. Right and Left
// move one whole token at a time and stop at either end.
TEST(NoteEditing, CaretKeysAndClicks) {
    EditFixture f;
    f.Start("C中ド D.中レ# ^ H ", 0);
    struct Step {
        const char* name;
        int key;
        int caret;
    } steps[] = {{"right", 'R', 4},  {"right", 'R', 10},        {"right", 'R', 12},
                 {"right", 'R', 14}, {"right at end", 'R', 14}, {"left", 'L', 12},
                 {"home", 'H', 0},   {"left at 0", 'L', 0},     {"end", 'E', 14}};
    for (const Step& s : steps) {
        switch (s.key) {
            case 'R': f.ed.CaretRight(); break;
            case 'L': f.ed.CaretLeft(); break;
            case 'H': f.ed.CaretHome(); break;
            case 'E': f.ed.CaretEnd(); break;
        }
        EXPECT_EQ(f.ed.SelStart, s.caret) << s.name;
        f.ExpectInStep(s.name);
    }
    // A press inside the second token snaps to its start.
    f.ed.SelStart = 7;
    // A press at 7, inside "D.中レ#", sets the caret to that token's start (4).
    EXPECT_EQ(f.ed.txt_MouseDown(), 5);
    EXPECT_EQ(f.ed.SelStart, 4);
    f.ExpectInStep("click inside token");
    f.ed.SelStart = 14;
    f.ed.txt_MouseDown();
    // A press at the end (14) puts the staff cursor after all four tokens.
    EXPECT_EQ(f.staff.CurPos, 4);
    // Shift+Right: the selection ends with the token's closing blank.
    f.ed.SelStart = 4;
    // From 4, the extended selection ends at 10, just after the blank that closes "D.中レ#".
    f.ed.SelLength = 2;
    f.ed.ExtendSelectionToBlank();
    EXPECT_EQ(f.ed.SelLength, 6);
}

// Ins puts the note at CurPos+1 and increments CurPos. Traced: a cursor of 9 in a 3-note staff
// appends as note 4 and leaves the cursor at 10, which is not clamped.
TEST(StaffModel, InsertAndCursor) {
    MusicModel m;
    m.Ins(u"中ド", u"C");
    EXPECT_EQ(m.CurPos, 1);
    m.Add(u"中レ", u"D");
    m.CurPos = 0;
    m.Ins(u"中ミ", u"E");  // first
    EXPECT_EQ(ToUtf8(m.Item(1).Tone), "中ミ");
    EXPECT_EQ(m.CurPos, 1);
    m.CurPos = 9;  // past the end appends
    m.Ins(u"中フ", u"C");
    EXPECT_EQ(ToUtf8(m.Item(4).Tone), "中フ");
    EXPECT_EQ(m.CurPos, 10);
    m.CurPos = 4;
    m.Ins(u"中ソ", u"C");
    EXPECT_EQ(ToUtf8(m.Item(5).Tone), "中ソ");
    // Removing a number past the end changes nothing. Items are numbered from 1, and Item past
    // Count throws.
    m.Remove(99);  // ignored
    EXPECT_EQ(m.Count(), 5);
    EXPECT_THROW(m.Item(6), std::out_of_range);

    m.CurPos = 1;
    // SetTen(false) adds the dot to the note at CurPos and SetTen(true) removes it. With CurPos 0
    // there is no note, and SetRen throws.
    m.SetTen(false);
    EXPECT_EQ(ToUtf8(m.Item(1).Length), "E.");
    m.SetTen(true);
    EXPECT_EQ(ToUtf8(m.Item(1).Length), "E");
    m.CurPos = 0;
    EXPECT_THROW(m.SetRen(u"3"), std::out_of_range);

    // SetSel(3) marks note 3 and puts the cursor before it (2). After RemoveALL nothing is left to
    // select, so SetSel returns false.
    EXPECT_TRUE(m.SetSel(3));
    EXPECT_EQ(m.CurPos, 2);  // the cursor stands before the marked note
    EXPECT_TRUE(m.Item(3).Selected);
    m.RemoveALL();
    EXPECT_EQ(m.CurPos, 0);
    EXPECT_FALSE(m.SetSel(1));
}
