// What the user sees of the music box, the song dialog and the chord player:
// texts, sizes and which commands are greyed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTableView>
#include <filesystem>
#include <fstream>

#include "Controls.h"
#include "WindowTest.h"
#include "ModalAnswer.h"
#include "melody/NoteEntryPanel.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "shell/ShellPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MidiFile.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "songstore/dlgMidiPlay.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"
#include "support/SongFile.h"

namespace fs = std::filesystem;

namespace {

class SongDialogs : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        root = Root();
        fs::create_directories(root / "log");
    }
    // withSound: a MIDI output the window opens (else none at all).
    std::unique_ptr<frmFonel> MakeWindow(bool withSound = true) {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, withSound] {
            if (!withSound) {
                p->Midi().SetEntries({});
                return;
            }
            p->Midi().SetEntries({{QStringLiteral("(標準)"), [] {
                                       return std::unique_ptr<fonel::MidiOut>(
                                           std::make_unique<fonel::RecordingMidiOut>());
                                   }}});
            p->Entry().OpenMidiPort(0);
        });
        w->Form_Load();
        return w;
    }
    fs::path root;
};

// The darkest grey drawn in the image (0 black .. 255 white).
int Darkest(const QImage& image) {
    const QImage im = image.convertToFormat(QImage::Format_RGB32);
    int darkest = 255;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) darkest = std::min(darkest, qGray(im.pixel(x, y)));
    return darkest;
}

}  // namespace

// The timbre column is read (a song's own timbre) but not seen, also when
// a layout saved by an earlier version gave it a width.
TEST_F(SongDialogs, TimbreColumnIsReadButNotShown) {
    Song("a", u"[曲情報]\r\nNeiro=66\r\nMusic=C中ド\r\n");
    for (const char16_t* saved : {u"", u"750"}) {
        SCOPED_TRACE(saved[0] ? "a saved width of 50 px" : "no saved layout");
        if (saved[0]) {
            fonel::IniFile ini(root / "Fonel.ini");
            ini.Load();
            ini.Set(u"メイン", u"lvw8Width", saved);
            ASSERT_TRUE(ini.Save());
        }
        auto w = MakeWindow();
        w->show();
        QTableView* lv = w->Box().List();
        EXPECT_TRUE(lv->isColumnHidden(fonel::kColNeiro));
        EXPECT_EQ(lv->horizontalHeader()->sectionSize(fonel::kColNeiro), 0);
        EXPECT_EQ(lv->model()->headerData(fonel::kColNeiro, Qt::Horizontal).toString(),
                  QStringLiteral("音色"));
        EXPECT_EQ(w->Box().RowText(0, fonel::kColNeiro), "66");
        EXPECT_TRUE(w->Box().SongHasOwnTimbre());
        EXPECT_EQ(w->Box().SongProgram(), 66);
        for (int c = 0; c < fonel::kColNeiro; ++c) EXPECT_FALSE(lv->isColumnHidden(c)) << "column " << c;
        w->close();
    }
}

