#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTableView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QAction>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "HeldSplash.h"
#include "platform/IniFile.h"
#include "shell/SettingsStore.h"
#include "platform/MidiOut.h"
#include "platform/SingleInstance.h"
#include "platform/UserPrompt.h"
#include "shell/AppMain.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/PlaybackPart.h"
#include "shell/ShellPrompt.h"
#include "shell/frmSplash.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/EventWait.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

// Every test runs on its own store root.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }

    // A window as the program loads it, without the splash, with scripted
    // message boxes and a recording MIDI output.
    std::unique_ptr<frmFonel> MakeWindow() {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        return w;
    }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
};

int IndexIn(const QStringList& l, const QString& s) { return static_cast<int>(l.indexOf(s)); }

}  // namespace

TEST_F(ShellTest, LoadRunsItsStepsInOrder) {
    auto w = MakeWindow();
    QStringList seen;
    for (const char* d : {"dlgM", "dlgSet", "dlgMail", "dlgImport", "MusicBox"})
        w->SetLoadStep(d, [&seen, d] { seen << d; });
    bool visibleAtKeyTables = false;
    w->SetLoadStep("KeyTables", [&] { visibleAtKeyTables = w->isVisible(); });
    if (w->KeyView().Combo()->count() == 0) w->KeyView().Combo()->addItems({"a", "b", "c"});
    w->KeyView().Combo()->setCurrentIndex(2);

    EXPECT_EQ(w->IniPath(), Root() / "Fonel.ini");
    w->Form_Load();

    // Recorded steps follow the declared order.
    const QStringList order = w->LoadStepNames();
    int last = -1;
    for (const QString& s : w->LoadDone()) {
        int i = IndexIn(order, s);
        EXPECT_GT(i, last) << s.toStdString();
        last = i;
    }
    for (const char* s : {"Caption", "LoadFormPos", "Show", "Folders", "cmb", "Octaves", "Program"})
        EXPECT_TRUE(w->LoadDone().contains(s)) << s;
    EXPECT_EQ(seen, QStringList({"dlgM", "dlgSet", "dlgMail", "dlgImport", "MusicBox"}));
    EXPECT_TRUE(visibleAtKeyTables) << "the window shows before the tables are filled";

    EXPECT_TRUE(fs::is_directory(Root() / "log"));
    EXPECT_TRUE(fs::is_directory(Root() / "Text"));
    EXPECT_EQ(w->KeyView().Combo()->currentIndex(), 0);
    EXPECT_EQ(w->windowTitle(), "Fonel Ver 1.6Z");
    EXPECT_FALSE(w->AppEnding());
    EXPECT_FALSE(w->Playback().IsPlaying());
    EXPECT_EQ(w->Keys().gCurLenCode, u"D");
    ASSERT_FALSE(midi.messages.empty());
    EXPECT_EQ(midi.messages.back(), fonel::MidiProgram(w->Prefs().NeiroProgram()));
    w->close();
}

