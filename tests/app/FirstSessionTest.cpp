// What a new user meets in a first session, on the real windows under the
// offscreen platform: the status line around playback, the reasons of greyed
// controls, what a paste left out, and sizes that show whole texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <filesystem>

#include "Controls.h"
#include "HeldSplash.h"
#include "WindowTest.h"
#include "formats/dlgImport.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/AppMain.h"
#include "shell/SettingsStore.h"
#include "shell/dlgSet.h"
#include "shell/frmSplash.h"
#include "songstore/OutsideSongs.h"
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

class FirstSession : public WindowTest {
protected:
    // A loaded window whose MIDI port list holds one output, or none (and
    // then what the look for outputs found); brokenOutput: an entry that
    // does not open.
    std::unique_ptr<frmFonel> MakeWindow(bool withOutput, fonel::MidiFindings found = {},
                                         bool brokenOutput = false) {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->Playback().SetOnThread(false);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this, withOutput, found, brokenOutput] {
            std::vector<fonel::MidiDeviceEntry> e;
            if (withOutput) e.push_back(RecordingPort());
            if (brokenOutput)
                e.push_back({QStringLiteral("Midi Through Port-0"),
                             [] { return std::unique_ptr<fonel::MidiOut>(); }});
            p->Midi().SetEntries(std::move(e), found);
            p->Entry().OpenFirstMidiPort();
        });
        w->Form_Load();
        return w;
    }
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