// While a melody plays the music-box toolbar does nothing, and every button
// shows it: greyed, its picture as faint as its greyed caption. After the
// stop they work again.
TEST_F(SongDialogs, ToolbarIsGreyedWhilePlaying) {
    Song("a", u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    w->show();
    w->Entry().Txt()->setPlainText("C中ド D中レ ");
    QTest::keyClick(w.get(), Qt::Key_F4);
    ASSERT_TRUE(w->Playback().IsPlaying());
    const char* captions[] = {"新規 F6", "変更 F7", "保存 F8", "削除 F9", "ﾌｫﾙﾀﾞ"};
    for (int i = 1; i <= 5; ++i) {
        QToolButton* b = w->Box().tbMButton(i);
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(captions[i - 1]);
        EXPECT_TRUE(b->text().startsWith(QString::fromUtf8(captions[i - 1]))) << b->text().toStdString();
        EXPECT_FALSE(b->isEnabled());
        const QPixmap icon = b->icon().pixmap(w->Box().Toolbar()->iconSize(), QIcon::Disabled);
        const int caption = qGray(b->palette().color(QPalette::Disabled, QPalette::ButtonText).rgb());
        QImage onWhite(icon.size(), QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        {
            QPainter p(&onWhite);
            p.drawPixmap(0, 0, icon);
        }
        EXPECT_GE(Darkest(onWhite), caption - 8) << "the picture is darker than the greyed caption";
    }
    QTest::keyClick(w.get(), Qt::Key_F4);
    ASSERT_FALSE(w->Playback().IsPlaying());
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(w->Box().tbMButton(i)->isEnabled()) << captions[i - 1];
}

// The song dialog's captions: a song with a name is saved under
// "「name」の保存"; an unnamed one is named as a new song is, without an empty
// 「」 and without the note that a change saves under another name. A change
// with no song open has no empty 「」 either.
TEST_F(SongDialogs, SaveCaptionAndLabels) {
    Song("a", u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    const struct {
        int button;        // 3 Save, 2 Change
        const char* song;  // the song label before the click
        const char* caption;
        bool renameNote;
    } cases[] = {
        {3, "a", "「a」の保存", true},
        {3, "", "新規曲の指定", false},
        {2, "a", "「a」の曲名／コメントの変更", false},
        {2, "", "曲名／コメントの変更", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " button " + std::to_string(c.button));
        w->Box().NameLabel()->setText(QString::fromUtf8(c.song));
        QString caption;
        bool note = false, shown = false;
        AnswerModal<dlgM>(
            w.get(),
            [&](dlgM* d) {
                caption = d->windowTitle();
                note = Ctl<QLabel>(d, "lbl")->isVisible();
                Ctl<QPushButton>(d, "cmdEnd", 1)->click();
            },
            &shown);
        w->Box().tbM_ButtonClick(c.button);
        ASSERT_TRUE(shown);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(note, c.renameNote);
    }
    dlgM* d = w->Box().PropertyDialog();
    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"Label1_0", "曲名："},   {"Label1_2", "ミュージシャン："}, {"Label1_3", "ジャンル："},
        {"Label1_4", "テンポ："}, {"Label1_5", "音色："},           {"Label1_1", "コメント："},
    };
    for (const auto& l : labels)
        EXPECT_EQ(Ctl<QLabel>(d, l.name)->text(), QString::fromUtf8(l.text)) << l.name;
}

// The chord player keeps its width whatever its status says: playing or
// stopped, a long position, with or without a sound output.
TEST_F(SongDialogs, ChordPlayerKeepsItsWidth) {
    fonel::MidiSong song;
    song.events.push_back({0, 0, 0x90, 60, 100, 0, 1});
    song.events.push_back({480 * 2000, 0, 0x80, 60, 0, 0, 1});  // a song of 1,000 s
    ASSERT_TRUE(fonel::WriteFileAtomic(root / "Fonel.mid", fonel::WriteMidiFile(song)));
    const QString path = QString::fromStdString((root / "Fonel.mid").string());
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with an output" : "without an output");
        auto w = MakeWindow(sound);
        dlgMidiPlay dlg(w.get(), w->Context(), path);
        ASSERT_TRUE(dlg.Opened());
        EXPECT_EQ(dlg.Output() != nullptr, sound);
        dlg.show();
        QApplication::processEvents();
        const int width = dlg.width();
        auto bar = Ctl<QScrollBar>(&dlg, "PosBar");
        const struct {
            const char* what;
            std::function<void()> act;
        } steps[] = {
            {"stopped", [&] { dlg.cmdPlay_ButtonClick("Stop"); }},
            {"near the end", [&] { dlg.PosBar_Scroll(bar->maximum() - 1); }},
            {"playing", [&] { dlg.cmdPlay_ButtonClick("Play"); }},
            {"from the start", [&] { dlg.cmdPlay_ButtonClick("Rew"); }},
        };
        QStringList seen;
        for (const auto& s : steps) {
            s.act();
            dlg.Timer1_Timer();
            QApplication::processEvents();
            seen << Ctl<QLabel>(&dlg, "stsMode")->text() + " " + Ctl<QLabel>(&dlg, "stsPos")->text();
            EXPECT_EQ(dlg.width(), width) << s.what << ": " << seen.back().toStdString();
        }
        EXPECT_TRUE(seen[1].contains("stopped")) << seen[1].toStdString();
        EXPECT_GE(seen[1].section(' ', -1).size(), 6) << "a position of six digits";
        dlg.reject();
    }
}

// The main window is destroyed while a modal dialog of its own is open: the
// dialog, its child, goes with it, and the caller goes on as if the dialog
// was closed unanswered. The received-name question discards the song (the
// song of that name stays), a question box answers No, the chord player
// just ends; nothing is freed that was not made to be.
TEST_F(SongDialogs, TheMainWindowGoesWhileItsDialogIsOpen) {
    Song("taken", u"[曲情報]\r\nMusic=C中ド\r\n");
    Song("other", u"[曲情報]\r\nMusic=D中レ\r\n");
    const std::u16string taken = fonel::SongStore(root).LoadMusic(u"taken");
    const struct {
        const char* what;
        const char* dialog;                   // the class of the dialog shown
        std::function<bool(frmFonel*)> open;  // shows it; true when its caller got what it expected
    } cases[] = {
        {"the received-name question", "dlgMName",
         [](frmFonel* w) {
             std::u16string name = u"taken";
             return !w->Box().ChkMusicName(name) && name == u"taken";
         }},
        {"a question box over the window", "QMessageBox",
         [](frmFonel* w) {
             QtPrompt prompt(w);
             fonel::UserPrompt& box = prompt;
             return box.Ask(u"「taken」を保存しますか？", fonel::PromptButtons::YesNo) ==
                    fonel::PromptAnswer::No;
         }},
        {"the chord player", "dlgMidiPlay",
         [](frmFonel* w) {
             for (int i = 0; i < 2; ++i) w->Box().SetRowSelected(i, true);
             w->Playback().PlayStop();
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = MakeWindow();
        w->show();
        ASSERT_EQ(w->Box().RowCount(), 2);
        frmFonel* raw = w.get();
        const QPointer<frmFonel> window(raw);
        bool shown = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d || !d->inherits(c.dialog)) return;
            watch.stop();
            shown = true;
            // Closed, then destroyed by its owner while the dialog is up.
            raw->close();
            w.release();
            raw->deleteLater();
        });
        watch.start();
        EXPECT_TRUE(c.open(raw));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(window.isNull()) << "the window is gone";
        for (QWidget* t : QApplication::topLevelWidgets())
            EXPECT_FALSE(t->isVisible()) << t->metaObject()->className() << " is still shown";
        EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"taken"), taken) << "the song of that name stays";
    }
}
