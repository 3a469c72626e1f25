// One tempo reference for everything that plays: live playback (F4), the
// preview of an entered note and the settings' test scale hold a note value
// equally long at the same tempo and テンポ基準値, each through the window's
// own path. The timers are fired by hand against a fake clock, so the
// lengths are the intervals the code gave them, not how late a timer ran.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Controls.h"
#include "melody/NoteEntryPanel.h"
#include "melody/NoteTextView.h"
#include "platform/MidiOut.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "songstore/PlaybackPart.h"
#include "support/FakeClock.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

// Note-ons and note-offs with the fake clock's time they were sent at.
class StampedMidiOut : public fonel::MidiOut {
public:
    explicit StampedMidiOut(const fonel::FakeClock& clock) : clock_(clock) {}
    void ShortMsg(std::uint32_t msg) override {
        if ((msg & 0xE0) == 0x80) sent.push_back({clock_.now, msg});
    }
    void Reset() override {}
    void Close() override {}
    bool IsOpen() const override { return true; }
    // From the first note-on on: how long until its note-off; -1 if none.
    std::int64_t FirstNoteLength() const {
        for (size_t i = 0; i < sent.size(); ++i) {
            if ((sent[i].msg & 0xF0) != 0x90) continue;
            for (size_t j = i + 1; j < sent.size(); ++j)
                if ((sent[j].msg & 0xF0) == 0x80 &&
                    ((sent[j].msg >> 8) & 0x7F) == ((sent[i].msg >> 8) & 0x7F))
                    return sent[j].at - sent[i].at;
            return -1;
        }
        return -1;
    }
    struct Sent {
        std::int64_t at;
        std::uint32_t msg;
    };
    std::vector<Sent> sent;

private:
    const fonel::FakeClock& clock_;
};

class TempoReference : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ctx = fonel::test::MakeContext(home.path(), prompt, nullptr, &clock);
        w = std::make_unique<frmFonel>(*ctx);
        w->SetShowSplash(false);
        // The window's own timer steps playback, so the fake clock rules it.
        w->Playback().SetOnThread(false);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this] {
            p->Midi().SetEntries({{QStringLiteral("(標準)"), [this] {
                                       auto m = std::make_unique<StampedMidiOut>(clock);
                                       out = m.get();
                                       return std::unique_ptr<fonel::MidiOut>(std::move(m));
                                   }}});
            p->Entry().OpenMidiPort(0);
        });
        w->Form_Load();
        ASSERT_TRUE(out);
    }

    // A timer's time has come: the clock moves on by its interval and it fires.
    void Fire(QTimer* t) {
        clock.Advance(t->interval());
        QMetaObject::invokeMethod(t, "timeout");
    }

    // Chooses the tempo, its note and the reference in the settings dialog,
    // and plays the first note of the test scale in the note value given.
    // Returns the note's length; the dialog closes with OK.
    std::int64_t TestScale(const char* tempo, const char* note, int K, const char* value) {
        std::int64_t length = -1;
        QTimer::singleShot(0, w.get(), [&] {
            dlgSet* d = w->SettingsDialog();
            Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText(QString::fromUtf8(tempo));
            Ctl<QComboBox>(d, "cmbOnpu")->setCurrentText(QString::fromUtf8(note));
            Ctl<QLineEdit>(d, "txtKT")->setText(QString::number(K));
            Ctl<QComboBox>(d, "cmbOnpuTest")->setCurrentText(QString::fromUtf8(value));
            Ctl<QComboBox>(d, "cmbInpuOn")->setCurrentIndex(2);  // for the note's length
            out->sent.clear();
            QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
            QTimer* t = Ctl<QTimer>(d, "Timer1");
            Fire(t);  // note-on
            Fire(t);  // note-off
            length = out->FirstNoteLength();
            QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
            d->cmdEnd_Click(0);
        });
        w->TopButton("Set")->trigger();
        return length;
    }

    // F4 on a melody of one note of the value given.
    std::int64_t LivePlayback(const char* value) {
        w->Entry().Txt()->setPlainText(QString::fromUtf8(value) + QStringLiteral("中ド "));
        out->sent.clear();
        QTest::keyClick(w.get(), Qt::Key_F4);
        EXPECT_TRUE(w->Playback().IsPlaying());
        QTimer* t = w->Playback().findChild<QTimer*>(QStringLiteral("Timer1"));
        Fire(t);  // the first token: note-on
        Fire(t);  // its end: note-off
        QTest::keyClick(w.get(), Qt::Key_F4);
        EXPECT_FALSE(w->Playback().IsPlaying());
        return out->FirstNoteLength();
    }

    // The length key of the value, then "1": 中ド sounds for the note's length.
    std::int64_t NotePreview(const char* value) {
        QWidget* txt = w->Entry().Txt();
        QTest::keyClick(txt, static_cast<Qt::Key>(Qt::Key_A + (value[0] - 'A')));
        out->sent.clear();
        QTest::keyClick(txt, Qt::Key_1);
        QTimer* t = w->Entry().PreviewTimer();
        EXPECT_TRUE(t->isActive());
        Fire(t);
        return out->FirstNoteLength();
    }

    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::FakeClock clock;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmFonel> w;
    StampedMidiOut* out = nullptr;
};

}  // namespace