TEST_F(ShellTest, CloseAsksAndSaves) {
    struct Case {
        const char* name;
        bool changed;
        PromptAnswer answer;
        bool saveWorks;
        bool closes;
        int saves;
    } cases[] = {
        {"unchanged closes without a question", false, PromptAnswer::Cancel, true, true, 0},
        {"Yes saves", true, PromptAnswer::Yes, true, true, 1},
        {"No discards", true, PromptAnswer::No, true, true, 0},
        {"Cancel keeps running", true, PromptAnswer::Cancel, true, false, 0},
        {"a failed save keeps the window", true, PromptAnswer::Yes, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Root() / "Fonel.ini");
        prompt.asked.clear();
        prompt.answers = {c.answer};
        midi = {};
        auto w = MakeWindow();
        QStringList unloaded;
        for (const char* d : {"dlgM", "dlgSet", "dlgMail", "dlgImport"})
            w->SetUnloadStep(d, [&unloaded, d] { unloaded << d; });
        w->Form_Load();
        auto* lblM = w->findChild<QLabel*>("lblM");
        if (!lblM) {
            lblM = new QLabel(w->Pic());
            lblM->setObjectName("lblM");
        }
        lblM->setText("テスト曲");
        w->Box().SetMusicSaved("C中ド ");
        w->Entry().Txt()->setPlainText(c.changed ? "C中ド D中レ " : "C中ド ");
        auto layoutKept = [&] {
            fonel::IniFile ini(Root() / "Fonel.ini");
            ini.Load();
            return ini.Has(u"メイン", u"SplitTop");
        };
        int saves = 0;
        bool layoutBeforeSave = false;
        w->SetCloseSave([&] {
            ++saves;
            layoutBeforeSave = layoutKept();
            return c.saveWorks;
        });

        EXPECT_EQ(w->close(), c.closes);
        EXPECT_EQ(w->isVisible(), !c.closes);
        EXPECT_EQ(saves, c.saves);
        EXPECT_FALSE(layoutBeforeSave) << "the song is saved before the layout";
        ASSERT_EQ(prompt.asked.empty(), !c.changed);
        if (c.changed) {
            EXPECT_EQ(prompt.asked[0].text, u"「テスト曲」を保存しますか？");
            EXPECT_EQ(prompt.asked[0].buttons, fonel::PromptButtons::YesNoCancel);
        }
        if (!c.saveWorks) {
            // The save reports its own failure; the close adds no second box.
            EXPECT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(w->StatusText(), QStringLiteral("「テスト曲」を保存できませんでした。"));
        }
        // A refused close leaves everything; a close that goes ahead keeps the
        // layout, marks the end, unloads the dialogs and closes the MIDI output.
        EXPECT_EQ(layoutKept(), c.closes);
        EXPECT_EQ(w->AppEnding(), c.closes);
        EXPECT_EQ(unloaded,
                  c.closes ? QStringList({"dlgM", "dlgSet", "dlgMail", "dlgImport"}) : QStringList());
        EXPECT_EQ(midi.open, !c.closes);
        EXPECT_EQ(midi.resets, c.closes ? 1 : 0);
        if (!c.closes) {
            w->Box().SetMusicSaved(w->Entry().NoteText());
            EXPECT_TRUE(w->close());
        }
    }
}

// With no song open (an empty music box) the melody typed has no name: a
// question about saving it calls it the song being edited, not "「」".
TEST_F(ShellTest, TheSaveQuestionOfASongWithoutANameSaysWhatItIs) {
    auto w = MakeWindow();
    w->Form_Load();
    ASSERT_EQ(w->Box().RowCount(), 0);
    ASSERT_EQ(w->Box().NameLabel()->text(), QString());
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ "));
    // The close, answered Yes (a song without a name is not saved, so the
    // window stays), and a song file handed over, answered No.
    prompt.answers = {PromptAnswer::Yes, PromptAnswer::No};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(w->StatusText(), QStringLiteral("「編集中の曲」を保存できませんでした。"));
    std::ofstream(Root() / "log" / "dl.fnl", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=handed\r\nMusic=C\x92\x86\x83h \r\n";
    w->HandOver(QFile::decodeName((Root() / "log" / "dl.fnl").c_str()));
    ASSERT_GE(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, u"「編集中の曲」を保存しますか？") << "the close";
    EXPECT_EQ(prompt.asked[1].text, u"曲名は必ず入力して下さい。");
    EXPECT_EQ(prompt.asked[2].text, u"「編集中の曲」を保存しますか？") << "the hand-over";
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("handed"));
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
}

TEST_F(ShellTest, LayoutComesBackAfterRestart) {
    int editorHeight = 0, splitTop = 0;
    {
        auto w = MakeWindow();
        w->Form_Load();
        w->resize(1000, 700);  // above the smallest size that keeps every label whole
        QTest::qWait(20);
        auto sizes = w->Splitter()->sizes();
        int total = sizes[0] + sizes[1];
        w->Splitter()->setSizes({total - 150, 150});
        auto* lv = w->findChild<QTableView*>("lvwMusicBox");
        for (int i = 0; i < 6; ++i) lv->horizontalHeader()->resizeSection(i, 40 + 10 * i);
        QTest::qWait(20);
        editorHeight = w->EditArea()->height();
        splitTop = w->EditArea()->mapTo(w.get(), QPoint(0, editorHeight)).y();
        ASSERT_TRUE(w->close());
    }
    fonel::IniFile ini(Root() / "Fonel.ini");
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.Get(u"メイン", u"Width"), u"15000");
    EXPECT_EQ(ini.Get(u"メイン", u"Height"), u"10500");
    EXPECT_EQ(ini.Get(u"メイン", u"SplitTop"), QString::number(splitTop).toStdU16String());
    EXPECT_EQ(ini.Get(u"メイン", u"lvw2Width"), u"750");  // 50 px in twips

    auto w = MakeWindow();
    w->Form_Load();
    QTest::qWait(20);
    EXPECT_EQ(w->size(), QSize(1000, 700));
    EXPECT_EQ(w->EditArea()->height(), editorHeight);
    auto* lv = w->findChild<QTableView*>("lvwMusicBox");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lv->horizontalHeader()->sectionSize(i), 40 + 10 * i) << "column " << i;
    // Centred on the screen, whatever Top and Left said.
    QRect scr = w->screen()->geometry();
    EXPECT_EQ(w->pos(), QPoint(scr.x() + scr.width() / 2 - 500, scr.y() + scr.height() / 2 - 350));
    w->close();
}

