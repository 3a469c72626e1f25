/*
 * Drives a frmFonel window's note-entry panel with Qt test events and checks the note text it
 * builds, the status line it shows and the MIDI messages it sends. Each test gets a fresh window
 * from the fixture. The window is built on a context rooted in a temporary folder, has a recording
 * MIDI output and uses a scripted prompt that answers message boxes. Keys are sent through Type,
 * which turns the program's key codes and shift masks into Qt keys and modifiers, so cases can
 * name keys as the key tables store them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "melody/EntryKeys.h"
#include "melody/KeyEntry.h"
#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/EventWait.h"
#include "support/FakeClock.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

using fonel::kCtrlMask;
using fonel::kShiftMask;

namespace {

// A window with a recording MIDI output, scripted message boxes and its own store.
class EntryTest : public ::testing::Test {
protected:
    // The recording output is attached before any key is sent, so every preview a test causes
    // lands in midi.messages.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        w = std::make_unique<frmFonel>(Ctx());
        w->SetMidiOut(&midi);
        // The combo is padded with placeholder items up to 41 entries, so indexes chosen by Alt
        // shortcuts, such as 30 for Type-AC, exist. Setting index 0 afterwards gives every test
        // the same starting view.
        while (w->KeyView().Combo()->count() < 41)
            w->KeyView().Combo()->addItem(QStringLiteral("view %1").arg(w->KeyView().Combo()->count()));
        w->KeyView().Combo()->setCurrentIndex(0);
        // Emptied so that StatusText comparisons see only what the test's own keys set.
        w->SetStatusText(QString());
    }
    // The window is released here, while the context, prompt and recorder it was given are still
    // alive.
    void TearDown() override { w.reset(); }

    QString Text() const { return w->Entry().NoteText(); }
    // Clears through the on-screen clear key rather than by setting the text, so the panel's own
    // clearing path runs.
    void Clear() { QTest::mouseClick(w->Entry().ClearKey(), Qt::LeftButton); }
    // A key typed into the note-text box as the keyboard sends it.
    void Type(int code, int shift = 0) {
        Qt::KeyboardModifiers m;
        if (shift & kShiftMask) m |= Qt::ShiftModifier;
        if (shift & kCtrlMask) m |= Qt::ControlModifier;
        if (shift & fonel::kAltMask) m |= Qt::AltModifier;
        // Letters and digits pass unchanged because the program's codes for them equal Qt's key
        // values ('A' is 0x41 in both); only Escape, Home and Period need mapping.
        int key = code;
        switch (code) {
            case fonel::vk::Escape: key = Qt::Key_Escape; break;
            case fonel::vk::Home: key = Qt::Key_Home; break;
            case fonel::vk::Period: key = Qt::Key_Period; break;
            default: break;
        }
        QTest::keyClick(w->Entry().Txt(), static_cast<Qt::Key>(key), m);
    }
    // Finds the tool button Qt created for length action n, so the click goes through the button
    // as a user's would; qobject_cast yields null if that widget is not a tool button.
    QToolButton* FuButton(int n) {
        return qobject_cast<QToolButton*>(w->Entry().LengthBar()->widgetForAction(w->Entry().tbFuButton(n)));
    }

    // Made once on first use and kept, so every window a test builds shares one store and one
    // prompt.
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w;
};

// A key as the tables hold it: a code plus a mask of kShiftMask and kCtrlMask bits, none by
// default.
struct Key {
    int code;
    int shift = 0;
};

}  // namespace

// All three schemes must spell the same melody from their own keys, each starting from an empty
// text and length code "D".
TEST_F(EntryTest, TypingAMelodyInEachKeyScheme) {
    const char16_t* want = u"C中ド C中レ C高ミ ^ H D低ソ D.中ド# B中シ ";
    struct Case {
        int scheme;
        std::vector<Key> keys;
    } cases[] = {
        {0,
         {{'C'},
          {'1'},
          {'2'},
          {'3', kShiftMask},
          {'0'},
          {'H'},
          {'D'},
          {'5', kCtrlMask},
          {'Q'},
          {fonel::vk::Period},
          {'B'},
          {'7'}}},
        {1,
         {{'2'},
          {'A'},
          {'S'},
          {'D', kShiftMask},
          {'Z'},
          {'7'},
          {'3'},
          {'G', kCtrlMask},
          {'W'},
          {fonel::vk::Period},
          {'1'},
          {'J'}}},
        {2,
         {{'2'},
          {'C'},
          {'D'},
          {'E', kShiftMask},
          {'Z'},
          {'7'},
          {'3'},
          {'G', kCtrlMask},
          {'3', kShiftMask},
          {'C'},
          {fonel::vk::Period},
          {'1'},
          {'B'}}},
    };
    for (const auto& c : cases) {
        w->Entry().ApplyKeyScheme(c.scheme);
        Clear();
        // Reset for every case so that a length chosen in one scheme cannot carry into the next.
        w->Keys().gCurLenCode = u"D";
        for (auto k : c.keys) {
            if (k.code == fonel::vk::Period)
                QTest::keyClick(w->Entry().Txt(), Qt::Key_Period);
            else
                Type(k.code, k.shift);
        }
        EXPECT_EQ(Text(), QString::fromStdU16String(want)) << "scheme " << c.scheme;
    }
}

TEST_F(EntryTest, ShiftedDigitsPickTheOctaveOnUsAndJapaneseLayouts) {
    // What the platform reports for Shift+1..Shift+0 on each layout.
    struct Case {
        fonel::KeyLayout layout;
        int qtKey;
        int code;
    } cases[] = {
        {fonel::KeyLayout::US, Qt::Key_Exclam, '1'},
        {fonel::KeyLayout::US, Qt::Key_At, '2'},
        {fonel::KeyLayout::US, Qt::Key_NumberSign, '3'},
        {fonel::KeyLayout::US, Qt::Key_Dollar, '4'},
        {fonel::KeyLayout::US, Qt::Key_Percent, '5'},
        {fonel::KeyLayout::US, Qt::Key_AsciiCircum, '6'},
        {fonel::KeyLayout::US, Qt::Key_Ampersand, '7'},
        {fonel::KeyLayout::US, Qt::Key_Asterisk, '8'},
        {fonel::KeyLayout::US, Qt::Key_ParenLeft, '9'},
        {fonel::KeyLayout::US, Qt::Key_ParenRight, '0'},
        {fonel::KeyLayout::Japanese, Qt::Key_Exclam, '1'},
        {fonel::KeyLayout::Japanese, Qt::Key_QuoteDbl, '2'},
        {fonel::KeyLayout::Japanese, Qt::Key_NumberSign, '3'},
        {fonel::KeyLayout::Japanese, Qt::Key_Dollar, '4'},
        {fonel::KeyLayout::Japanese, Qt::Key_Percent, '5'},
        {fonel::KeyLayout::Japanese, Qt::Key_Ampersand, '6'},
        {fonel::KeyLayout::Japanese, Qt::Key_Apostrophe, '7'},
        {fonel::KeyLayout::Japanese, Qt::Key_ParenLeft, '8'},
        {fonel::KeyLayout::Japanese, Qt::Key_ParenRight, '9'},
    };
    // Shift+digit arrives as the layout's symbol, and it must map back to the digit: Shift+2
    // reports '@' on US and '"' on Japanese, and both give '2'.
    for (const auto& c : cases)
        EXPECT_EQ(fonel::EntryKeyCode(c.qtKey, 0, Qt::ShiftModifier, c.layout), c.code)
            << "layout " << int(c.layout) << " key " << c.qtKey;
    // The scan code of the physical key decides whatever the symbol.
    for (quint32 sc = 10; sc <= 19; ++sc)
        EXPECT_EQ(fonel::EntryKeyCode(Qt::Key_QuoteDbl, sc, Qt::ShiftModifier, fonel::KeyLayout::US),
                  sc == 19 ? '0' : int('1' + sc - 10));
    // Ctrl+digit and plain digits.
    EXPECT_EQ(fonel::EntryKeyCode(Qt::Key_5, 0, Qt::ControlModifier, fonel::KeyLayout::US), '5');
    // All three modifiers together give 7, so each modifier takes its own bit.
    EXPECT_EQ(fonel::EntryShift(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 7);

    // In the window: Shift+1 as "!" enters high do, Ctrl+1 low do.
    QTest::keyClick(w->Entry().Txt(), Qt::Key_Exclam, Qt::ShiftModifier);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_1, Qt::ControlModifier);
    // Shift picks the high octave and Ctrl the low one; '#' is Shift+3 on US, hence high mi.
    QTest::keyClick(w->Entry().Txt(), Qt::Key_NumberSign, Qt::ShiftModifier);
    EXPECT_EQ(Text(), QStringLiteral("D高ド D低ド D高ミ "));
}

// The same key may arrive at the window, the box or its viewport, or as a held-down repeat; each
// must add exactly one note.
TEST_F(EntryTest, EachKeyReachesTheHandlerOnce) {
    // Sent to the window, to the box and held down: one note each.
    QTest::keyClick(w.get(), Qt::Key_1);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_2);
    QTest::keyClick(w->Entry().Txt()->viewport(), Qt::Key_3);
    QTest::keyPress(w->Entry().Txt(), Qt::Key_4);
    // The final true marks this press as an auto-repeat; the expected text shows that it adds no
    // second fa.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
    QApplication::sendEvent(w->Entry().Txt(), &repeat);
    QTest::keyRelease(w->Entry().Txt(), Qt::Key_4);
    EXPECT_EQ(Text(), QStringLiteral("D中ド D中レ D中ミ D中フ "));
}

// A refused key must leave the text exactly as it was and put its reason on the status line.
TEST_F(EntryTest, RefusalsShowTheirTextAndLeaveTheText) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool triplet;  // press 3連 after the keys
        std::vector<Key> refused;
        const char16_t* status;
    } cases[] = {
        {"tie at the start",
         {},
         false,
         {{'0'}},
         u"スラーは音の後か、連続して入力してください。休符の後は駄目です。m(_ _)m"},
        {"tie after a rest",
         {{'1'}, {'G'}},
         false,
         {{'0'}},
         u"スラーは音の後か、連続して入力してください。休符の後は駄目です。m(_ _)m"},
        {"tie after a triplet",
         {{'C'}, {'1'}},
         true,
         {{'0'}},
         u"スラーは３連符／６連符の後に入力できません。m(_ _)m"},
        {"dot after a triplet",
         {{'C'}, {'1'}},
         true,
         {{fonel::vk::Period}},
         u"付点音符は、３連符／６連符の後に入力できません。m(_ _)m"},
    };
    for (const auto& c : cases) {
        Clear();
        w->Keys().gCurLenCode = u"D";
        for (auto k : c.keys) Type(k.code, k.shift);
        // The first action on the tuplet bar is pressed here as the 3連 button.
        if (c.triplet)
            QTest::mouseClick(
                w->Entry().TupletBar()->widgetForAction(w->Entry().TupletBar()->actions().at(0)),
                Qt::LeftButton);
        const QString before = Text();
        for (auto k : c.refused) {
            if (k.code == fonel::vk::Period)
                QTest::keyClick(w->Entry().Txt(), Qt::Key_Period);
            else
                Type(k.code, k.shift);
        }
        EXPECT_EQ(Text(), before) << c.name;
        EXPECT_EQ(w->StatusText(), QString::fromStdU16String(c.status)) << c.name;
    }
    // The next key clears the message.
    Type('1');
    EXPECT_EQ(w->StatusText(), QString());
}

// For every scheme, each on-screen button must produce the same non-empty text as the key the
// tables give for it.
TEST_F(EntryTest, PanelsAndButtonsEqualTheirKeys) {
    for (int scheme = 0; scheme < 3; ++scheme) {
        w->Entry().ApplyKeyScheme(scheme);
        const auto& t = w->Keys().gKeyTable;
        auto clickThenType = [&](QWidget* button, Key k, const char* what, int i) {
            Clear();
            w->Keys().gCurLenCode = u"D";
            QTest::mouseClick(button, Qt::LeftButton);
            const QString clicked = Text();
            Clear();
            w->Keys().gCurLenCode = u"D";
            // In scheme 2 a sharp is typed as Shift+3 followed by the note key, as the scheme-2
            // melody does before its 'C'.
            if (scheme == 2 && what[0] == 'S') Type('3', kShiftMask);
            prompt.answers.push_back(fonel::PromptAnswer::Yes);  // Ctrl+C in scheme 2
            Type(k.code, k.shift);
            // Emptied after each key, so an answer that was not used cannot be taken by a later
            // prompt.
            prompt.answers.clear();
            EXPECT_EQ(clicked, Text()) << what << i << " scheme " << scheme;
            EXPECT_FALSE(clicked.isEmpty()) << what << i << " scheme " << scheme;
        };
        // The 21 natural keys are 7 notes in 3 octaves: i%7 picks the table row and i/7 the
        // octave's mask, so i=15 uses t[1].ShiftMask[2].
        for (int i = 0; i < 21; ++i)
            clickThenType(w->Entry().NaturalKey(i), {t[i % 7].KeyCode, t[i % 7].ShiftMask[i / 7]}, "K", i);
        // The 15 sharp keys are 5 sharps in 3 octaves, held from row 7 on: i=12 uses
        // t[9].ShiftMask[2].
        for (int i = 0; i < 15; ++i)
            clickThenType(w->Entry().SharpKey(i), {t[7 + i % 5].KeyCode, t[7 + i % 5].ShiftMask[i / 5]}, "S",
                          i);

        // Length buttons: a length, then a note; a rest at once.
        for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
            // Buttons 6 and 12 are not in this list; each listed button n is compared with the
            // first key of its entry in the scheme's length table.
            const int code = w->Keys().gLenKeyTable[scheme][n - 1].Key[0];
            Clear();
            QTest::mouseClick(FuButton(n), Qt::LeftButton);
            Type(t[0].KeyCode);
            const QString clicked = Text();
            Clear();
            Type(code);
            Type(t[0].KeyCode);
            EXPECT_EQ(clicked, Text()) << "tbFu " << n << " scheme " << scheme;
        }
        // Dot and tie after a note.
        const int tie = w->Keys().TieTag()[0];
        // Button 13 is paired with -1, which stands for the Period key; the tie button is paired
        // with the first character of TieTag.
        for (auto [button, code] : {std::pair<QWidget*, int>{FuButton(13), -1}, {w->Entry().TieKey(), tie}}) {
            Clear();
            Type(t[1].KeyCode);
            QTest::mouseClick(button, Qt::LeftButton);
            const QString clicked = Text();
            Clear();
            Type(t[1].KeyCode);
            if (code < 0)
                QTest::keyClick(w->Entry().Txt(), Qt::Key_Period);
            else
                Type(code);
            EXPECT_EQ(clicked, Text()) << "scheme " << scheme;
            // The result must differ from the bare note, so the dot or tie really added something.
            EXPECT_NE(clicked, QStringLiteral("D中レ ")) << "scheme " << scheme;
        }
    }
    // Clear equals Shift+Esc.
    Type('1');
    QTest::mouseClick(w->Entry().ClearKey(), Qt::LeftButton);
    EXPECT_EQ(Text(), QString());
    Type('1');
    Type(fonel::vk::Escape, kShiftMask);
    EXPECT_EQ(Text(), QString());
}

TEST_F(EntryTest, LabelsFollowTheKeyScheme) {
    struct Case {
        int scheme;
        const char* k0;
        const char* k20;
        const char* s0;
        const char* s14;
        const char* fu1;
        const char* fu11;
        const char* tie;
    } cases[] = {
        {0, "ド c1", "シ s7", "cQ", "sY", "A", "J", "⌒ ﾀｲ ｽﾗｰ 0"},
        {1, "ド cA", "シ sJ", "cW", "sU", "0", "9", "⌒ ﾀｲ ｽﾗｰ Z"},
        {2, "ド cC", "シ sB", "cC", "sA", "0", "9", "⌒ ﾀｲ ｽﾗｰ Z"},
    };
    for (const auto& c : cases) {
        w->Entry().ApplyKeyScheme(c.scheme);
        EXPECT_EQ(w->Entry().NaturalKey(0)->text(), QString::fromUtf8(c.k0));
        EXPECT_EQ(w->Entry().NaturalKey(20)->text(), QString::fromUtf8(c.k20));
        EXPECT_EQ(w->Entry().SharpKey(0)->text(), QString::fromUtf8(c.s0));
        EXPECT_EQ(w->Entry().SharpKey(14)->text(), QString::fromUtf8(c.s14));
        EXPECT_EQ(w->Entry().tbFuButton(1)->text(), QString::fromUtf8(c.fu1));
        EXPECT_EQ(w->Entry().tbFuButton(11)->text(), QString::fromUtf8(c.fu11));
        EXPECT_EQ(w->Entry().TieKey()->text(), QString::fromUtf8(c.tie));
        // The Tag property holds the tie key alone, which is the label's last character.
        EXPECT_EQ(w->Entry().TieKey()->property("Tag").toString(), QString::fromUtf8(c.tie).right(1));
        // Tool tips keep the default keys.
        EXPECT_EQ(w->Entry().NaturalKey(20)->toolTip(), QStringLiteral("[高音シ] キー入力：Shift+７"));
        EXPECT_EQ(w->Entry().SharpKey(5)->toolTip(), QStringLiteral("[中音ド＃] キー入力：Ｑ"));
        EXPECT_EQ(w->Entry().SharpKey(0)->toolTip(), QStringLiteral("[低音ド＃] キー入力：Ctrl+Ｑ"));
    }
}

TEST_F(EntryTest, PreviewMessagesInEachInputSoundMode) {
    using fonel::MidiNoteOff;
    using fonel::MidiNoteOn;
    // Mode 0: nothing sounds.
    w->Prefs().InpuOn = 0;
    Type('1');
    EXPECT_TRUE(midi.messages.empty());
    // Mode 1: on at the press, off at the release.
    w->Prefs().InpuOn = 1;
    QTest::keyPress(w->Entry().Txt(), Qt::Key_1);
    // Key '1' sounds note 72 at once, and nothing more until the key is released.
    EXPECT_EQ(midi.messages, std::vector<std::uint32_t>({MidiNoteOn(72)}));
    QTest::keyRelease(w->Entry().Txt(), Qt::Key_1);
    EXPECT_EQ(midi.messages, std::vector<std::uint32_t>({MidiNoteOn(72), MidiNoteOff(72)}));
    // Mode 2: off when the note's length is over (an eighth at tempo 100: 300 ms).
    midi.messages.clear();
    w->Prefs().InpuOn = 2;
    Type('2', kShiftMask);
    // Shift+2 is high re, note 86, and its off is left to the preview timer.
    EXPECT_EQ(midi.messages, std::vector<std::uint32_t>({MidiNoteOn(86)}));
    EXPECT_TRUE(w->Entry().PreviewTimer()->isActive());
    EXPECT_EQ(w->Entry().PreviewTimer()->interval(), 300);
    {
        QSignalSpy fired(w->Entry().PreviewTimer(), &QTimer::timeout);
        ASSERT_TRUE(fired.wait(fonel::test::kEventWaitMs));
    }
    EXPECT_EQ(midi.messages, std::vector<std::uint32_t>({MidiNoteOn(86), MidiNoteOff(86)}));
    // On-screen key in mode 2: the release ends it early, and nothing more
    // comes when the note's length is over.
    midi.messages.clear();
    // Natural key 8 is i%7=1 and i/7=1, re in the middle octave, note 74; the click's release
    // sends the off at once.
    QTest::mouseClick(w->Entry().NaturalKey(8), Qt::LeftButton);
    EXPECT_EQ(midi.messages, std::vector<std::uint32_t>({MidiNoteOn(74), MidiNoteOff(74)}));
    // If the length timer is still running, it is waited out, and pending events are run, so that
    // a late second off would show in the count.
    if (w->Entry().PreviewTimer()->isActive()) {
        QSignalSpy fired(w->Entry().PreviewTimer(), &QTimer::timeout);
        ASSERT_TRUE(fired.wait(fonel::test::kEventWaitMs));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(midi.messages.size(), 2u);
}

TEST_F(EntryTest, AltAThenAltCChoosesTypeAC) {
    fonel::FakeClock clock;
    // A fake clock makes the Alt-pair window exact instead of depending on real time.
    w->Entry().Keys().SetClock(clock);
    QSignalSpy spy(w->KeyView().Combo(), &QComboBox::currentIndexChanged);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 2);  // Type-A
    // At 999 ms after Alt+A, Alt+C still joins it into Type-AC at index 30.
    clock.Advance(999);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 30);  // Type-AC
    // Two changes are expected, 0 to 2 and then 2 to 30, and the second reports 30.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 30);

    QTest::keyClick(w->Entry().Txt(), Qt::Key_A, Qt::AltModifier);
    // At a full 1000 ms the pair no longer joins, so Alt+C alone picks Type-C at index 4.
    clock.Advance(1000);
    QTest::keyClick(w->Entry().Txt(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 4);  // Type-C
    QTest::keyClick(w->Entry().Txt(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 0);
    EXPECT_EQ(Text(), QString());  // Alt keys enter nothing
}

TEST_F(EntryTest, ClipboardKeysKeepTheGrammar) {
    Type('1');
    Type('2');
    QApplication::clipboard()->setText(QStringLiteral("E高ミ ^ nonsense"));
    // The paste goes in at the start, before the typed "D中ド D中レ ".
    Type(fonel::vk::Home);
    Type('V', kCtrlMask);
    // Only the part of the clipboard that fits the note grammar, "E高ミ ^", is kept; "nonsense" is
    // dropped.
    EXPECT_EQ(Text(), QStringLiteral("E高ミ ^ D中ド D中レ "));
}

TEST_F(EntryTest, NoDeviceShowsTheTextAndEntryGoesOn) {
    // The test only makes sense without any output, so it is skipped when the ALSA sequencer or
    // FluidSynth audio is present.
    if (QFile::exists("/dev/snd/seq") || fonel::FluidSynthOut::AudioAvailable())
        GTEST_SKIP() << "this machine has a MIDI output";
    w->Entry().OpenMidi();
    EXPECT_EQ(w->MidiOut(), nullptr);
    EXPECT_TRUE(w->Midi().Names().isEmpty());
    EXPECT_EQ(w->StatusText(), QStringLiteral("MIDIを鳴らす音源がないのね？(-_-;)"));
    // Entry must keep working without a device: the key still adds its note.
    Type('1');
    EXPECT_EQ(Text(), QStringLiteral("D中ド "));
}
