#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ustr.h"
#include "songstore/PlaybackController.h"
#include "support/EventWait.h"
#include "support/FakeClock.h"
#include "support/RecordingMidiOut.h"

using namespace fonel;

namespace {

// The window as the controller sees it: a note text with a caret, a view
// combo, a staff cursor, and a log of what the controller asked for.
class ScriptedHost : public PlaybackHost {
public:
    int SelectedSongs() const override { return selected; }
    int SongProgram() const override { return songProgram; }
    void ChordPreview() override { L("ChordPreview"); }

    int ViewIndex() const override { return view; }
    void ShowView() override {
        L("ShowView");
        if (windowWork) windowWork();
    }
    bool StaffMode() const override { return staffMode; }
    bool HasStaff() const override { return true; }
    std::u16string NoteText() const override { return text; }
    void ReadBackKeyText(int v) override {
        L("ReadBack " + std::to_string(v));
        text = readBack;
    }
    void RestoreNoteText(const std::u16string& t) override {
        L("Restore " + ToUtf8(t));
        text = t;
    }
    void ShowEditor(bool staff) override {
        L(staff ? "ShowStaff" : "ShowText");
        shown = staff ? Shown::Staff : Shown::Text;
    }
    void ShowKeyText() override {
        L("ShowKeyText");
        shown = Shown::Keys;
    }
    void FocusEditor(bool staff) override {
        L(staff ? "FocusStaff" : "FocusText");
        if (windowWork) windowWork();
    }
    bool TextShown() const override { return shown == Shown::Text; }

    int Caret() const override { return caret; }
    void SetCaret(int pos) override {
        caret = pos;
        selLength = 0;
    }
    void SelectToken(int pos, int length) override {
        caret = pos;
        selLength = length;
        selected_.push_back(ToUtf8(text.substr(static_cast<size_t>(pos), static_cast<size_t>(length))));
    }
    void CollapseSelection() override { selLength = 0; }
    int TokensBeforeCaret() const override {
        int n = 0;
        for (int i = 0; i < caret && i < static_cast<int>(text.size()); ++i)
            n += text[static_cast<size_t>(i)] == u' ';
        return n;
    }

    void SetStaffPlayCursor(bool block) override {
        L(block ? "BlockCursor" : "BarCursor");
        if (windowWork) windowWork();
    }
    int StaffCount() const override { return TokenCount(); }
    int StaffCurPos() const override { return staffPos; }
    void SetStaffCurPos(int pos) override {
        staffPos = pos;
        staffSeen.push_back(pos);
    }

    void ShowPlaying(bool playing) override {
        L(playing ? "Disable" : "Enable");
        if (windowWork) windowWork();
    }
    void StartTimer(long ms) override { timer.push_back(ms); }
    void PositionsQueued() override {}
    void PlaybackStopped() override { L("PlaybackStopped"); }

    int TokenCount() const {
        int n = 0;
        for (char16_t c : text) n += c == u' ';
        return n;
    }
    bool Logged(const std::string& s) const {
        for (const auto& l : log)
            if (l == s) return true;
        return false;
    }
    void L(std::string s) { log.push_back(std::move(s)); }

    enum class Shown { Text, Staff, Keys };
    int selected = 1, songProgram = -1, view = 0, caret = 0, selLength = 0, staffPos = 0;
    bool staffMode = false;
    Shown shown = Shown::Text;
    std::u16string text = u"C中ド D中レ E中ミ ";
    std::u16string readBack;
    std::vector<std::string> log, selected_;
    std::function<void()> windowWork;  // what the window's own work costs
    std::vector<int> staffSeen;
    std::vector<long> timer;
};

struct Rig {
    Rig() { ctl.SetOnThread(false); }
    ScriptedHost host;
    Settings settings;
    RecordingMidiOut out;
    MidiOut* midi = &out;
    FakeClock clock;
    PlaybackController ctl{host, settings, midi, clock};
};

int NoteOns(const RecordingMidiOut& out) {
    int n = 0;
    for (std::uint32_t m : out.messages) n += (m & 0xF0) == 0x90;
    return n;
}

}  // namespace