TEST_F(ShellTest, LayoutKeepsTheNormalSizeOfAMaximisedWindow) {
    {
        auto w = MakeWindow();
        w->Form_Load();
        w->resize(1000, 600);
        QTest::qWait(20);
        w->showMaximized();
        QTest::qWait(50);
        ASSERT_TRUE(w->close());
    }
    fonel::IniFile ini(Root() / "Fonel.ini");
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.Get(u"メイン", u"Width"), u"15000");
    EXPECT_EQ(ini.Get(u"メイン", u"Height"), u"9000");
}

TEST_F(ShellTest, SplitterBoundsAndClick) {
    auto w = MakeWindow();
    w->Form_Load();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The list starts at its design height; a taller window goes to the editor.
    EXPECT_EQ(w->Box().List()->height(), 79);
    const int editor = w->EditArea()->height();
    w->resize(w->width(), w->height() + 100);
    QTest::qWait(20);
    EXPECT_EQ(w->Box().List()->height(), 79);
    EXPECT_EQ(w->EditArea()->height(), editor + 100);
    // Dragged to the ends, the editor keeps more than 40 px and the list 20.
    w->Splitter()->setSizes({0, 10000});
    EXPECT_GT(w->Splitter()->sizes()[0], 40);
    w->Splitter()->setSizes({10000, 0});
    EXPECT_GE(w->Splitter()->sizes()[1], 20);
    // A click on the bar that moves nothing gives the note text the keys.
    w->KeyView().Combo()->setFocus();
    QSplitterHandle* bar = w->Splitter()->handle(1);
    QTest::mousePress(bar, Qt::LeftButton);
    QTest::mouseRelease(bar, Qt::LeftButton);
    EXPECT_TRUE(w->Entry().Txt()->hasFocus());
    w->close();
}

TEST_F(ShellTest, BadLayoutValuesAreSkipped) {
    fonel::IniFile ini(Root() / "Fonel.ini");
    ini.Set(u"メイン", u"Height", u"abc");
    ini.Set(u"メイン", u"Width", u"15750,0");
    ini.Set(u"メイン", u"SplitTop", u"xyz");
    ini.Set(u"メイン", u"lvw1Width", u"1500");
    ASSERT_TRUE(ini.Save());
    auto w = MakeWindow();
    w->Form_Load();
    EXPECT_EQ(w->height(), w->StartSize().height());  // the start height kept
    EXPECT_EQ(w->width(), 1050);                      // a comma from another locale still reads
    EXPECT_EQ(w->findChild<QTableView*>("lvwMusicBox")->horizontalHeader()->sectionSize(0), 100);
    w->close();
}

TEST_F(ShellTest, SplashClosesOnSecondTickKeyOrFrameClick) {
    {
        frmSplash s;
        s.show();
        EXPECT_EQ(s.findChild<QLabel*>("lblVersion")->text(), "Fonel Ver 1.6Z");
        EXPECT_EQ(s.findChild<QLabel*>("lblProductName")->text(), "Fonel");
        EXPECT_EQ(s.findChild<QLabel*>("lblPlatform")->text(), "Linux") << "what it runs on";
        EXPECT_EQ(s.findChild<QTimer*>("Timer1")->interval(), 1000);
        s.Timer1_Timer();
        EXPECT_TRUE(s.isVisible()) << "the first tick only counts";
        s.Timer1_Timer();
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(s.result(), QDialog::Accepted);
    }
    {
        frmSplash s;
        s.show();
        QTest::keyClick(&s, Qt::Key_A);
        EXPECT_FALSE(s.isVisible());
    }
    {
        frmSplash s;
        s.show();
        QTest::mouseClick(s.findChild<QLabel*>("lblProductName"), Qt::LeftButton);
        EXPECT_TRUE(s.isVisible()) << "a click on a label does nothing";
        QTest::mouseClick(s.findChild<QFrame*>("Frame1"), Qt::LeftButton, {},
                          QPoint(3, s.findChild<QFrame*>("Frame1")->height() - 3));
        EXPECT_FALSE(s.isVisible());
    }
}

