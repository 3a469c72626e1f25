/*
 * Tests the key-entry component, which turns key presses, mouse presses on on-screen keys and
 * toolbar clicks into note tokens in the host's note text, and which also sends MIDI previews and
 * runs window commands. Each test builds a fresh Rig holding a fake host, a note keyboard,
 * settings, a recording MIDI output and a fake clock, and feeds the KeyEntry events. The tests
 * then check the host's text and caret, its log of actions, its status line and beep count, and
 * the messages recorded. The free functions that paste and cut whole tokens, check the token
 * grammar and build the left-out message are tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "melody/KeyEntry.h"
#include "platform/Ustr.h"
#include "support/FakeClock.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

namespace {

// A window stand-in: keeps the note text and caret for inserts, records the rest.
struct FakeHost : KeyEntryHost {
    // Views run from 0 to viewCount - 1, so 41 gives 0..40. That is why "alt down at bottom" stays
    // at 40 and "alt A N", which would give 41, changes nothing.
    int view = 0, viewCount = 41;
    // answer is what AskYesNo returns, so the copy test can take both branches of the scheme-2
    // question.
    bool playing = false, shiftSelecting = false, answer = true;
    // status starts as "old" so a test can tell whether the entry cleared it or left it alone.
    std::u16string text, clip, status = u"old";
    // fuTimer stays at -1 until SetFuTimer is called, which lets the silent preview mode be
    // checked.
    int caret = 0, selLen = 0, fuTimer = -1, beeps = 0;
    // One short string per host action, matched exactly by Logged or read as log.back() for the
    // last action.
    std::vector<std::string> log;

    void L(std::string s) { log.push_back(std::move(s)); }
    int ViewIndex() const override { return view; }
    int ViewCount() const override { return viewCount; }
    void SetViewIndex(int i) override {
        view = i;
        L("view " + std::to_string(i));
    }
    void cmb_Click() override { L("cmb_Click"); }
    bool Playing() const override { return playing; }
    bool ShiftSelecting() const override { return shiftSelecting; }
    std::u16string Text() const override { return text; }
    int SelStart() const override { return caret; }
    int SelLength() const override { return selLen; }
    void CancelSelection() override {
        selLen = 0;
        L("cancel");
    }
    // A replace drops any selection, as a real edit box does after its text is set.
    void ReplaceText(const std::u16string& t, int c) override {
        text = t;
        caret = c;
        selLen = 0;
    }
    void InsOnpu(const std::u16string& token, const std::u16string& tone,
                 const std::u16string& length) override {
        // The token goes in with its trailing blank and the caret moves past both, so two notes
        // read "D中ド D中ド ". The log keeps tone/length, so a rest with an empty tone shows as "ins
        // /H".
        text.insert(caret, token + u" ");
        caret += static_cast<int>(token.size()) + 1;
        L("ins " + ToUtf8(tone) + "/" + ToUtf8(length));
    }
    void SetTen() override { L("SetTen"); }
    void SetSlur() override { L("SetSlur"); }
    void DelOnpuBack() override { L("DelBack"); }
    void DelOnpuFore() override { L("DelFore"); }
    void CaretKey(int k) override { L("caret " + std::to_string(k)); }
    void SetStatusText(const std::u16string& s) override { status = s; }
    void Beep() override { ++beeps; }
    // Logged as "down panel kind:index" or "up panel kind:index", with the kind as its integer.
    void ShowPanel(const PanelRef& p, bool pressed) override {
        L(std::string(pressed ? "down " : "up ") + "panel " + std::to_string(int(p.kind)) + ":" +
          std::to_string(p.index));
    }
    // The key caption is appended straight after the index, as in "down button 2:0Set" or "up
    // button 1:9" when the caption is empty.
    void ShowButton(const ButtonRef& b, bool pressed) override {
        L(std::string(pressed ? "down " : "up ") + "button " + std::to_string(int(b.bar)) + ":" +
          std::to_string(b.index) + ToUtf8(b.key));
    }
    void ShowLenButtons(int n) override { L("len " + std::to_string(n)); }
    void FocusEdit() override { L("focus"); }
    void FocusMusicBox() override { L("focusM"); }
    void ClipboardSetText(const std::u16string& s) override { clip = s; }
    std::u16string ClipboardText() override { return clip; }
    bool AskYesNo(const std::u16string&) override {
        L("ask");
        return answer;
    }
    void HandOver() override { L("handover"); }
    void Help() override { L("help"); }
    // Same bar:index+key format as ShowButton, but without a down/up prefix.
    void ClickButton(const ButtonRef& b) override {
        L("click " + std::to_string(int(b.bar)) + ":" + std::to_string(b.index) + ToUtf8(b.key));
    }
    void PlayStop() override { L("PlayStop"); }
    void RefreshKeys() override { L("refresh"); }
    void ClearMelody() override { L("clear"); }
    void CloseWindow() override { L("close"); }
    // The last interval asked for is kept. A timer tick in mode 2 is expected to set it to 0.
    void SetFuTimer(int ms) override { fuTimer = ms; }

    // Exact whole-string match against any entry, in any order.
    bool Logged(const std::string& s) const {
        for (auto& l : log)
            if (l == s) return true;
        return false;
    }
};

// The members are declared in the order they must be built: entry comes last, because it is given
// all the others.
struct Rig {
    FakeHost host;
    NoteKeyboard keys;
    Settings settings;
    RecordingMidiOut rec;
    MidiOut* out = &rec;
    FakeClock clock;
    // The no-device test sets out to nullptr after construction and still expects a failure, so
    // the entry must see the Rig's pointer as it is when a note plays.
    KeyEntry entry{host, keys, settings, out, clock};

    // The scheme is set before any key arrives, because it decides which keys are pitches, lengths
    // or a sharp prefix.
    explicit Rig(int scheme = 0) { keys.SetScheme(scheme); }
    // A key typed: down and up.
    void Type(int code, int shift = 0) {
        // Down then up matters: auto-repeat and preview modes depend on seeing the release.
        entry.Form_KeyDown(code, shift);
        entry.Form_KeyUp(code, shift);
    }
};

// shift holds the kShiftMask/kCtrlMask/kAltMask bits, as passed to Form_KeyDown.
struct Key {
    int code;
    int shift = 0;
};

}  // namespace

TEST(KeyEntry, TypedKeysGiveNoteText) {
    struct Case {
        const char* name;
        int scheme;
        std::vector<Key> keys;
        const char16_t* text;
    } cases[] = {
        {"1 middle", 0, {{'1'}}, u"D中ド "},
        {"ctrl low", 0, {{'1', kCtrlMask}}, u"D低ド "},
        {"shift high", 0, {{'1', kShiftMask}}, u"D高ド "},
        {"shift wins", 0, {{'1', kShiftMask | kCtrlMask}}, u"D高ド "},
        {"length then pitch", 0, {{'B'}, {'3'}}, u"B中ミ "},
        {"rest keeps length", 0, {{'B'}, {'G'}, {'1'}}, u"G B中ド "},
        {"sharps", 0, {{'Q'}, {'Y', kShiftMask}, {'R', kCtrlMask}}, u"D中ド# D高ラ# D低フ# "},
        {"scheme2 sharp prefix", 2, {{'3', kShiftMask}, {'C'}}, u"D中ド# "},
        {"scheme2 prefix on mi", 2, {{'3', kShiftMask}, {'E'}}, u"D中ミ "},
        {"scheme2 plain C", 2, {{'C'}}, u"D中ド "},
        {"scheme2 prefix used once", 2, {{'3', kShiftMask}, {'F'}, {'F'}}, u"D中フ# D中フ "},
        {"scheme2 digits are lengths", 2, {{'0'}, {'G'}, {'9'}}, u"A中ソ J "},
        {"scheme1 A is do", 1, {{'A'}}, u"D中ド "},
        {"scheme1 lengths", 1, {{'2'}, {'U'}, {'7'}}, u"C中ラ# H "},
        {"scheme1 letters A-J are pitches", 1, {{'J'}, {'E'}}, u"D中シ D中レ# "},
        {"unknown keys do nothing", 0, {{'Z'}, {'K'}, {'8'}}, u""},
    };
    // A fresh Rig per case keeps the current length, which defaults to D, and scheme 2's one-shot
    // sharp prefix from carrying over between cases.
    for (const auto& c : cases) {
        Rig r(c.scheme);
        for (auto k : c.keys) r.Type(k.code, k.shift);
        EXPECT_EQ(ToUtf8(r.host.text), ToUtf8(c.text)) << c.name;
    }
}

TEST(KeyEntry, AutoRepeatEntersOneNote) {
    Rig r;
    // Repeated downs without an up are auto-repeat. Only the first enters a note, and the next
    // note needs a release first.
    r.entry.Form_KeyDown('1', 0);
    r.entry.Form_KeyDown('1', 0);
    r.entry.Form_KeyDown('1', 0);
    r.entry.Form_KeyUp('1', 0);
    r.Type('1');
    EXPECT_EQ(ToUtf8(r.host.text), "D中ド D中ド ");
}

TEST(KeyEntry, WhilePlayingOnlyF4) {
    Rig r;
    r.host.playing = true;
    // While playing, these keys and Alt+C leave no text and no log entry at all. Only F4 gets
    // through, to stop.
    for (int k : {int('1'), int('B'), vk::Back, vk::F2, vk::Period}) r.Type(k);
    r.entry.Form_KeyDown('C', kAltMask);
    EXPECT_EQ(r.host.text, u"");
    EXPECT_TRUE(r.host.log.empty());
    r.Type(vk::F4);
    EXPECT_TRUE(r.host.Logged("PlayStop"));
    EXPECT_TRUE(r.rec.messages.empty());
}

TEST(KeyEntry, FunctionAndEditingKeys) {
    struct Case {
        int code;
        int shift;
        const char* logged;
    } cases[] = {
        {vk::F1, 0, "help"},
        {vk::F2, 0, "click 2:0Set"},
        {vk::F3, 0, "click 2:0Change"},
        {vk::F4, 0, "PlayStop"},
        {vk::F5, 0, "refresh"},
        {vk::F6, 0, "click 3:1"},
        {vk::F9, kShiftMask, "click 3:4"},
        {vk::F10, 0, "click 2:0Mail"},
        {vk::F11, 0, "click 2:0Comm"},
        {vk::F12, 0, "click 2:0Close"},
        {vk::Escape, 0, "cancel"},
        {vk::Escape, kShiftMask, "clear"},
        {vk::Back, 0, "DelBack"},
        {vk::Delete, 0, "DelFore"},
        {vk::Home, 0, "caret 36"},
        {vk::End, 0, "caret 35"},
        {vk::Right, 0, "caret 39"},
        {vk::Left, 0, "caret 37"},
        {vk::Down, 0, "focusM"},
        {vk::Period, 0, "SetTen"},
        {'0', 0, "SetSlur"},
        {vk::F4, kAltMask, "close"},
    };
    // Only the key down is sent. CaretKey receives the key code itself, so the caret numbers are
    // the codes of vk::Home, End, Right and Left.
    for (const auto& c : cases) {
        Rig r;
        r.entry.Form_KeyDown(c.code, c.shift);
        EXPECT_TRUE(r.host.Logged(c.logged)) << c.logged;
    }
    // A pressed toolbar button is released by the key release.
    Rig r;
    // The toolbar button pressed by F2 is shown down on the press and released on the key's
    // release.
    r.Type(vk::F2);
    EXPECT_TRUE(r.host.Logged("down button 2:0Set"));
    EXPECT_TRUE(r.host.Logged("up button 2:0Set"));
    // Shift+Right extends the selection; Left/Right do nothing while it does.
    Rig s;
    // Left and Right are checked against shiftSelecting, so once the host reports a shift
    // selection, no caret move is logged.
    s.entry.Form_KeyDown(vk::Right, kShiftMask);
    s.host.shiftSelecting = true;
    s.entry.Form_KeyDown(vk::Left, 0);
    EXPECT_FALSE(s.host.Logged("caret 39"));
    EXPECT_FALSE(s.host.Logged("caret 37"));
    // Up and Down hand the focus to the music box; releasing Up brings it back.
    Rig u;
    // After Up is released, the last action must be the focus returning to the edit box.
    u.Type(vk::Up);
    EXPECT_TRUE(u.entry.gListByArrow);
    EXPECT_EQ(u.host.log.back(), "focus");
}

// Typing in view 0 clears the status line, while view 5 keeps "old".
TEST(KeyEntry, StatusClearedOnlyInTextAndStaffViews) {
    Rig r;
    r.Type('1');
    EXPECT_EQ(r.host.status, u"");
    Rig f;
    f.host.view = 5;
    f.Type('1');
    EXPECT_EQ(f.host.status, u"old");
}

TEST(KeyEntry, LengthKeysAndToolbar) {
    Rig r;
    r.Type('A');
    EXPECT_EQ(r.keys.gCurLenCode, u"A");
    EXPECT_EQ(r.entry.gLenIdx, 1);
    EXPECT_TRUE(r.host.Logged("len 1"));
    // H is a rest-like length: it shows its length button at index 9 and inserts a token with an
    // empty tone.
    r.Type('H');
    EXPECT_EQ(r.entry.gLenIdx, 9);
    EXPECT_TRUE(r.host.Logged("down button 1:9"));
    EXPECT_TRUE(r.host.Logged("up button 1:9"));
    EXPECT_TRUE(r.host.Logged("ins /H"));
    // The toolbar's own buttons are not shown pressed a second time.
    Rig t;
    // Toolbar clicks already show their own press, so no "down button" is logged. The "." caption
    // sets a dot instead of a length, yet gLenIdx still follows the index clicked.
    t.entry.tbFu_ButtonClick(10, u"I", u"I");
    t.entry.tbFu_ButtonClick(13, u".", u".");
    EXPECT_EQ(t.host.text, u"I ");
    EXPECT_FALSE(t.host.Logged("down button 1:10"));
    EXPECT_FALSE(t.host.Logged("down button 1:13"));
    EXPECT_TRUE(t.host.Logged("SetTen"));
    EXPECT_EQ(t.entry.gLenIdx, 13);
    // Digit captions send the digit down and up.
    Rig d(1);
    // In scheme 1 the digit captions go through their keys. '2' sets length C, and '9' enters J as
    // its own token while the length stays C, so 'A' then gives "C中ド".
    d.entry.tbFu_ButtonClick(3, u"C", u"2");
    d.entry.tbFu_ButtonClick(11, u"J", u"9");
    d.Type('A');
    EXPECT_EQ(ToUtf8(d.host.text), "J C中ド ");
    EXPECT_TRUE(d.host.Logged("up button 1:11"));
}

TEST(KeyEntry, OnScreenKeysFeedTheirKeys) {
    struct Case {
        const char* name;
        int scheme;
        bool sharp;
        int index;
        const char16_t* text;
    } cases[] = {
        {"high so", 0, false, 18, u"D高ソ "},
        {"low do", 0, false, 0, u"D低ド "},
        {"middle si", 1, false, 13, u"D中シ "},
        {"low do sharp", 0, true, 0, u"D低ド# "},
        {"high la sharp scheme2", 2, true, 14, u"D高ラ# "},
        {"middle fa sharp scheme2", 2, true, 7, u"D中フ# "},
        {"low do scheme2 no copy question", 2, false, 0, u"D低ド "},
    };
    for (const auto& c : cases) {
        Rig r(c.scheme);
        // Index 0 is low do and index 18 high so on the plain panel. The sharp panel's indices
        // differ by scheme: 14 is high la# and 7 is middle fa# in scheme 2.
        if (c.sharp) {
            r.entry.pnlS_MouseDown(c.index);
            r.entry.pnlS_MouseUp(c.index);
        } else {
            r.entry.pnlK_MouseDown(c.index);
            r.entry.pnlK_MouseUp(c.index);
        }
        EXPECT_EQ(ToUtf8(r.host.text), ToUtf8(c.text)) << c.name;
        EXPECT_FALSE(r.host.Logged("ask")) << c.name;
        // The note sounded and was switched off on release.
        ASSERT_EQ(r.rec.messages.size(), 2u) << c.name;
        // The second message's status nibble 0x80 is a note-off, sent on the mouse release.
        EXPECT_EQ(r.rec.messages[1] & 0xF0, 0x80u) << c.name;
    }
    // Clicking the same key twice enters it twice; so does typing it after a click.
    Rig r;
    // A second click on the same key is not treated as auto-repeat.
    r.entry.pnlK_MouseDown(7);
    r.entry.pnlK_MouseUp(7);
    r.entry.pnlK_MouseDown(7);
    r.entry.pnlK_MouseUp(7);
    r.Type('1');
    EXPECT_EQ(ToUtf8(r.host.text), "D中ド D中ド D中ド ");
    // Tie button by its tag.
    for (auto [tag, logged] : {std::pair{u"0", true}, {u"⌒ ﾀｲ ｽﾗｰ Z", false}, {u"X", false}}) {
        // Tag "0" works in scheme 0 and "Z" in scheme 1. A caption-like text or another letter
        // does nothing.
        Rig t;
        t.entry.pnlSR_MouseDown(tag);
        EXPECT_EQ(t.host.Logged("SetSlur"), logged);
    }
    Rig z(1);
    z.entry.pnlSR_MouseDown(u"Z");
    EXPECT_TRUE(z.host.Logged("SetSlur"));
    // Nothing while playing.
    Rig p;
    // Playing also blocks panel and toolbar input, so the length stays at its default D.
    p.host.playing = true;
    p.entry.pnlK_MouseDown(3);
    p.entry.tbFu_ButtonClick(2, u"B", u"B");
    EXPECT_EQ(p.host.text, u"");
    EXPECT_EQ(p.keys.gCurLenCode, u"D");
}

TEST(KeyEntry, PreviewMessagesPerInputSoundMode) {
    const auto on = [](int n) { return MidiNoteOn(n); };
    const auto off = [](int n) { return MidiNoteOff(n); };
    // The packed message holds the status in the low byte, the note next (0x48 is 72) and the
    // velocity on top: 0x79 for note-on, 0x10 for note-off.
    EXPECT_EQ(on(72), 0x794890u);
    EXPECT_EQ(off(72), 0x104880u);
    // Mode 0: silent.
    {
        Rig r;
        // Mode 0 sends nothing and never starts the preview timer.
        r.settings.InpuOn = 0;
        r.Type('1');
        r.Type('2', kShiftMask);
        EXPECT_TRUE(r.rec.messages.empty());
        EXPECT_EQ(r.host.fuTimer, -1);
    }
    // Mode 1: while held. Overlapping keys: the first note ends when the second starts.
    {
        Rig r;
        r.settings.InpuOn = 1;
        // Trace: '1' sounds and stops 72. '2' starts 74. Ctrl+'3' stops 74 before starting 64. The
        // release of '2' sends nothing, since 74 is already off, and the release of '3' stops 64.
        r.Type('1');
        r.entry.Form_KeyDown('2', 0);
        r.entry.Form_KeyDown('3', kCtrlMask);
        r.entry.Form_KeyUp('2', 0);
        r.entry.Form_KeyUp('3', kCtrlMask);
        std::vector<std::uint32_t> want{on(72), off(72), on(74), off(74), on(64), off(64)};
        EXPECT_EQ(r.rec.messages, want);
        EXPECT_TRUE(r.entry.gPreviewIdle);
    }
    // Mode 2: for the note's length; a new note ends the old one, the timer ends its own.
    {
        Rig r;
        // The default length D previews for 300 ms. The first tick stops the note and sets the
        // timer to 0.
        r.settings.InpuOn = 2;
        r.Type('1');
        EXPECT_EQ(r.host.fuTimer, 300);  // eighth at tempo 100, T 15
        EXPECT_FALSE(r.entry.gPreviewIdle);
        r.entry.tmFu_Timer();
        EXPECT_EQ(r.host.fuTimer, 0);
        // 'E' only changes the length to sixteenth, so the next preview lasts 150 ms. Shift+'6'
        // stops 91 before starting 93, and the second tick finds nothing left to stop.
        r.Type('E');  // sixteenth
        r.Type('5', kShiftMask);
        EXPECT_EQ(r.host.fuTimer, 150);
        r.Type('6', kShiftMask);
        r.entry.tmFu_Timer();
        r.entry.tmFu_Timer();
        std::vector<std::uint32_t> want{on(72), off(72), on(91), off(91), on(93), off(93)};
        EXPECT_EQ(r.rec.messages, want);
        EXPECT_TRUE(r.entry.gPreviewIdle);
    }
    // No device: nothing is sent, the failure is kept.
    {
        Rig r;
        // Text entry still works without a device, and gMidiResult keeps the nonzero failure.
        r.out = nullptr;
        r.Type('1');
        EXPECT_EQ(r.host.text, u"D中ド ");
        EXPECT_NE(r.entry.gMidiResult, 0);
    }
}

TEST(KeyEntry, PreviewLengthFollowsTempoAndReference) {
    struct Case {
        const char16_t* len;
        double unit;
        int kt;
        int ms;
    } cases[] = {
        {u"E", 0.15, 15, 150},  {u"E", 0.15, 0, 167}, {u"E", 0.15, 20, 88},
        {u"A", 0.15, 15, 2400}, {u"C", 0.1, 15, 400}, {u"D", 0.3, 20, 350},
    };
    // KT shortens the preview as it grows: E at unit 0.15 gives 167, 150 and 88 ms for KT 0, 15
    // and 20.
    for (const auto& c : cases) {
        Rig r;
        r.keys.gCurLenCode = c.len;
        r.settings.gTenpoUnit = c.unit;
        r.settings.KT = c.kt;
        EXPECT_EQ(r.entry.PreviewMs(), c.ms) << ToUtf8(c.len) << " " << c.kt;
    }
}

TEST(KeyEntry, AltKeysChooseViews) {
    struct Case {
        const char* name;
        int start;
        std::vector<std::pair<int, std::int64_t>> keys;  // key, ms waited before it
        int view;
    } cases[] = {
        {"alt1", 5, {{'1', 0}}, 0},
        {"alt2", 5, {{'2', 0}}, 1},
        {"alt up", 5, {{vk::Up, 0}}, 4},
        {"alt up at top", 0, {{vk::Up, 0}}, 0},
        {"alt down", 5, {{vk::Down, 0}}, 6},
        {"alt down at bottom", 40, {{vk::Down, 0}}, 40},
        {"alt B", 0, {{'B', 0}}, 3},
        {"alt Z", 0, {{'Z', 0}}, 27},
        {"alt A", 0, {{'A', 0}}, 2},
        {"alt A C in time", 0, {{'A', 0}, {'C', 999}}, 30},
        {"alt A C late", 0, {{'A', 0}, {'C', 1000}}, 4},
        {"alt A B", 0, {{'A', 0}, {'B', 500}}, 29},
        {"alt A M", 0, {{'A', 0}, {'M', 10}}, 40},
        {"alt A N does nothing", 0, {{'A', 0}, {'N', 10}}, 2},
        {"alt A A", 0, {{'A', 0}, {'A', 10}}, 28},
        {"sequence used once", 0, {{'A', 0}, {'B', 10}, {'C', 10}}, 4},
    };
    // Single letters land two past their alphabet position (A 2, B 3, Z 27). A followed by a
    // letter within 999 ms picks 28 onward (AA 28, AB 29, AC 30, AM 40). At 1000 ms the second
    // letter counts alone, and a used pair does not prefix a third key.
    for (const auto& c : cases) {
        Rig r;
        r.host.view = c.start;
        for (auto [k, wait] : c.keys) {
            // The clock advances before each key, so the wait is measured from the previous key.
            r.clock.Advance(wait);
            r.Type(k, kAltMask);
        }
        EXPECT_EQ(r.host.view, c.view) << c.name;
        EXPECT_EQ(r.host.log.back(), "focus") << c.name;
    }
    // The current family again refreshes it.
    Rig r;
    // Choosing the view already shown refreshes it through cmb_Click instead of setting it again.
    r.host.view = 3;
    r.Type('B', kAltMask);
    EXPECT_TRUE(r.host.Logged("cmb_Click"));
    // A view that does not exist is not chosen.
    Rig s;
    // Z would give view 27, which is past the 10 views here, so the view stays 0.
    s.host.viewCount = 10;
    s.Type('Z', kAltMask);
    EXPECT_EQ(s.host.view, 0);
}

TEST(KeyEntry, HandOverChordIgnoredForOneSecond) {
    Rig r;
    const int chord = kShiftMask | kCtrlMask | kAltMask;
    // Presses at 0, 500 and 1000 ms: the one at 500 falls within a second of the first and is
    // ignored, giving two hand-overs.
    r.entry.Form_KeyDown(vk::F5, chord);
    r.clock.Advance(500);
    r.entry.Form_KeyDown(vk::F5, chord);
    r.clock.Advance(500);
    r.entry.Form_KeyDown(vk::F5, chord);
    int n = 0;
    for (auto& l : r.host.log) n += l == "handover";
    EXPECT_EQ(n, 2);
}

TEST(KeyEntry, ClipboardKeys) {
    // Copy takes the selection; in scheme 2 it asks before entering low do.
    for (bool yes : {false, true}) {
        // A selection of 4 inside "C中ド " copies the whole token with its blank. Only scheme 2
        // asks, and only a yes enters low do.
        Rig r(2);
        r.host.text = u"C中ド D中レ ";
        r.host.caret = 0;
        r.host.selLen = 4;
        r.host.answer = yes;
        r.entry.Form_KeyDown('C', kCtrlMask);
        EXPECT_EQ(ToUtf8(r.host.clip), "C中ド ");
        EXPECT_TRUE(r.host.Logged("ask"));
        EXPECT_EQ(r.host.text.find(u"D低ド") != std::u16string::npos, yes);
    }
    Rig c;
    c.host.text = u"C中ド ";
    c.host.selLen = 4;
    c.entry.Form_KeyDown('C', kCtrlMask);
    EXPECT_FALSE(c.host.Logged("ask"));
    EXPECT_EQ(ToUtf8(c.host.text), "C中ド ");
    // Paste inserts at the caret; a bad clipboard beeps and changes nothing.
    Rig p;
    // Caret 4 sits after the first token. The 6 characters "E高ミ ^ " go there, so the caret ends at
    // 10.
    p.host.text = u"C中ド D中レ ";
    p.host.caret = 4;
    p.host.clip = u"E高ミ ^ ";
    p.entry.Form_KeyDown('V', kCtrlMask);
    EXPECT_EQ(ToUtf8(p.host.text), "C中ド E高ミ ^ D中レ ");
    EXPECT_EQ(p.host.caret, 10);
    EXPECT_EQ(p.host.beeps, 0);
    // A clipboard with no note in it changes nothing and beeps once.
    p.host.clip = u"hello";
    p.entry.Form_KeyDown('V', kCtrlMask);
    EXPECT_EQ(ToUtf8(p.host.text), "C中ド E高ミ ^ D中レ ");
    EXPECT_EQ(p.host.beeps, 1);
    // Cut takes whole tokens.
    Rig x;
    // Caret 6 with length 2 lies inside "D中レ", and the cut widens to that whole token and its
    // blank.
    x.host.text = u"C中ド D中レ E中ミ ";
    x.host.caret = 6;
    x.host.selLen = 2;
    x.entry.Form_KeyDown('X', kCtrlMask);
    EXPECT_EQ(ToUtf8(x.host.clip), "D中レ ");
    EXPECT_EQ(ToUtf8(x.host.text), "C中ド E中ミ ");
}

// A paste says what it left out: the pieces that are no note (the first
// three, long ones cut short), and ties with no note before them.
TEST(KeyEntry, PasteSaysWhatItLeftOut) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* clip;
        const char16_t* said;
    } cases[] = {
        {"all notes", u"", u"C中ド D中レ", u""},
        {"a word", u"", u"hello", u"貼り付けた文字のうち、音符でない「hello」を入れませんでした。"},
        {"a token cut short", u"", u"C中ド C中 D中レ",
         u"貼り付けた文字のうち、音符でない「C中」を入れませんでした。"},
        {"many pieces", u"", u"a C中ド b c d e",
         u"貼り付けた文字のうち、音符でない「a」「b」「c」ほか２個を入れませんでした。"},
        {"a long piece", u"", u"abcdefghijklmnopqrstuvwxyz",
         u"貼り付けた文字のうち、音符でない「abcdefghijkl…」を入れませんでした。"},
        {"a tie after a rest", u"H ", u"^ C中ド",
         u"音符（３連・６連を除く）の後にないタイ「^」を入れませんでした。"},
        {"both", u"", u"x ^",
         u"貼り付けた文字のうち、音符でない「x」を入れませんでした。"
         u"音符（３連・６連を除く）の後にないタイ「^」を入れませんでした。"},
    };
    for (const auto& c : cases) {
        // The caret is placed at the end of the text, so a tie is judged against the last token
        // there, such as the rest "H".
        const std::u16string text = c.text;
        EXPECT_EQ(ToUtf8(PasteLeftOutText(PasteTokens(text, static_cast<int>(text.size()), c.clip))),
                  ToUtf8(c.said))
            << c.name;
    }
    // Ctrl+V in the note text says it in the status bar, and beeps.
    Rig p;
    p.host.text = u"C中ド ";
    p.host.caret = 4;
    p.host.clip = u"hello D中レ";
    // The notes still go in, the left-out text is shown in the status bar, and a beep is given.
    p.entry.Form_KeyDown('V', kCtrlMask);
    EXPECT_EQ(ToUtf8(p.host.text), "C中ド D中レ ");
    EXPECT_EQ(ToUtf8(p.host.status),
              ToUtf8(u"貼り付けた文字のうち、音符でない「hello」を入れませんでした。"));
    EXPECT_EQ(p.host.beeps, 1);
}

TEST(KeyEntry, NoteTokenGrammar) {
    struct Case {
        const char16_t* tok;
        bool ok;
    } cases[] = {
        {u"C中ド", true},  {u"D.高ミ", true},  {u"E低ソ#", true},   {u"2中ラ", true}, {u"H", true},
        {u"G.", true},     {u"^", true},       {u"\\", true},       {u"`", true},     {u"C中ミ#", false},
        {u"4中ド", false}, {u"C中", false},    {u"C中ドド", false}, {u"K", false},    {u"H中ド", false},
        {u"^^", false},    {u"C#中ド", false}, {u"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNoteToken(c.tok), c.ok) << ToUtf8(c.tok);
}

TEST(KeyEntry, PasteAndCutKeepTheGrammar) {
    struct Case {
        const char16_t* text;
        int caret;
        const char16_t* clip;
        const char16_t* result;
        int dropped;
    } cases[] = {
        {u"", 0, u"C中ド D中レ", u"C中ド D中レ ", 0},
        {u"C中ド ", 4, u"  ^\r\n^ ", u"C中ド ^ ^ ", 0},
        {u"C中ド D中レ ", 5, u"H", u"C中ド D中レ H ", 0},
        {u"", 0, u"^ C中ド", u"C中ド ", 1},
        {u"H ", 2, u"^", u"H ", 1},
        {u"3中ド ", 5, u"^", u"3中ド ", 1},
        {u"C中ド ", 0, u"x C中ミ# D中レ", u"D中レ C中ド ", 2},
        {u"C中ド E中ミ ", 4, u"F", u"C中ド F E中ミ ", 0},
    };
    // Blanks and line ends in the clipboard become single blanks. A tie after nothing, a rest or
    // "3中ド" is dropped and counted, and the kept tokens go in at the caret.
    for (const auto& c : cases) {
        auto r = PasteTokens(c.text, c.caret, c.clip);
        EXPECT_EQ(ToUtf8(r.text), ToUtf8(c.result)) << ToUtf8(c.clip);
        EXPECT_EQ(r.dropped, c.dropped) << ToUtf8(c.clip);
        EXPECT_EQ(PasteLeftOutText(r).empty(), c.dropped == 0) << ToUtf8(c.clip);
    }
    struct CutCase {
        const char16_t* text;
        int start, len;
        const char16_t* result;
        const char16_t* cut;
    } cuts[] = {
        {u"C中ド D中レ ", 0, 4, u"D中レ ", u"C中ド "}, {u"C中ド D中レ ", 0, 5, u"", u"C中ド D中レ "},
        {u"C中ド D中レ ", 2, 1, u"D中レ ", u"C中ド "}, {u"C中ド D中レ ", 3, 4, u"", u"C中ド D中レ "},
        {u"C中ド D中レ ", 4, 9, u"C中ド ", u"D中レ "}, {u"C中ド ", 0, 0, u"C中ド ", u""},
    };
    // The cut widens to whole tokens and clamps at the end: a start inside a token takes that
    // token, 4+9 runs past the end, and a length of 0 cuts nothing.
    for (const auto& c : cuts) {
        auto r = CutTokens(c.text, c.start, c.len);
        EXPECT_EQ(ToUtf8(r.text), ToUtf8(c.result)) << c.start << "," << c.len;
        EXPECT_EQ(ToUtf8(r.cut), ToUtf8(c.cut)) << c.start << "," << c.len;
    }
}
