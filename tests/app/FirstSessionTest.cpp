// What a new user meets in a first session, on the real windows under the
// offscreen platform: the status line around playback, the reasons of greyed
// controls, what a paste left out, and sizes that show whole texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "Controls.h"
#include "formats/dlgImport.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "platform/Ustr.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

// Texts in failure messages as the user reads them.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

const QString kSilentPlay = QStringLiteral("音源がないので、再生しても音は鳴りません。(-_-;)");

class FirstSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    // A loaded window whose MIDI port list holds one output, or none.
    std::unique_ptr<frmFonel> MakeWindow(bool withOutput) {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->Playback().SetOnThread(false);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this, withOutput] {
            std::vector<fonel::MidiDeviceEntry> e;
            if (withOutput)
                e.push_back({QStringLiteral("(標準)"), [this] {
                                 auto m = std::make_unique<fonel::RecordingMidiOut>();
                                 outputs.push_back(m.get());
                                 return std::unique_ptr<fonel::MidiOut>(std::move(m));
                             }});
            p->Midi().SetEntries(std::move(e));
            p->Entry().OpenFirstMidiPort();
        });
        w->Form_Load();
        return w;
    }

    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    std::vector<fonel::RecordingMidiOut*> outputs;
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

// Without sound, F4 in a family view says nothing sounds; the stop brings
// back the family's limits, whichever way playback ends.
TEST_F(FirstSession, StopShowsTheFamilyLimitsAgain) {
    auto w = MakeWindow(false);
    w->show();
    const QString melody = QStringLiteral("D中ド D中レ D中ミ ");
    struct Case {
        const char* name;
        int view;
        bool byKey;  // F4 again, else the stop of a closing window or an import
    } cases[] = {
        {"Type-A, F4", 2, true},
        {"Type-H, F4", 9, true},
        {"Type-T, F4", 21, true},
        {"Type-T, stopped", 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->Entry().SetNoteText(melody);
        w->KeyView().Combo()->setCurrentIndex(c.view);
        w->KeyView().cmb_Click();
        const QString limits = Q(fonel::HandsetTypeTable[c.view].statusText);
        ASSERT_EQ(w->StatusText(), limits);

        QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
        ASSERT_TRUE(w->Playback().IsPlaying());
        EXPECT_EQ(w->StatusText(), kSilentPlay);
        if (c.byKey)
            QTest::keyClick(w->Entry().Txt(), Qt::Key_F4);
        else
            w->Playback().Stop();
        ASSERT_FALSE(w->Playback().IsPlaying());
        EXPECT_EQ(w->StatusText(), limits);
        EXPECT_EQ(w->Entry().NoteText(), melody);
    }
    w->Box().SetMusicSaved(w->Entry().NoteText());
}