// A key on the splash closes it at once while the window still loads
// behind it: the load takes the key between its steps, not at its end.
TEST_F(ShellTest, SplashTakesAKeyWhileTheWindowLoads) {
    // Only the key closes it, however long the load takes.
    fonel::test::HeldSplash held;
    auto w = std::make_unique<frmFonel>(Ctx());
    w->SetShowWizard(false);
    w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
    QPointer<frmSplash> splash;
    QStringList seen;  // load steps, and the splash closing among them
    w->SetLoadStep("dlgImport", [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<frmSplash*>(t)) splash = s;
        ASSERT_TRUE(splash && splash->isVisible());
        QObject::connect(splash, &QDialog::finished, [&] { seen << "splash closed"; });
        // The key comes while the load goes on.
        QCoreApplication::postEvent(splash, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        seen << "key";
    });
    w->SetLoadStep("Program", [&] { seen << "last step"; });
    w->Form_Load();
    EXPECT_EQ(seen.join(", ").toStdString(), "key, splash closed, last step");
    EXPECT_TRUE(w->isVisible()) << "the window comes up loaded";
    EXPECT_TRUE(splash.isNull() || !splash->isVisible());
}

TEST_F(ShellTest, MainToolbar) {
    auto w = MakeWindow();
    w->Form_Load();
    struct Case {
        const char* key;
        const char* caption;
        bool enabled;
    } cases[] = {
        {"Mail", "ﾒｰﾙ F10", true},     {"Comm", "ｹｰﾌﾞﾙ F11", true}, {"Change", "ｲﾝﾎﾟｰﾄ F3", true},
        {"Server", "曲ｻｰﾊﾞ", true},    {"Set", "設定 F2", true},    {"Help", "ヘルプ F1", true},
        {"Close", "閉じる F12", true},
    };
    QStringList keys;
    for (QAction* a : w->TopBar()->actions()) keys << a->data().toString();
    EXPECT_EQ(keys, QStringList({"Mail", "Comm", "Change", "Server", "Set", "Help", "Close"}));
    for (const auto& c : cases) {
        QAction* a = w->TopButton(c.key);
        ASSERT_NE(a, nullptr) << c.key;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.caption)) << c.key;
        // "Set" is enabled once the settings dialog gives it its action.
        if (std::string(c.key) != "Set") { EXPECT_EQ(a->isEnabled(), c.enabled) << c.key; }
        EXPECT_FALSE(a->toolTip().isEmpty()) << c.key;
    }
    EXPECT_EQ(w->PlayButton()->text(), "再生 F4");

    // A window gives its button an action; F2 (through the key handler) then presses it.
    int opened = 0;
    bool drawnPressed = false;
    w->SetTopButtonAction("Set", [&] {
        ++opened;
        drawnPressed = w->LastButton() && w->LastButton()->isDown();
    });
    EXPECT_TRUE(w->TopButton("Set")->isEnabled());
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_F2);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(drawnPressed);
    EXPECT_EQ(w->LastButton(), nullptr);
    QTest::keyClick(w.get(), Qt::Key_F10);  // no mail window yet: nothing
    EXPECT_EQ(opened, 1);

    // While a song plays only Close is taken.
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド "));
    w->Playback().Start();
    ASSERT_TRUE(w->Playback().IsPlaying());
    w->TopButton("Set")->trigger();
    w->PressTopButton("Set");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w->LastButton(), nullptr);
    w->TopButton("Close")->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ShellTest, StartupStepsOfTheRunningCopy) {
    // A song of the old layout: its own folder under log/.
    fs::create_directories(Root() / "log" / "old");
    std::ofstream(Root() / "log" / "old" / "log.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=old\r\n";
    std::ofstream(Root() / "log" / "old" / "1.log", std::ios::binary) << "C\x92\x86\x83h ";
    // The migrated folder goes to the desktop trash: the test's own.
    struct Restore {
        const char* name;
        QByteArray value;
        bool set;
        ~Restore() { set ? qputenv(name, value) : qunsetenv(name); }
    } restoreData{"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME"), qEnvironmentVariableIsSet("XDG_DATA_HOME")};
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    // The program's start looks up the store root itself.
    const QByteArray old = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    FonelStartup st;
    st.SetShowSplash(false);
    ASSERT_TRUE(st.Main(QString()));
    EXPECT_EQ(st.StepsDone(), QStringList({"StoreRoot", "SingleInstance", "gIniPath", "Splash",
                                           "ConvOldLogFolder", "frmFonel"}));
    EXPECT_TRUE(fs::exists(Root() / "log" / "old.ini")) << "migrated before the window loads";
    EXPECT_TRUE(fs::exists(Root() / "data" / "Trash" / "files" / "old" / "1.log"));
    EXPECT_TRUE(fs::exists(Root() / "data" / "Trash" / "info" / "old.trashinfo"));
    ASSERT_TRUE(st.Window()->Box().List());
    EXPECT_EQ(st.Window()->Box().RowCount(), 1);
    EXPECT_EQ(st.IniPath(), Root() / "Fonel.ini");
    ASSERT_TRUE(st.Window());
    EXPECT_TRUE(st.Window()->isVisible());
    EXPECT_TRUE(st.Instance()->IsListening());
    st.Window()->SetQuitOnUnload(false);
    st.Window()->close();
    qputenv("FONEL_HOME", old);
}

