/*
 * Tests MIDI output from the sound itself up to the main window. One offline FluidSynth, loaded
 * once for the file, renders audio on demand, so a test can measure loudness as time advances and
 * see whether a note sounds. Other tests give MidiDevices made-up entries to check that ports open
 * by index and that the previous port closes first. They also check that closing the port ends a
 * note still held down. The rest cover starting with no output at all: the user is told once, and
 * the device list keeps why it is empty.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

#include "Controls.h"
#include "platform/MidiDevices.h"
#include "shell/AppMain.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

// One synthesizer for the whole file: the SoundFont takes a while to load.
fonel::FluidSynthOut* Synth() {
    // Built on the first call and shared by every test below, so sound left by one test can still
    // be playing in the next; tests check the pointer for null before using it.
    static std::unique_ptr<fonel::FluidSynthOut> s =
        fonel::FluidSynthOut::CreateOffline(fonel::FluidSynthOut::SoundFontPath());
    return s.get();
}

// RMS level of the next ms milliseconds of sound.
double Level(fonel::FluidSynthOut& s, int ms) {
    // Multiplying before dividing keeps short spans exact: at a rate of 44100 Hz, 200 ms gives
    // 44100*200/1000 = 8820 samples per channel.
    const int n = s.SampleRate() * ms / 1000;
    std::vector<float> l(n), r(n);
    // Rendering moves the synth's clock forward, so each call measures the span after the previous
    // one.
    s.Render(l.data(), r.data(), n);
    double e = 0;
    for (int i = 0; i < n; ++i) e += double(l[i]) * l[i] + double(r[i]) * r[i];
    // Squares from both channels are summed, so the mean divides by 2n, all the samples taken.
    return std::sqrt(e / (2.0 * n));
}

}  // namespace

TEST(MidiDevices, OfflineSynthSoundsOnlyWhileTheNoteIsOn) {
    ASSERT_FALSE(fonel::FluidSynthOut::SoundFontPath().empty()) << "no General MIDI SoundFont";
    fonel::FluidSynthOut* s = Synth();
    ASSERT_NE(s, nullptr);
    // The limits differ: 1e-6 for untouched silence, 0.005 for a sounding note, and 1e-4 once a
    // release has had time to fade.
    EXPECT_LT(Level(*s, 200), 1e-6) << "silence before";
    s->ShortMsg(fonel::MidiNoteOn(72));
    EXPECT_GT(Level(*s, 200), 0.005) << "中ド sounds";
    s->ShortMsg(fonel::MidiNoteOff(72));
    // The level is thrown away; rendering 1.5 s only lets the release tail die out before the next
    // measure.
    Level(*s, 1500);  // the release dies away
    EXPECT_LT(Level(*s, 200), 1e-4) << "silence after the note-off";
}

TEST(MidiDevices, PreviewNoteFromTheWindowReachesTheSynth) {
    fonel::FluidSynthOut* s = Synth();
    ASSERT_NE(s, nullptr);
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    {
        frmFonel w(*ctx);
        w.SetMidiOut(s);
        w.Prefs().InpuOn = 1;
        // Lets anything left sounding by the earlier test fade out of the shared synth first.
        Level(*s, 2000);
        EXPECT_LT(Level(*s, 100), 1e-4);
        QTest::keyPress(w.Entry().Txt(), Qt::Key_1);
        EXPECT_GT(Level(*s, 200), 0.005);
        QTest::keyRelease(w.Entry().Txt(), Qt::Key_1);
        Level(*s, 1500);
        EXPECT_LT(Level(*s, 200), 1e-4);
        // Detached before the window is destroyed at the closing brace, since the synth outlives
        // it.
        w.SetMidiOut(nullptr);
    }
}

TEST(MidiDevices, PortListOpensByIndex) {
    // Each Fake adds its id to closed when destroyed, which shows when a port was closed.
    struct Fake : fonel::RecordingMidiOut {
        explicit Fake(int id, std::vector<int>* closed) : id(id), closed(closed) {}
        ~Fake() override { closed->push_back(id); }
        int id;
        std::vector<int>* closed;
    };
    std::vector<int> opened, closed;
    fonel::MidiDevices d;
    // Every open attempt is recorded in opened, including one whose factory returns null.
    auto entry = [&](const char* name, int id, bool ok) {
        return fonel::MidiDeviceEntry{QString::fromUtf8(name),
                                      [&, id, ok]() -> std::unique_ptr<fonel::MidiOut> {
                                          opened.push_back(id);
                                          if (!ok) return nullptr;
                                          return std::make_unique<Fake>(id, &closed);
                                      }};
    };
    d.SetEntries({entry("(標準)", 0, true), entry("port a", 1, true), entry("broken", 2, false)});
    EXPECT_EQ(d.Names(), QStringList({"(標準)", "port a", "broken"}));
    ASSERT_NE(d.Open(0), nullptr);
    EXPECT_EQ(d.CurrentIndex(), 0);
    ASSERT_NE(d.Open(1), nullptr);
    EXPECT_EQ(closed, std::vector<int>({0}));  // the old one closed first
    // Entry 2's factory runs and fails, and port 1 is still closed, so no port is current
    // afterwards.
    EXPECT_EQ(d.Open(2), nullptr);
    // Index 3 is out of range: no factory runs, so opened stays {0, 1, 2}.
    EXPECT_EQ(d.Open(3), nullptr);
    EXPECT_EQ(d.Current(), nullptr);
    EXPECT_EQ(opened, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(closed, std::vector<int>({0, 1}));
}

TEST(MidiDevices, WindowStopsSendingToAClosedOutput) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    {
        frmFonel w(*ctx);
        std::vector<std::uint32_t> sent;
        struct Rec : fonel::RecordingMidiOut {
            explicit Rec(std::vector<std::uint32_t>* s) : s(s) {}
            void ShortMsg(std::uint32_t m) override { s->push_back(m); }
            std::vector<std::uint32_t>* s;
        };
        w.Midi().SetEntries({{QStringLiteral("(標準)"), [&]() -> std::unique_ptr<fonel::MidiOut> {
                                  return std::make_unique<Rec>(&sent);
                              }}});
        ASSERT_TRUE(w.Entry().OpenMidiPort(0));
        w.Prefs().InpuOn = 1;
        QTest::keyPress(w.Entry().Txt(), Qt::Key_1);
        // The MIDI file player takes the port: the sounding note ends first.
        w.Midi().Close();
        EXPECT_EQ(w.MidiOut(), nullptr);
        // Closing sends the note-off for key 1 while the key is still down; after that nothing
        // more is sent, yet the typed notes still reach the text.
        EXPECT_EQ(sent, std::vector<std::uint32_t>({fonel::MidiNoteOn(72), fonel::MidiNoteOff(72)}));
        QTest::keyRelease(w.Entry().Txt(), Qt::Key_1);
        QTest::keyClick(w.Entry().Txt(), Qt::Key_2);
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_EQ(w.Entry().NoteText(), QStringLiteral("D中ド D中レ "));
    }
}

TEST(MidiDevices, ProgramStartsWithoutASoundDevice) {
    // The test needs a machine where enumerating finds nothing.
    if (QFile::exists("/dev/snd/seq") || fonel::FluidSynthOut::AudioAvailable())
        GTEST_SKIP() << "this machine has a MIDI output";
    fonel::MidiDevices d;
    d.Enumerate();
    EXPECT_TRUE(d.Names().isEmpty());
    EXPECT_EQ(d.Open(0), nullptr);

    QTemporaryDir home;
    // The program's start looks up the store root itself.
    const QByteArray old = qgetenv("FONEL_HOME");
    // Restored at the end, so later tests see the variable as it was.
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    {
        FonelStartup st;
        st.SetShowSplash(false);
        ASSERT_TRUE(st.Main(QString()));
        ASSERT_TRUE(st.Window());
        EXPECT_TRUE(st.Window()->LoadDone().contains("OpenMidi"));
        EXPECT_EQ(st.Window()->MidiOut(), nullptr);
        EXPECT_TRUE(st.Window()->isVisible());
        QTest::keyClick(st.Window()->Entry().Txt(), Qt::Key_1);
        EXPECT_EQ(st.Window()->Entry().NoteText(), QStringLiteral("D中ド "));
        // Closing must neither quit the application nor ask about saving the melody just typed.
        st.Window()->SetQuitOnUnload(false);
        st.Window()->Box().SetMusicSaved(st.Window()->Entry().NoteText());
        st.Window()->close();
    }
    qputenv("FONEL_HOME", old);
}

// Without any output the window says so once, after its load, with no box;
// the settings dialog's port list says it too instead of standing empty.
TEST(MidiDevices, WithoutAnOutputTheUserIsToldOnce) {
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    const QString msg = QStringLiteral("MIDIを鳴らす音源がないのね？(-_-;)");
    {
        frmFonel w(*ctx);
        w.SetShowSplash(false);
        w.SetLoadStep("OpenMidi", [&] {
            // An empty list stands in for a machine with no outputs before the window opens the
            // first port.
            ctx->midiDevices.SetEntries({});
            w.Entry().OpenFirstMidiPort();
        });
        w.Form_Load();
        EXPECT_EQ(w.MidiOut(), nullptr);
        EXPECT_EQ(w.StatusText(), msg);
        // The message goes to the status bar only: the prompt was asked nothing.
        EXPECT_TRUE(prompt.asked.empty());
        ASSERT_NE(w.SettingsDialog(), nullptr);
        w.SettingsDialog()->ShowSettings();
        ASSERT_EQ(Ctl<QComboBox>(w.SettingsDialog(), "cmbPort")->count(), 1);
        EXPECT_EQ(Ctl<QComboBox>(w.SettingsDialog(), "cmbPort")->itemText(0), msg);
        // The list shows the message as its one item and is disabled, so it cannot be chosen as a
        // port.
        EXPECT_FALSE(Ctl<QComboBox>(w.SettingsDialog(), "cmbPort")->isEnabled());
        QTest::keyClick(w.Entry().Txt(), Qt::Key_1);
        EXPECT_EQ(w.Entry().NoteText(), QStringLiteral("D中ド "));
        w.Box().SetMusicSaved(w.Entry().NoteText());
        w.close();
    }
}

// The look for this machine's outputs keeps what it found, so an empty list
// always comes with a reason the user can read.
TEST(MidiDevices, LookingForOutputsKeepsWhatItFound) {
    fonel::MidiDevices d;
    d.Enumerate();
    const fonel::MidiFindings& f = d.Found();
    EXPECT_TRUE(f.looked);
    EXPECT_EQ(f.soundFont, fonel::FluidSynthOut::SoundFontPath());
    // Audio found means the synthesizer is listed; an empty list must carry a reason.
    if (f.audio) { EXPECT_FALSE(d.Names().isEmpty()) << "the synthesizer is listed"; }
    if (d.Names().isEmpty()) { EXPECT_FALSE(d.NoSoundReason().isEmpty()); }
    // A list given by a test was not looked for: no reason is made up.
    d.SetEntries({});
    // Entries given by SetEntries clear looked, so no reason is given for their absence.
    EXPECT_FALSE(d.Found().looked);
    EXPECT_TRUE(d.NoSoundReason().isEmpty());
}