// At 15 a note lasts its nominal length (the song's own tempo); 20 plays it
// in 7/12 of that, 0 in 49/44. Rounded to whole ms, halves to even.
TEST_F(TempoReference, PlaybackPreviewAndTestScaleHoldANoteEquallyLong) {
    struct Case {
        const char* tempo;
        const char* note;    // the note value the tempo counts
        const char* value;   // the note played
        std::int64_t ms[3];  // at テンポ基準値 0, 15, 20
    };
    const Case cases[] = {
        {"100", "C", "E", {167, 150, 88}},   // 0.15 s a sixteenth
        {"150", "C", "E", {111, 100, 58}},   // 0.1 s
        {"100", "D", "E", {334, 300, 175}},  // 0.3 s
        {"40", "A.", "E", {69, 62, 36}},     // 0.0625 s, 62.5 rounds to 62
        {"240", "E", "E", {278, 250, 146}},  // 0.25 s
        {"100", "C", "C", {668, 600, 350}},  // a quarter: 0.6 s
        {"240", "A.", "C", {47, 42, 24}},    // stored as 1440: 41.7 ms a quarter
    };
    const int refs[3] = {0, 15, 20};
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            const std::string name =
                std::string(c.tempo) + " " + c.note + ", " + c.value + " at " + std::to_string(refs[k]);
            EXPECT_EQ(TestScale(c.tempo, c.note, refs[k], c.value), c.ms[k]) << "test scale, " << name;
            EXPECT_EQ(LivePlayback(c.value), c.ms[k]) << "live playback, " << name;
            EXPECT_EQ(NotePreview(c.value), c.ms[k]) << "note preview, " << name;
        }
    }
}