// The splash is on the screen before the store's songs are touched: at its
// first paint no old-layout folder is migrated, no leftover temporary file
// swept, no song listed and no window made; a key closes it and the window
// comes up loaded.
TEST_F(ShellTest, SplashPaintsBeforeTheSongsAreRead) {
    fs::create_directories(Root() / "log" / "old");
    std::ofstream(Root() / "log" / "old" / "log.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=old\r\n";
    std::ofstream(Root() / "log" / "old" / "1.log", std::ios::binary) << "C\x92\x86\x83h ";
    std::ofstream(Root() / "log" / "song.ini", std::ios::binary) << "[\x8b\xc8\x8f\xee\x95\xf1]\r\n";
    const fs::path stale = Root() / "log" / ("song.ini" + std::string(fonel::kTempFileMark) + "1");
    std::ofstream(stale, std::ios::binary) << "half";
    // A crash's leftover is older than the start.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    {
        fonel::IniFile ini(Root() / "Fonel.ini");
        ini.Set(fonel::kSetSection, fonel::kSetupDoneKey, fonel::kSetupDoneValue);
        ASSERT_TRUE(ini.Save());
    }
    struct Restore {
        QString dir;
        ~Restore() { QDir::setCurrent(dir); }
    } restoreCwd{QDir::currentPath()};
    QDir::setCurrent(home.path());
    const QByteArray old = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));

    FonelStartup st;
    struct AtFirstPaint : QObject {
        FonelStartup* st;
        fs::path root, stale;
        bool painted = false, oldThere = false, staleThere = false, windowMade = true, listed = true;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (!painted && e->type() == QEvent::Paint && qobject_cast<frmSplash*>(o)) {
                painted = true;
                oldThere = fs::is_directory(root / "log" / "old");
                staleThere = fs::exists(stale);
                windowMade = st->Window() != nullptr;
                listed = fs::exists(root / "Fonel.idx");
                QCoreApplication::postEvent(
                    o, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            }
            return false;
        }
    } watch;
    watch.st = &st;
    watch.root = Root();
    watch.stale = stale;
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(st.Main(QString()));
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(watch.painted);
    EXPECT_TRUE(watch.oldThere) << "migrated before the splash showed";
    EXPECT_TRUE(watch.staleThere) << "swept before the splash showed";
    EXPECT_FALSE(watch.windowMade);
    EXPECT_FALSE(watch.listed) << "the songs were listed before the splash showed";
    EXPECT_FALSE(fs::exists(Root() / "log" / "old")) << "migrated after it";
    EXPECT_FALSE(fs::exists(stale)) << "swept after it";
    ASSERT_TRUE(st.Window());
    EXPECT_TRUE(st.Window()->isVisible());
    EXPECT_EQ(st.Window()->Box().RowCount(), 2);
    st.Window()->SetQuitOnUnload(false);
    st.Window()->close();
    qputenv("FONEL_HOME", old);
}