// The play command sends the timbre, then previews chords (also while live
// playback runs) or toggles live playback.
TEST(PlaybackController, PlayCommandPreviewsOrToggles) {
    struct Case {
        const char* name;
        bool cur5;
        int selected;
        int songProgram;
        bool playingBefore;
        bool preview;
        bool playingAfter;
        int program;
    } cases[] = {
        {"one song starts", false, 1, -1, false, false, true, -2},
        {"no song starts", false, 0, 40, false, false, true, 40},
        {"one song stops", false, 1, -1, true, false, false, -2},
        {"two songs preview", false, 2, 5, false, true, false, 5},
        {"two songs while playing", false, 2, -1, true, true, true, -2},
        {"staff cursor option previews", true, 1, -1, false, true, false, -2},
    };
    for (const Case& c : cases) {
        Rig r;
        r.host.selected = 1;
        if (c.playingBefore) r.ctl.Start();
        ASSERT_EQ(r.ctl.Playing(), c.playingBefore) << c.name;
        r.settings.Cur5 = c.cur5;
        r.host.selected = c.selected;
        r.host.songProgram = c.songProgram;
        r.host.log.clear();
        r.out.messages.clear();
        r.ctl.PlayStop();
        const int program = c.program == -2 ? r.settings.NeiroProgram() : c.program;
        ASSERT_FALSE(r.out.messages.empty()) << c.name;
        EXPECT_EQ(r.out.messages.front(), MidiProgram(program)) << c.name;
        EXPECT_EQ(r.host.Logged("ChordPreview"), c.preview) << c.name;
        EXPECT_EQ(r.ctl.Playing(), c.playingAfter) << c.name;
    }

    // Without an output nothing is sent and the toggle still works.
    Rig r;
    r.midi = nullptr;
    r.ctl.PlayStop();
    EXPECT_TRUE(r.ctl.Playing());
    EXPECT_TRUE(r.out.messages.empty());
}

TEST(PlaybackController, EmptyTextDoesNotStart) {
    Rig r;
    r.host.text.clear();
    r.ctl.Start();
    EXPECT_FALSE(r.ctl.Playing());
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"ShowView"})) << "nothing waits";
    r.ctl.Stop();
    EXPECT_FALSE(r.host.Logged("PlaybackStopped"));
}

// A family view plays its read-back text in the editor last shown; the stop
// puts the typed text and the key text back, and only then lets held
// hand-overs in.
TEST(PlaybackController, FamilyViewPlaysTheReadBackAndRestoresTheTypedText) {
    for (bool staff : {false, true}) {
        Rig r;
        r.host.view = 2;
        r.host.staffMode = staff;
        r.host.shown = ScriptedHost::Shown::Keys;
        r.host.readBack = u"D中ミ I D中レ ";
        const std::u16string typed = r.host.text;
        r.ctl.Start();
        ASSERT_TRUE(r.ctl.Playing());
        const std::vector<std::string> started = {
            "ShowView", "ReadBack 2",  staff ? "ShowStaff" : "ShowText",
            "Disable",  "BlockCursor", staff ? "FocusStaff" : "FocusText"};
        EXPECT_EQ(r.host.log, started) << staff;
        EXPECT_EQ(r.ctl.TypedText(), typed) << "the song keeps the user's text";

        r.ctl.Timer1_Timer();
        EXPECT_EQ(r.out.messages.back(), MidiNoteOn(76)) << "the read-back's first note";

        r.host.log.clear();
        r.ctl.Stop();
        EXPECT_FALSE(r.ctl.Playing());
        const std::vector<std::string> stopped = {"Enable", "BarCursor", "Restore " + ToUtf8(typed),
                                                  "ShowKeyText", "PlaybackStopped"};
        EXPECT_EQ(r.host.log, stopped) << staff;
        EXPECT_EQ(r.host.text, typed);
        EXPECT_EQ(r.out.messages.back(), MidiNoteOff(76)) << "the stop ends the note";
        EXPECT_EQ(r.ctl.TypedText(), typed);
    }
}

// The window refreshes its view, greys its controls, sets the staff cursor
// and the focus when playback starts, which takes a while (30 ms a call
// here); the first note is still due one unit after the play command. A
// family view writes its key text first, since what it reads back plays.
TEST(PlaybackController, WindowWorkAtTheStartDoesNotDelayTheFirstNote) {
    struct Case {
        const char* name;
        int view;
        bool staff;
        std::int64_t due;
    } cases[] = {{"note text", 0, false, 150}, {"staff", 1, true, 150}, {"family", 2, false, 180}};
    for (const Case& c : cases) {
        Rig r;
        r.host.view = c.view;
        r.host.staffMode = c.staff;
        r.host.readBack = u"D中ミ ";
        r.settings.gTenpoUnit = 0.15;
        r.host.windowWork = [&] { r.clock.Advance(30); };
        r.ctl.PlayStop();
        ASSERT_TRUE(r.ctl.Playing()) << c.name;
        ASSERT_EQ(r.host.timer.size(), 1u) << c.name;
        EXPECT_EQ(r.clock.now + r.host.timer[0], c.due) << c.name << ": the first token is read late";
    }
}