// The timers of what the user hears are precise ones, and the test scale
// keeps to its schedule: a note-on that comes late is ended on time and the
// notes after it start on time (lateness never adds up from note to note).
TEST_F(TempoReference, TestScaleKeepsTimeLikeLivePlayback) {
    EXPECT_EQ(w->Playback().findChild<QTimer*>(QStringLiteral("Timer1"))->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(w->Entry().PreviewTimer()->timerType(), Qt::PreciseTimer) << "note preview";
    std::vector<std::int64_t> ons, offs, dueOns, dueOffs;
    QTimer::singleShot(0, w.get(), [&] {
        dlgSet* d = w->SettingsDialog();
        QTimer* t = Ctl<QTimer>(d, "Timer1");
        EXPECT_EQ(t->timerType(), Qt::PreciseTimer) << "test scale";
        Ctl<QComboBox>(d, "cmbOnpuTest")->setCurrentText(QStringLiteral("C"));  // 600 ms at 100, 15
        QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
        out->sent.clear();
        // How late each note-on tick runs after its timer's time.
        const int late[] = {0, 7, 30, 2, 0, 9};
        std::int64_t first = -1;
        for (int k = 0; k < static_cast<int>(std::size(late)); ++k) {
            clock.Advance(t->interval() + late[k]);
            QMetaObject::invokeMethod(t, "timeout");  // note-on
            if (first < 0) first = clock.now;
            // Note k is due 601 ms (its length and the gap) after the one before.
            dueOns.push_back(first + k * 601 + late[k]);
            clock.Advance(t->interval());
            QMetaObject::invokeMethod(t, "timeout");  // note-off
            dueOffs.push_back(first + k * 601 + 600);
        }
        for (const auto& m : out->sent) ((m.msg & 0xF0) == 0x90 ? ons : offs).push_back(m.at);
        QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
        d->cmdEnd_Click(1);
    });
    w->TopButton("Set")->trigger();
    EXPECT_EQ(ons, dueOns);
    EXPECT_EQ(offs, dueOffs);
}

// The tempo changed while the test scale plays, as the dialog asks the user
// to do ("この値をいじって…"): the timer starts again from the change with the
// interval the change gives (a sixteenth at the new tempo), so the note that
// sounds ends that long after the change, the usual 1 ms gap follows and the
// notes after it have the new length, timed from the change. Tempo 120 in
// quarter notes, quarter notes: 500 ms at 15, 535 ms at 10 (a sixteenth 134
// ms), 400 ms at 150 (a sixteenth 100 ms).
TEST_F(TempoReference, TestScaleCountsFromATempoChange) {
    struct Case {
        std::int64_t at;  // ms after the first note-on
        const char* tempo;
        int K;
        std::vector<std::int64_t> due;  // note-on, note-off, ... after the first note-on
    };
    const Case cases[] = {
        // テンポ基準値 15 -> 10 in the third note, early and late
        {1250, "120", 10, {0, 500, 501, 1001, 1002, 1384, 1385, 1920, 1921, 2456}},
        {1450, "120", 10, {0, 500, 501, 1001, 1002, 1584, 1585, 2120, 2121, 2656}},
        // tempo 120 -> 150 in the third note
        {1250, "150", 15, {0, 500, 501, 1001, 1002, 1350, 1351, 1751, 1752, 2152}},
    };
    for (const Case& c : cases) {
        const std::string name =
            "tempo " + std::string(c.tempo) + ", K " + std::to_string(c.K) + " at " + std::to_string(c.at);
        std::vector<std::int64_t> heard;
        QTimer::singleShot(0, w.get(), [&] {
            dlgSet* d = w->SettingsDialog();
            QTimer* t = Ctl<QTimer>(d, "Timer1");
            Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText(QStringLiteral("120"));
            Ctl<QComboBox>(d, "cmbOnpu")->setCurrentText(QStringLiteral("C"));
            Ctl<QLineEdit>(d, "txtKT")->setText(QStringLiteral("15"));
            Ctl<QComboBox>(d, "cmbOnpuTest")->setCurrentText(QStringLiteral("C"));
            QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
            out->sent.clear();
            // The timer fires its interval after it was last started: by its
            // own tick, or by the change.
            Fire(t);
            const std::int64_t first = clock.now;
            std::int64_t started = clock.now;
            bool changed = false;
            while (out->sent.size() < c.due.size()) {
                const std::int64_t due = started + t->interval();
                if (!changed && first + c.at < due) {
                    clock.now = first + c.at;
                    Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText(QString::fromUtf8(c.tempo));
                    Ctl<QLineEdit>(d, "txtKT")->setText(QString::number(c.K));
                    changed = true;
                    EXPECT_TRUE(t->isActive()) << name;
                } else {
                    clock.now = due;
                    QMetaObject::invokeMethod(t, "timeout");
                }
                started = clock.now;
            }
            for (const auto& m : out->sent) heard.push_back(m.at - first);
            QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
            d->cmdEnd_Click(1);
        });
        w->TopButton("Set")->trigger();
        EXPECT_EQ(heard, c.due) << name;
    }
}