// While the load waits for the songs (listed on another thread at start-up)
// the splash keeps the screen; once a key has closed it the window is on the
// screen and drawn without waiting for its rows. The load still ends with
// the list filled and its first song open, and a close asked for meanwhile
// comes after the load.
TEST_F(ShellTest, WindowIsDrawnWhileItsSongsAreListed) {
    fs::create_directories(Root() / "log");
    std::ofstream(Root() / "log" / "a.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nMusic=C\x92\x86\x83h \r\n";
    auto w = MakeWindow();
    w->SetShowSplash(true);
    w->SetShowWizard(false);
    // Only the key closes the splash, however long the load takes.
    fonel::test::HeldSplash held;
    struct Painted : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override {
            seen = seen || e->type() == QEvent::Paint;
            return false;
        }
    } painted;
    w->installEventFilter(&painted);
    bool shownBehindSplash = true, drawn = false, openAfterClose = false;
    w->SetLoadStep("MusicBox", [&] {
        frmSplash* splash = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<frmSplash*>(t); s && s->isVisible()) splash = s;
        ASSERT_NE(splash, nullptr);
        w->WhileLoadWaits();
        shownBehindSplash = w->isVisible();
        QTest::keyClick(splash, Qt::Key_Space);
        drawn = QTest::qWaitFor(
                    [&] {
                        w->WhileLoadWaits();
                        return painted.seen;
                    },
                    fonel::test::kEventWaitMs) &&
                w->isVisible();
        EXPECT_EQ(w->Box().RowCount(), 0) << "drawn before the rows came";
        w->close();
        openAfterClose = w->isVisible();
        w->Box().FillMusicBox();  // the songs have come
    });
    w->Form_Load();
    EXPECT_FALSE(shownBehindSplash) << "the window came up while the splash was";
    EXPECT_TRUE(drawn) << "the window waited for its rows to be drawn";
    EXPECT_TRUE(openAfterClose) << "closed in the middle of its load";
    EXPECT_EQ(w->Box().RowCount(), 1);
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, fonel::test::kEventWaitMs))
        << "the close never came";
    w->removeEventFilter(&painted);
}