// Without sound the status sign's tip says what the program found missing,
// the settings' port list says why it is greyed and the test scale says it
// will sound nothing; with an output none of them has anything to say.
TEST_F(FirstSession, NoSoundTipsSayWhatWasFound) {
    const QString noSound = QStringLiteral("MIDIを鳴らす音源がないので、音は鳴りません。");
    const QString noFont = QStringLiteral(
        "内蔵シンセサイザーの音色（General MIDI のサウンドフォント "
        "/usr/share/sounds/sf2/default-GM.sf2）がありません。");
    const QString noAudio =
        QStringLiteral("内蔵シンセサイザーの音を出す音声出力（PulseAudio・PipeWire・ALSA）が開けません。");
    const QString noDevice = QStringLiteral("MIDI 機器（ALSA シーケンサーのポート）がありません。");
    const QString portGreyed = QStringLiteral("選べるMIDI出力がないため、選べません。");
    const QString testSilent = QStringLiteral("音源がないので、試聴しても音は鳴りません。");
    struct Case {
        const char* name;
        bool output, broken;
        fonel::MidiFindings found;
        QString why;  // the lines after the first; empty: sound
    } cases[] = {
        {"no SoundFont, no device", false, false, {true, "", false, 0}, noFont + '\n' + noDevice},
        {"no audio output, no device",
         false,
         false,
         {true, "/sf2/gm.sf2", false, 0},
         noAudio + '\n' + noDevice},
        {"a port that does not open",
         false,
         true,
         {true, "/sf2/gm.sf2", false, 1},
         QStringLiteral("MIDI 出力ポート「Midi Through Port-0」を開けませんでした。")},
        {"sound", true, false, {true, "/sf2/gm.sf2", true, 0}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx_.reset();
        auto w = MakeWindow(c.output, c.found, c.broken);
        const bool silent = !c.why.isEmpty();
        auto* sign = Ctl<QLabel>(w.get(), "stsSound");
        EXPECT_EQ(sign->isVisibleTo(w.get()), silent);
        if (silent) { EXPECT_EQ(sign->toolTip(), noSound + '\n' + c.why); }
        WithSettings(w.get(), [&](dlgSet* d) {
            auto* port = Ctl<QComboBox>(d, "cmbPort");
            auto* test = Ctl<QPushButton>(d, "cmdTest");
            EXPECT_EQ(port->isEnabled(), c.output || c.broken);
            EXPECT_EQ(port->toolTip(), port->isEnabled() ? QString() : portGreyed + '\n' + c.why);
            EXPECT_TRUE(test->isEnabled());
            EXPECT_EQ(test->toolTip(), silent ? testSilent + '\n' + c.why : QString());
        });
        w->Box().SetMusicSaved(w->Entry().NoteText());
    }
}

// The import dialog's family list is greyed but for the key-text kind, and
// its tip names that kind; the path box's tip says what the box is for.
TEST_F(FirstSession, ImportDialogTipsSayWhy) {
    auto w = MakeWindow(true);
    dlgImport* d = w->ImportWindow();
    ASSERT_NE(d, nullptr);
    auto* cmb = Ctl<QComboBox>(d, "cmb");
    const QString greyed =
        QStringLiteral("「下で選択した携帯電話タイプの着信音入力操作手順データ (*.txt)」を選ぶと使えます。");
    EXPECT_FALSE(cmb->isEnabled());
    EXPECT_EQ(cmb->toolTip(), greyed);
    for (int kind : {0, 5, 2, 0, 4}) {
        SCOPED_TRACE(kind);
        Ctl<QRadioButton>(d, "opt", kind)->click();
        EXPECT_EQ(cmb->isEnabled(), kind == 0);
        EXPECT_EQ(cmb->toolTip(), kind == 0 ? QString() : greyed);
    }
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtFPath")->toolTip(),
              QStringLiteral("インポートするファイルの場所です。「参照」で選ぶか、入力して下さい。"));
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// Text pasted into the note box that is not notes does not vanish silently:
// the status bar says what was left out; notes pasted with it go in.
TEST_F(FirstSession, PasteSaysWhatItLeftOut) {
    auto w = MakeWindow(true);
    w->show();
    struct Case {
        const char* name;
        QString clip, text, status;
    } cases[] = {
        {"a word", "hello", "D中ド ",
         QStringLiteral("貼り付けた文字のうち、音符でない「hello」を入れませんでした。")},
        {"a token cut short", QStringLiteral("C中 D中レ"), QStringLiteral("D中ド D中レ "),
         QStringLiteral("貼り付けた文字のうち、音符でない「C中」を入れませんでした。")},
        {"notes only", QStringLiteral("D中レ"), QStringLiteral("D中ド D中レ "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->Entry().SetNoteText(QStringLiteral("D中ド "));
        w->Entry().RefreshMusic();
        w->Entry().Select(4, 0);
        w->SetStatusText(QString());
        QApplication::clipboard()->setText(c.clip);
        QTest::keyClick(w->Entry().Txt(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(w->Entry().NoteText(), c.text);
        EXPECT_EQ(w->StatusText(), c.status);
    }
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// The conversion error box is wide enough for its caption beside the title
// bar's buttons, and the note naming the token keeps one line.
TEST_F(FirstSession, ConversionErrorBoxShowsTitleAndNote) {
    auto w = MakeWindow(true);
    w->show();
    w->Entry().SetNoteText(QStringLiteral("D中ド D中ミ# "));  // Type-D has no key for ミ#
    w->KeyView().Combo()->setCurrentIndex(5);
    auto* box = qobject_cast<QMessageBox*>(w->KeyView().ErrorBox());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Fonel Ver 1.6Z"));
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int bar = std::max(box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box), 24);
    // The caption and a close, a minimise and a maximise button.
    EXPECT_GE(box->width(), QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 3 * bar);
    auto* note = Ctl<QLabel>(box, "qt_msgbox_informativelabel");
    EXPECT_EQ(note->text(), QStringLiteral("2 番目の音符「D中ミ#」は、この機種では入力できません。"));
    // Room for the whole note on one line.
    EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(note->text())) << "the note breaks";
    box->close();
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

// The window cannot be made so small that a key label or a toolbar caption
// is cut: asked for 800 x 500 (or less) it keeps every button whole.
TEST_F(FirstSession, SmallestWindowKeepsEveryLabelWhole) {
    auto w = MakeWindow(true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    for (const QSize asked : {QSize(800, 500), QSize(300, 200)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(asked.width()).arg(asked.height()).toStdString());
        w->resize(asked);
        QTest::qWait(20);
        int buttons = 0;
        for (QToolButton* b : w->findChildren<QToolButton*>()) {
            if (!b->isVisibleTo(w.get()) || b->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            ++buttons;
            QString name = b->objectName();
            if (name.isEmpty() && b->defaultAction()) name = b->defaultAction()->objectName();
            name += " \"" + b->text() + "\"";
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << name.toStdString() << " is cut off";
            if (b->text().isEmpty()) continue;
            // Every line of the label whole, and the button not squeezed below
            // the height its lines take.
            int longest = 0;
            for (const QString& line : b->text().split(u'\n'))
                longest = std::max(longest, b->fontMetrics().horizontalAdvance(line));
            EXPECT_GE(b->width(), longest) << name.toStdString() << " cuts its label";
            EXPECT_GE(b->height(), b->sizeHint().height()) << name.toStdString() << " is squeezed";
        }
        EXPECT_GE(buttons, 67);
        for (QToolBar* bar : w->findChildren<QToolBar*>()) {
            if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
                EXPECT_FALSE(more->isVisible()) << bar->objectName().toStdString() << " hides buttons";
            }
        }
    }
    w->Box().SetMusicSaved(w->Entry().NoteText());
}

namespace {

// Records each message and whether the main window was on the screen then.
class WindowWatchingPrompt : public fonel::UserPrompt {
public:
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon) override {
        bool up = false;
        for (QWidget* t : QApplication::topLevelWidgets())
            up = up || (qobject_cast<frmFonel*>(t) && t->isVisible());
        said.push_back({std::u16string(text), up});
        return buttons == fonel::PromptButtons::Ok ? fonel::PromptAnswer::Ok : fonel::PromptAnswer::No;
    }
    struct Said {
        std::u16string text;
        bool windowUp;
    };
    std::vector<Said> said;
};

// Closes the splash with a key once the window's load has run every step
// and waits for it, as a user would. The splash's own timer is held, so it
// is still there however long the load took.
struct SplashKey : QObject {
    explicit SplashKey(FonelStartup& st) : st_(st) {
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, this, [this] {
            frmFonel* w = st_.Window();
            if (sent || !w || !w->LoadDone().contains(QStringLiteral("Program"))) return;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<frmSplash*>(t); s && s->isVisible()) {
                    sent = true;
                    QCoreApplication::postEvent(
                        s, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
                }
        });
        tick.start();
    }
    fonel::test::HeldSplash held;
    FonelStartup& st_;
    QTimer tick;
    bool sent = false;
};

}  // namespace

// Started on a downloaded song file, with the splash, Fonel says it read the
// song once its window is on the screen, not before.
TEST_F(FirstSession, DownloadedSongIsToldOverTheWindow) {
    {
        fonel::IniFile ini(fs::path(QFile::encodeName(home.path()).toStdString()) / "Fonel.ini");
        ini.Set(fonel::kSetSection, fonel::kSetupDoneKey, fonel::kSetupDoneValue);
        ASSERT_TRUE(ini.Save());
    }
    QTemporaryDir downloads;
    const QString fnl = downloads.filePath("dl.fnl");
    {
        fonel::IniFile song(fs::path(QFile::encodeName(fnl).toStdString()));
        song.Set(u"曲情報", u"Name", u"dl");
        song.Set(u"曲情報", u"Music", u"C中ド ");
        ASSERT_TRUE(song.Save());
    }
    const QByteArray old = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    WindowWatchingPrompt told;
    {
        FonelStartup st;
        st.SetPrompt(&told);
        SplashKey key(st);
        ASSERT_TRUE(st.Main(fnl));
        EXPECT_TRUE(key.sent) << "no splash was shown";
        ASSERT_TRUE(st.Window());
        const std::u16string loaded = fonel::DownloadLoadedMessage(u"dl");
        int seen = 0;
        for (const auto& s : told.said) {
            if (s.text != loaded) continue;
            ++seen;
            EXPECT_TRUE(s.windowUp) << "told before the window was up";
        }
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(st.Window()->Box().SongName(), QStringLiteral("dl"));
        st.Window()->SetQuitOnUnload(false);
        st.Window()->Box().SetMusicSaved(st.Window()->Entry().NoteText());
        st.Window()->close();
    }
    qunsetenv("FONEL_HOME");
    if (!old.isNull()) qputenv("FONEL_HOME", old);
}