TEST(PlaybackController, NoteTextViewKeepsItsTextAndView) {
    Rig r;
    r.ctl.Start();
    r.ctl.Stop();
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"ShowView", "Disable", "BlockCursor", "FocusText",
                                                    "Enable", "BarCursor", "PlaybackStopped"}));
    EXPECT_EQ(r.host.shown, ScriptedHost::Shown::Text);
}

// The note text shown: each token is selected as it starts. The staff shown:
// the caret moves, the staff cursor is found from the caret once, then steps
// a note per token and goes round to the start.
TEST(PlaybackController, EditorFollowsTheTokensPlayed) {
    {
        Rig r;
        r.ctl.Start();
        for (int i = 0; i < 8; ++i) r.ctl.Timer1_Timer();
        EXPECT_EQ(r.host.selected_, (std::vector<std::string>{"C中ド", "D中レ", "E中ミ", "C中ド"}));
    }
    {
        Rig r;
        r.host.view = 1;
        r.host.staffMode = true;
        r.host.shown = ScriptedHost::Shown::Staff;
        r.host.caret = 4;  // on the second token
        r.ctl.Start();
        for (int i = 0; i < 8; ++i) r.ctl.Timer1_Timer();
        EXPECT_EQ(r.host.staffSeen, (std::vector<int>{1, 2, 0, 1}));
        EXPECT_TRUE(r.host.selected_.empty());
        r.ctl.Stop();
        EXPECT_EQ(r.host.selLength, 0);
    }
    {
        // The option: the staff cursor stays, and goes to the caret at the stop.
        Rig r;
        r.settings.Cur5 = true;
        r.host.shown = ScriptedHost::Shown::Staff;
        r.ctl.Start();
        for (int i = 0; i < 4; ++i) r.ctl.Timer1_Timer();
        EXPECT_TRUE(r.host.staffSeen.empty());
        EXPECT_FALSE(r.host.Logged("BlockCursor"));
        r.ctl.Stop();
        EXPECT_EQ(r.host.staffSeen, (std::vector<int>{1})) << "the token under the caret";
        EXPECT_FALSE(r.host.Logged("BarCursor"));
    }
}

// Stepped by the timer, each wait runs from the previous deadline.
TEST(PlaybackController, TimerWaitsRunFromDeadlines) {
    Rig r;
    r.clock.now = 1000;
    r.ctl.Start();
    ASSERT_EQ(r.host.timer.size(), 1u);
    const long first = r.host.timer[0];
    EXPECT_GT(first, 0);
    r.clock.Advance(first + 20);  // the timer fired late
    r.ctl.Timer1_Timer();
    const long next = r.ctl.NextTick();
    r.ctl.Stop();
    // The first token's wait is shortened by the lateness of the tick.
    Rig ref;
    ref.clock.now = 1000;
    ref.ctl.Start();
    ref.ctl.Timer1_Timer();
    ref.clock.Advance(first);
    EXPECT_EQ(next, ref.ctl.NextTick() - 20);
}

// A click while playing moves the read position; while stopped it does nothing.
TEST(PlaybackController, RepositionMovesTheReadPosition) {
    Rig r;
    r.ctl.Reposition(7, false);
    r.ctl.Start();
    r.ctl.Timer1_Timer();
    r.ctl.Timer1_Timer();
    r.ctl.Reposition(9, false);  // 1-based start of "E中ミ"
    r.ctl.Timer1_Timer();
    EXPECT_EQ(r.host.selected_, (std::vector<std::string>{"C中ド", "E中ミ"}));
}

// On the sequencer's thread the host is told of queued positions; the
// window's call to FollowPlay then shows them.
TEST(PlaybackController, ThreadReportsPositionsForTheWindowToShow) {
    struct ThreadHost : ScriptedHost {
        void PositionsQueued() override {
            std::lock_guard lock(m);
            ++queued;
            more.notify_all();
        }
        int Queued() {
            std::lock_guard lock(m);
            return queued;
        }
        std::mutex m;
        std::condition_variable more;
        int queued = 0;
    };
    ThreadHost host;
    Settings settings;
    settings.gTenpoUnit = 0.01;
    RecordingMidiOut out;
    MidiOut* midi = &out;
    FakeClock clock;
    PlaybackController ctl(host, settings, midi, clock);
    ctl.Start();
    {
        std::unique_lock lock(host.m);
        host.more.wait_for(lock, test::kEventWait, [&] { return host.queued >= 2; });
    }
    ASSERT_GE(host.Queued(), 2);
    ctl.FollowPlay();
    EXPECT_FALSE(host.selected_.empty());
    ctl.Stop();
    EXPECT_TRUE(host.timer.empty()) << "the thread keeps its own time";
    EXPECT_GE(NoteOns(out), 2);
}