TEST_F(ShellTest, HandOverWaitsForTheLoadAndImportsTheSong) {
    auto w = MakeWindow();
    fs::create_directories(Root() / "log");
    std::ofstream(Root() / "log" / "dl.fnl", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=handed\r\nMusic=C\x92\x86\x83h \r\n";
    const QString file = QFile::decodeName((Root() / "log" / "dl.fnl").c_str());
    w->HandOver(file);
    EXPECT_TRUE(w->HandedOver().isEmpty()) << "nothing is imported before the window has loaded";
    EXPECT_TRUE(fs::exists(Root() / "log" / "dl.fnl"));
    w->Form_Load();
    EXPECT_EQ(w->HandedOver(), QStringList({file}));
    EXPECT_TRUE(fs::exists(Root() / "log" / "handed.ini"));
    ASSERT_TRUE(w->Box().List() && w->Box().CurrentRow() >= 0);
    EXPECT_EQ(w->Box().RowText(w->Box().CurrentRow()), "handed");
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
}

// Two copies of the program on one store.
TEST_F(ShellTest, SecondCopyHandsOverOrReportsAndEnds) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FONEL_HOME", home.path());
    // Offscreen no box can be seen: the program's messages go to its output.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A store already set up, so no first-run wizard waits for an answer.
    std::ofstream(Root() / "Fonel.ini", std::ios::binary)
        << "[\x90\xdd\x92\xe8]\r\n\x8f\x89\x8a\xfa\x90\xdd\x92\xe8=\x8d\xcf\r\n";
    auto start = [&](QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.start(FONEL_BIN, args);
        return p.waitForStarted(fonel::test::kEventWaitMs);
    };
    QProcess first;
    ASSERT_TRUE(start(first, {}));
    const QString server = SingleInstance::ServerNameFor(Root());
    const bool up = QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(server);
            return probe.waitForConnected(100);
        },
        fonel::test::kEventWaitMs);
    ASSERT_TRUE(up) << "the first copy listens";

    QTemporaryDir dl;
    const QString song = dl.path() + "/my song.FNL";
    {
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=x\r\n");  // [曲情報] in CP932
    }
    // A link left at the name the hand-over copies to is not written through.
    const fs::path theirs = Root() / "theirs.txt";
    std::ofstream(theirs) << "theirs";
    fs::create_directories(Root() / "log");
    fs::create_hard_link(theirs,
                         Root() / "log" / ("my song.FNL" + std::string(fonel::kTempFileMark) + "handover"));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* says;  // text of its message box ("" for none)
    } cases[] = {
        {"hands over a song file", {song}, 0, ""},
        {"reports the running copy", {}, 0, "Fonel Ver 1.6Z は既に起動されています"},
        {"a quoted path is no song file", {"\"" + song + "\""}, 0, "Fonel Ver 1.6Z は既に起動されています"},
        {"a missing song file is reported",
         {dl.path() + "/none.fnl"},
         1,
         "「none.fnl」を log フォルダにコピーできませんでした。"},
    };
    for (const auto& c : cases) {
        QProcess second;
        ASSERT_TRUE(start(second, c.args)) << c.name;
        ASSERT_TRUE(second.waitForFinished(fonel::test::kEventWaitMs)) << c.name;
        EXPECT_EQ(second.exitCode(), c.exitCode) << c.name;
        EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QString::fromUtf8(c.says))
            << c.name;
    }
    const QString handed = home.path() + "/log/my song.FNL";
    QByteArray err;
    (void)QTest::qWaitFor(
        [&] {
            first.waitForReadyRead(50);
            err += first.readAllStandardError();
            return err.contains("hand-over:");
        },
        fonel::test::kEventWaitMs);
    QStringList received;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("hand-over: ")) received << QString::fromUtf8(line.mid(11));
    EXPECT_EQ(received, QStringList({handed})) << "exactly the handed file, once";
    // The running copy took it into its store under the song's name (the
    // song file is written before the handed file goes).
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fs::exists(Root() / "log" / "x.ini") && !QFile::exists(handed); },
                        fonel::test::kEventWaitMs));
    EXPECT_TRUE(fs::exists(Root() / "log" / "x.ini"));
    EXPECT_FALSE(QFile::exists(handed));
    EXPECT_EQ(first.state(), QProcess::Running);
    std::ifstream in(theirs);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "theirs");
    first.kill();
    first.waitForFinished(fonel::test::kEventWaitMs);
    QLocalServer::removeServer(server);  // the socket a killed copy leaves behind
}

// Question boxes speak Japanese on their buttons too, and show their text as
// plain text (a song title may hold markup).
TEST_F(ShellTest, QuestionBoxesHaveJapaneseButtonsAndPlainText) {
    QTranslator* t = LoadQtTranslations();
    ASSERT_NE(t, nullptr) << "qtbase_ja is not installed (qt6-translations-l10n)";
    QString yes, no, format;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        format = box->textFormat() == Qt::PlainText ? "plain" : "other";
        box->reject();
    });
    QtPrompt box;
    fonel::UserPrompt& p = box;
    p.Ask(u"<b>曲</b>を保存しますか？", fonel::PromptButtons::YesNo);
    QCoreApplication::removeTranslator(t);
    delete t;
    EXPECT_TRUE(yes.startsWith(QStringLiteral("はい"))) << yes.toStdString();
    EXPECT_TRUE(no.startsWith(QStringLiteral("いいえ"))) << no.toStdString();
    EXPECT_EQ(format, "plain");
}

// A button whose action opened a modal window is not left drawn pressed.
TEST_F(ShellTest, ToolbarButtonsComeUpAfterTheirAction) {
    auto w = MakeWindow();
    w->Form_Load();
    bool shown = false;
    w->SetTopButtonAction("Set", [&] {
        shown = true;
        for (QToolButton* b : w->TopBar()->findChildren<QToolButton*>())
            if (b->isDown()) return;  // drawn pressed while its window is up
        ADD_FAILURE() << "F2 shows the button pressed while it acts";
    });
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F2);
    EXPECT_TRUE(shown);
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (!b->isCheckable()) { EXPECT_FALSE(b->isDown()) << b->text().toStdString(); }
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
}
