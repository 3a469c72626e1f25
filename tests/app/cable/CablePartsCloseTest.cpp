// A read of a song in three parts in the running program while the main
// window closes (a session logout closes it). Once the handset's bytes are
// all read and the parts go into the music box, they go in together: a
// close then leaves every part stored and the run reported as done. A
// close while the handset is still sending stores no part. What is judged
// is the song files on disk and what the run reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <future>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../core/cable/CableTestSupport.h"
#include "../Controls.h"
#include "../ModalAnswer.h"
#include "../NoFileOverride.h"
#include "../WaitFor.h"
#include "CommControls.h"
#include "HandsetSim.h"
#include "TransferRig.h"
#include "cable/frmComm.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "mail/RecvMailParser.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "support/EarlierStores.h"
#include "support/FatImage.h"
#include "support/RecordingMidiOut.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel::test;
using fonel::test::hs::ParseTune;
using fonel::test::hs::Sjis;

namespace {

// The song files of the store, by file name.
std::set<std::string> SongFiles(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "log", ec))
        if (e.path().extension() == ".ini") names.insert(e.path().filename().string());
    return names;
}

// Slot 1 of the handset holds "Rd" in three parts.
void HoldSong(HandsetSim& sim) {
    const std::array<hs::Tune, 3> tunes = {ParseTune(u"C中ド D中レ "), ParseTune(u"E中ミ "),
                                           ParseTune(u"B低ソ ")};
    switch (sim.family) {
        case Family::AD:
            sim.AD[1] = {
                Sjis(u"Rd"), 2, {hs::EventsAD(tunes[0]), hs::EventsAD(tunes[1]), hs::EventsAD(tunes[2])}};
            break;
        case Family::AC: sim.AC[1] = hs::TypeACImage(1, 0x0A, u"Rd", tunes); break;
        default: sim.AC2[1] = hs::MldFile(u"Rd", 150, {tunes[0], tunes[1], tunes[2]}); break;
    }
}

// The step whose reply carries the song (the handset holds it back until
// the window has closed, when the close is to come during the read).
const char* SongStep(Family f) {
    switch (f) {
        case Family::AD: return "first song";
        case Family::AC: return "step 14";
        default: return "song 1 block 0";
    }
}

// A read of slot 1 in the running program: a store in a temporary folder
// (or at store), the simulated handset holding "Rd" (HoldSong) on a pty set
// as COM1, the main window over the store and its cable window. A test
// fills the store, then opens the windows; they go before the handset stops.
struct WindowRead {
    explicit WindowRead(Family f, const fs::path& store = {})
        : root(store.empty() ? PathOf(home.path()) : store), sim(f) {
        HoldSong(sim);
        fonel::SongStore(root).EnsureFolders();
    }
    // A song in the store, as a save without key texts writes it.
    bool Hold(std::u16string_view name, std::u16string_view music, const fonel::SongHeader& h = {},
              std::u16string_view icon = u"1") const {
        return fonel::SongStore(root)
            .SaveSong(name, icon, h, music, {}, fonel::DefaultFamilyTextMaker())
            .songWritten;
    }
    // Starts the handset on steps (its read of slot 1 when none) and opens
    // the windows; false when a pty or a window cannot be had.
    bool Open(std::optional<Steps> steps = std::nullopt) {
        if (!home.isValid() || !handset.ok()) return false;
        handset.Script(steps ? std::move(*steps) : sim.Read(1));
        handset.Start();
        fonel::IniFile::WriteValue(fonel::IniPathIn(root), fonel::kCommSection, u"COM1",
                                   fonel::FromUtf8(handset.SlavePath()));
        ctx = fonel::test::MakeContext(QFile::decodeName(root.c_str()), prompt, &secrets);
        w = std::make_unique<frmFonel>(*ctx);
        LoadQuietly(*w, midi);
        w->SetQuitOnUnload(false);
        w->show();
        com = OpenCableWindow(*w);
        if (com.isNull()) return false;
        ui.emplace(com);
        com->SetTiming(PtyTiming());
        return true;
    }
    void Read() const { QTest::mouseClick(ui->cmdRead[0], Qt::LeftButton); }
    std::string Log() const { return ui->txtLog->toPlainText().toStdString(); }
    bool HandsetEnded() const { return handset.WaitEndsWith(fonel::HexBytes("1F 07 0D")); }

    QTemporaryDir home;
    const fs::path root;
    PtyHandset handset;
    HandsetSim sim;
    fonel::HookedPrompt prompt;
    MemorySecretStore secrets;
    std::unique_ptr<AppContext> ctx;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<frmFonel> w;
    QPointer<frmComm> com;
    std::optional<CommControls> ui;
};

// The main window closes at each point of the store step, the close
// posted when a part's row joins the music box (so it comes as an event
// between two things the window does, as a logout's would), or while the
// handset still holds back the song.
TEST(CablePartsCloseTest, TheMainWindowClosesDuringAMultiPartRead) {
    const std::set<std::string> all = {"Rd.ini", "Rd-Sub1.ini", "Rd-Sub2.ini"};
    const struct {
        const char* what;
        int afterRows;  // the close comes once this many parts are stored; 0: during the read
    } points[] = {
        {"during the read", 0},
        {"after the first part", 1},
        {"after the second part", 2},
        {"after the last part", 3},
    };
    for (const Family f : {Family::AC, Family::AC2, Family::AD}) {
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(FamilyName(f)) + ", " + p.what);
            WindowRead r(f);
            std::atomic<bool> closed{false};
            Steps steps = r.sim.Read(1);
            int songStep = -1;
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (steps[i].name == SongStep(f)) songStep = static_cast<int>(i);
            ASSERT_GE(songStep, 0);
            if (p.afterRows == 0)
                steps[static_cast<std::size_t>(songStep)].until = [&] { return closed.load(); };
            ASSERT_TRUE(r.Open(std::move(steps)));
            frmFonel& w = *r.w;
            // No wait runs out before the close, however slow the machine
            // (PtyTiming).
            int rows = 0;
            QObject::connect(w.Box().List()->model(), &QAbstractItemModel::rowsInserted, &w, [&] {
                if (++rows != p.afterRows) return;
                QMetaObject::invokeMethod(
                    &w,
                    [&] {
                        w.close();
                        closed = true;
                    },
                    Qt::QueuedConnection);
            });
            r.Read();
            ASSERT_TRUE(r.com->Busy());
            if (p.afterRows == 0) {
                FONEL_WAIT_FOR(r.handset.StepsDone() >= songStep, kLiveMs);
                w.close();
                closed = true;
            }
            FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
            const std::string log = r.Log();
            EXPECT_TRUE(closed) << log;
            EXPECT_FALSE(w.isVisible()) << "the main window has closed";
            const fonel::TransferResult& res = r.com->LastResult();
            if (p.afterRows == 0) {
                EXPECT_EQ(SongFiles(r.root), std::set<std::string>{}) << log;
                EXPECT_EQ(res.outcome, fonel::TransferOutcome::Failed) << log;
                EXPECT_TRUE(res.stored.empty());
                EXPECT_EQ(log.find("書込み中．．．完了"), std::string::npos) << log;
            } else {
                EXPECT_EQ(SongFiles(r.root), all) << log;
                EXPECT_EQ(res.outcome, fonel::TransferOutcome::Done) << log;
                EXPECT_EQ(res.stored, (std::vector<std::u16string>{u"Rd-Sub2", u"Rd-Sub1", u"Rd"}));
                EXPECT_NE(log.find("書込み中．．．完了"), std::string::npos) << log;
                const fonel::SongStore songs(r.root);
                EXPECT_EQ(songs.LoadMusic(u"Rd"), u"C中ド D中レ ");
                EXPECT_EQ(songs.LoadMusic(u"Rd-Sub1"), u"E中ミ ");
                EXPECT_EQ(songs.LoadMusic(u"Rd-Sub2"), u"B低ソ ");
            }
            EXPECT_TRUE(r.HandsetEnded()) << log;
        }
    }
}

// A part of the read cannot be written (a folder stands where its song file
// goes): none of the read stays in the music box. A part stored before the
// failure goes again, and a song it replaced (the user chose to overwrite
// it) is back as it was, on disk, in the list and in the editor. The run
// has failed, and the log names every part. The main window may close
// while the failure's message is up: the store step still ends as it would.
TEST(CablePartsCloseTest, APartThatCannotBeStoredLeavesNoneOfTheRead) {
    const struct {
        const char* what;
        const char* blocked;  // the song file a folder stands at
        bool held;            // "Rd-Sub2" is in the store and the user overwrites it
        bool closeInMessage;  // the main window closes while the failure is told
    } cases[] = {
        {"the title part", "Rd.ini", false, false},
        {"the second part", "Rd-Sub1.ini", false, false},
        {"the title part, after one that replaced a song", "Rd.ini", true, false},
        {"the title part, the window closing in the message", "Rd.ini", true, true},
    };
    for (const Family f : {Family::AC, Family::AC2, Family::AD}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(f)) + ", " + c.what);
            WindowRead r(f);
            if (c.held) { ASSERT_TRUE(r.Hold(u"Rd-Sub2", u"F中フ ")); }
            fs::create_directories(r.root / "log" / c.blocked);
            const std::set<std::string> before = SongFiles(r.root);
            ASSERT_TRUE(r.Open());
            frmFonel& w = *r.w;
            bool asked = false;
            if (c.held)
                AnswerModal<dlgMName>(
                    &w, [](dlgMName* d) { d->cmdEnd_Click(1); }, &asked);
            int messages = 0;
            r.prompt.onMessage = [&] {
                // Only the messages of the transfer.
                if (++messages == 1 && c.closeInMessage && r.com->Busy()) w.close();
            };

            r.Read();
            FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
            const std::string log = r.Log();
            EXPECT_EQ(asked, c.held);
            if (c.closeInMessage) { FONEL_WAIT_FOR(!w.isVisible(), kLiveMs); }
            EXPECT_EQ(w.isVisible(), !c.closeInMessage);
            EXPECT_GE(messages, 1) << "the failure is told";
            EXPECT_EQ(SongFiles(r.root), before) << log;
            const fonel::TransferResult& res = r.com->LastResult();
            EXPECT_EQ(res.outcome, fonel::TransferOutcome::Failed) << log;
            EXPECT_TRUE(res.stored.empty());
            EXPECT_NE(log.find("※次の曲は登録しませんでした：Rd-Sub2、Rd-Sub1、Rd"), std::string::npos)
                << log;
            EXPECT_EQ(log.find("書込み中．．．完了"), std::string::npos) << log;
            EXPECT_EQ(w.Box().FindRow("Rd-Sub1"), -1);
            EXPECT_EQ(w.Box().FindRow("Rd"), -1);
            if (c.held) {
                EXPECT_EQ(fonel::SongStore(r.root).LoadMusic(u"Rd-Sub2"), u"F中フ ");
                EXPECT_GE(w.Box().FindRow("Rd-Sub2"), 0);
                EXPECT_EQ(w.Box().NameLabel()->text(), "Rd-Sub2");
                EXPECT_EQ(w.Entry().NoteText().toStdU16String(), u"F中フ ");
            } else {
                EXPECT_EQ(w.Box().FindRow("Rd-Sub2"), -1);
            }
            EXPECT_TRUE(r.HandsetEnded()) << log;
        }
    }
}

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// The editor puts up each received part's melody before that part is
// stored. Whatever happens in the store step (a part that cannot be
// written, the main window closed while the failure is told, as a logout
// closes it), the editor, its label and whether it is changed come out as
// they were before the read, and so does the settings' tempo (each part
// stored set it to its own; "Keep" has none to give it back). A received
// melody never goes into the song the editor named: the close's save
// question is never asked of a song the user did not change.
TEST(CablePartsCloseTest, AFailedStoreStepLeavesTheEditorAsItWas) {
    const struct {
        const char* what;
        bool keepOpen;        // "Keep" is in the store and open, unchanged
        const char* blocked;  // a folder stands at this song file
        bool textsBlocked;    // a file stands where Rd-Sub2's key texts go (Rd-Sub2 held, overwritten)
        bool closeInMessage;  // the main window closes while the first message is up
    } cases[] = {
        {"Keep open, Rd-Sub2's key texts cannot be written, closed in the message", true, nullptr, true,
         true},
        {"Keep open, the title part cannot be written", true, "Rd.ini", false, false},
        {"Keep open, the title part cannot be written, closed in the message", true, "Rd.ini", false, true},
        {"no song open, the title part cannot be written", false, "Rd.ini", false, false},
        {"no song open, the second part cannot be written", false, "Rd-Sub1.ini", false, false},
    };
    const std::u16string keepMusic = u"G中ソ A中ラ ";
    for (const Family f : {Family::AC, Family::AC2, Family::AD}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(FamilyName(f)) + ", " + c.what);
            WindowRead r(f);
            if (c.keepOpen) {
                fonel::SongHeader h;
                h.From = u"自作";
                h.Date = u"2026/01/02 03:04";
                ASSERT_TRUE(r.Hold(u"Keep", keepMusic, h, u"2"));
            }
            if (c.textsBlocked) {
                ASSERT_TRUE(r.Hold(u"Rd-Sub2", u"F中フ "));
                fs::remove_all(r.root / "Text" / "Rd-Sub2");
                std::ofstream(r.root / "Text" / "Rd-Sub2") << "not a folder";
            }
            if (c.blocked) fs::create_directories(r.root / "log" / c.blocked);
            const std::string keepBytes = FileBytes(r.root / "log" / "Keep.ini");
            const std::set<std::string> before = SongFiles(r.root);
            ASSERT_TRUE(r.Open());
            frmFonel& w = *r.w;
            w.Prefs().Families[0] = true;  // key texts are made at every store
            ASSERT_EQ(w.Box().SongName(), c.keepOpen ? "Keep" : "");
            const QString textBefore = w.Entry().NoteText();
            ASSERT_EQ(textBefore.toStdU16String(), c.keepOpen ? keepMusic : u"");
            const fonel::Settings found = w.Prefs();
            if (c.textsBlocked) AnswerModal<dlgMName>(&w, [](dlgMName* d) { d->cmdEnd_Click(1); });
            int messages = 0;
            r.prompt.onMessage = [&] {
                if (++messages == 1 && c.closeInMessage && r.com->Busy()) w.close();
            };
            // A save question, should one come, is answered Yes: that is
            // where a received melody would go into another song.
            for (int i = 0; i < 4; ++i) r.prompt.answers.push_back(fonel::PromptAnswer::Yes);

            r.Read();
            FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
            const std::string log = r.Log();
            EXPECT_GE(messages, 1) << "the failure is told\n" << log;
            if (c.closeInMessage) { FONEL_WAIT_FOR(!w.isVisible(), kLiveMs); }
            EXPECT_EQ(w.isVisible(), !c.closeInMessage) << log;
            for (const auto& a : r.prompt.asked)
                EXPECT_EQ(a.text.find(u"を保存しますか"), std::u16string::npos)
                    << "asked: " << fonel::ToUtf8(a.text) << "\n"
                    << log;
            if (c.keepOpen) {
                EXPECT_EQ(FileBytes(r.root / "log" / "Keep.ini"), keepBytes) << "Keep is as it was\n" << log;
            }
            if (!c.textsBlocked) {
                EXPECT_EQ(r.com->LastResult().outcome, fonel::TransferOutcome::Failed) << log;
                EXPECT_EQ(w.Box().FindRow("Rd"), -1);
                EXPECT_EQ(w.Box().FindRow("Rd-Sub1"), -1);
                EXPECT_EQ(w.Box().FindRow("Rd-Sub2"), -1);
            }
            EXPECT_TRUE(r.HandsetEnded());
            if (c.closeInMessage || c.textsBlocked) continue;
            // The editor as it was before the read.
            EXPECT_EQ(w.Box().SongName(), c.keepOpen ? "Keep" : "");
            EXPECT_EQ(w.Box().NameLabel()->text(), c.keepOpen ? "Keep" : "");
            EXPECT_EQ(w.Entry().NoteText(), textBefore);
            EXPECT_FALSE(w.Box().Songs().Changed());
            if (c.keepOpen) { EXPECT_EQ(w.Box().CurMusicItem(), w.Box().FindRow("Keep")); }
            EXPECT_EQ(w.Prefs().OnpuIndex, found.OnpuIndex);
            EXPECT_EQ(w.Prefs().TenpoIndex, found.TenpoIndex);
            EXPECT_EQ(w.Prefs().gTenpoUnit, found.gTenpoUnit);
            // An edit, then the close with Yes to its question: only a
            // song that was open is saved, and only with the edit (with
            // none open, the save asks for a name and the window stays).
            w.Entry().SetNoteText(textBefore + "B中シ ");
            w.close();
            EXPECT_EQ(SongFiles(r.root), before) << "only a song that was open is saved";
            if (c.keepOpen) {
                EXPECT_FALSE(w.isVisible());
                EXPECT_EQ(fonel::SongStore(r.root).LoadMusic(u"Keep"), keepMusic + u"B中シ ");
            }
        }
    }
}

// A song the take-back cannot put back stays as the read left it, and the
// log names it: a new part that cannot be deleted, or a song a part
// replaced that cannot be written back (something else took its file's
// place while the failure was told).
TEST(CablePartsCloseTest, ASongTheTakeBackCannotPutBackIsNamed) {
    const struct {
        const char* what;
        const char* spoilt;    // made a folder with a file in it while the failure is told
        const char16_t* left;  // the song left as the read stored it
    } cases[] = {
        {"a new part", "Rd-Sub1.ini", u"Rd-Sub1"},
        {"a replaced song", "Rd-Sub2.ini", u"Rd-Sub2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowRead r(Family::AD);
        ASSERT_TRUE(r.Hold(u"Rd-Sub2", u"F中フ "));
        fs::create_directories(r.root / "log" / "Rd.ini");
        ASSERT_TRUE(r.Open());
        AnswerModal<dlgMName>(r.w.get(), [](dlgMName* d) { d->cmdEnd_Click(1); });
        r.prompt.onMessage = [&] {
            const fs::path spoilt = r.root / "log" / c.spoilt;
            fs::remove(spoilt);
            fs::create_directories(spoilt);
            std::ofstream(spoilt / "x") << "x";
        };
        r.Read();
        FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
        const std::string log = r.Log();
        EXPECT_NE(log.find("※次の曲は登録しませんでした：Rd-Sub2、Rd-Sub1、Rd"), std::string::npos) << log;
        EXPECT_NE(log.find("※次の曲は元に戻せませんでした：" + fonel::ToUtf8(c.left) + "\n"),
                  std::string::npos)
            << log;
        const fonel::TransferResult& res = r.com->LastResult();
        EXPECT_EQ(res.outcome, fonel::TransferOutcome::Failed) << log;
        EXPECT_EQ(res.stored, std::vector<std::u16string>{c.left}) << log;
        EXPECT_TRUE(r.HandsetEnded()) << log;
    }
}

// An earlier version's 「あ〜」 (log/あ〜.ini, whose Name reads あ～), open
// with a singer, genre and comment, is replaced by a part the name dialog
// renamed 「あ～」 and overwrote it with, and a later part cannot be stored.
// The take-back writes the song back in its file's form, log/あ～.ini,
// listed as 「あ～」: the editor opens it there again, with its values, and
// its saves (変更 F7, 保存 F8) go on as before the read.
TEST(CablePartsCloseTest, ASongPutBackInItsFilesFormIsOpenAgain) {
    WindowRead r(Family::AD);
    fonel::test::WriteSungLookAlikeStored(r.root);
    ASSERT_TRUE(r.Hold(u"Rd-Sub2", u"F中フ "));
    const fs::path logDir = r.root / "log";
    fs::create_directories(logDir / "Rd.ini");
    ASSERT_TRUE(r.Open());
    frmFonel& w = *r.w;
    MusicBoxPanel& box = w.Box();
    box.LoadDialogs();
    const dlgM& song = *box.PropertyDialog();
    box.SelectRow(box.FindRow(QStringLiteral("あ〜")));
    box.lvwMusicBox_Click();
    ASSERT_EQ(box.NameLabel()->text(), QStringLiteral("あ〜"));
    const QString music = w.Entry().NoteText();
    ASSERT_EQ(music, QStringLiteral("G中ソ "));
    const auto hasItsValues = [&] {
        EXPECT_EQ(song.Musician(), QStringLiteral("歌手"));
        EXPECT_EQ(song.Genre(), QStringLiteral("演歌"));
        EXPECT_EQ(song.Comment(), QStringLiteral("コメント"));
    };
    hasItsValues();
    // Rd-Sub2 is renamed 「あ～」, and that overwrites 「あ〜」.
    std::vector<QString> dialogs;
    AnswerModal<dlgMName>(&w, [&](dlgMName* d) {
        dialogs.push_back(Ctl<QLineEdit>(d, "txtName")->text());
        Ctl<QLineEdit>(d, "txtName")->setText(QStringLiteral("あ～"));
        d->cmdEnd_Click(2);
        AnswerModal<dlgMName>(&w, [&](dlgMName* again) {
            dialogs.push_back(Ctl<QLineEdit>(again, "txtName")->text());
            again->cmdEnd_Click(1);
        });
    });

    r.Read();
    FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
    const std::string log = r.Log();
    EXPECT_EQ(dialogs, (std::vector<QString>{"Rd-Sub2", QStringLiteral("あ～")}));
    EXPECT_EQ(r.com->LastResult().outcome, fonel::TransferOutcome::Failed) << log;
    EXPECT_NE(log.find("※次の曲は登録しませんでした：あ～、Rd-Sub1、Rd"), std::string::npos) << log;
    EXPECT_EQ(log.find("元に戻せませんでした"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(logDir / "あ〜.ini"));
    ASSERT_TRUE(fs::is_regular_file(logDir / "あ～.ini"));
    EXPECT_TRUE(r.HandsetEnded());

    // Open again from its file, as it was.
    const int row = box.FindRow(QStringLiteral("あ～"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(box.NameLabel()->text(), QStringLiteral("あ～"));
    EXPECT_EQ(box.CurMusicItem(), row);
    EXPECT_TRUE(box.IsRowSelected(row));
    EXPECT_EQ(w.Entry().NoteText(), music);
    hasItsValues();
    EXPECT_FALSE(box.Songs().Changed());

    // 変更 F7 and 保存 F8 (with an edit), each closed with OK: the song is
    // saved with its values and the edit, and nothing is refused.
    r.prompt.asked.clear();
    const auto withDialog = [&](int button) {
        AnswerModal<dlgM>(&w, [](dlgM* d) {
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            if (!d->isVisible()) return;
            ADD_FAILURE() << "the song dialog stays up after OK";
            Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        });
        box.tbM_ButtonClick(button);
    };
    withDialog(2);
    w.Entry().SetNoteText(music + "B中シ ");
    withDialog(3);
    for (const auto& a : r.prompt.asked) ADD_FAILURE() << "told: " << fonel::ToUtf8(a.text);
    EXPECT_EQ(box.NameLabel()->text(), QStringLiteral("あ～"));
    EXPECT_FALSE(box.Songs().Changed());
    const fs::path file = logDir / "あ～.ini";
    for (const auto& [key, value] :
         {std::pair{u"Kashu", u"歌手"}, std::pair{u"Jan", u"演歌"}, std::pair{u"Body", u"コメント"},
          std::pair{u"Name", u"あ～"}, std::pair{u"Music", u"G中ソ B中シ"}})
        EXPECT_EQ(fonel::ToUtf8(fonel::IniFile::ReadValue(file, fonel::kSongSection, key)),
                  fonel::ToUtf8(value))
            << fonel::ToUtf8(key);
}

// A store on an exFAT image through FUSE when wanted, else none (the
// read's own temporary folder).
struct OnExFat {
    explicit OnExFat(bool wanted) {
        if (!wanted) return;
        scratch.emplace("fonel-exfat-");
        image.emplace(scratch->root);
    }
    // Wanted but not mounted here: why is set to the reason.
    bool Missing(std::string& why) const {
        if (!image || !image->root.empty()) return false;
        why = image->why;
        return true;
    }
    fs::path Store() const { return image ? image->root / "store" : fs::path(); }
    std::optional<ScratchDir> scratch;
    std::optional<ExFatImage> image;
};

// Fills the file system that holds file with it, until not a byte more goes in.
void FillUp(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::vector<char> block(std::size_t{1} << 20);
    for (std::size_t n = block.size(); n > 0;)
        if (::write(fd, block.data(), n) <= 0) n /= 2;
    ::close(fd);
}

// The read replaced the song open in the editor, and the take-back cannot
// write it back: the song's file holds the read's part (nothing could be
// written into "log" while the failure was told, or the file system was
// full from the first part on, so that the next part could not be stored
// either), or no song file is left (a folder took its place). The editor
// keeps the song's melody, which no file holds now, and its own singer,
// genre, comment and tempo, the settings' tempo as the read found it: the
// song counts as changed, and a close, or the next read's question, asks to
// save it, with those values. That holds too where the part is the song's
// own melody (written to the handset earlier), also named in another
// letter case (on exFAT the part then takes the song's file): what tells
// that the song was not written back is all its file holds, not its melody.
// A Cancel of 新規 F6, 変更 F7 or 保存 F8 puts back those values and that
// tempo, whatever was typed, never the part's.
TEST(CablePartsCloseTest, AnOpenSongTheTakeBackCannotPutBackCountsAsChanged) {
    enum class Spoil { ReadOnlyLog, Full, Folder };
    enum class SavedBy { Close, NextRead };
    const struct {
        const char* what;
        Spoil how;
        bool itsMelody;  // the song's melody is the part's, "B低ソ "
        bool otherCase;  // the song is 「rd-sub2」, the part 「Rd-Sub2」
        SavedBy savedBy;
    } cases[] = {
        {"its file holds the read's part, \"log\" read-only", Spoil::ReadOnlyLog, false, false,
         SavedBy::Close},
        {"\"log\" read-only, the part is the song's melody", Spoil::ReadOnlyLog, true, false,
         SavedBy::NextRead},
        {"\"log\" read-only, the part is the song's melody in another letter case", Spoil::ReadOnlyLog, true,
         true, SavedBy::Close},
        {"its file holds the read's part, the file system full", Spoil::Full, false, false, SavedBy::Close},
        {"the file system full, the part is the song's melody", Spoil::Full, true, false, SavedBy::Close},
        {"the file system full, the part is the song's melody in another letter case", Spoil::Full, true,
         true, SavedBy::NextRead},
        {"a folder stands at its file", Spoil::Folder, false, false, SavedBy::Close},
    };
    const fonel::SongHeader own{u"歌手", u"自作", u"2026/01/02 03:04", u"演歌", u"コメント", u"97", u""};
    std::string unmounted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OnExFat exfat(c.how == Spoil::Full);
        if (exfat.Missing(unmounted)) continue;
        WindowRead r(Family::AD, exfat.Store());
        const QString title = c.otherCase ? "rd-sub2" : "Rd-Sub2";
        const QString music = c.itsMelody ? QStringLiteral("B低ソ ") : QStringLiteral("F中フ ");
        ASSERT_TRUE(r.Hold(title.toStdU16String(), music.toStdU16String(), own));
        const fs::path logDir = r.root / "log";
        const fs::path filler = r.root / "filler";
        fs::create_directories(logDir / "Rd.ini");  // where there is room, the title part fails
        ASSERT_TRUE(r.Open());
        frmFonel& w = *r.w;
        MusicBoxPanel& box = w.Box();
        ASSERT_EQ(box.NameLabel()->text(), title);
        const dlgM& song = *box.PropertyDialog();
        ASSERT_EQ(song.TempoText(), "97");
        const fonel::Settings found = w.Prefs();
        AnswerModal<dlgMName>(&w, [](dlgMName* d) { d->cmdEnd_Click(1); });
        std::optional<NoFileOverride> asUser;
        bool spoilt = false;
        const auto spoil = [&] {
            if (std::exchange(spoilt, true)) return;
            switch (c.how) {
                case Spoil::ReadOnlyLog:
                    fs::permissions(logDir, fs::perms::owner_read | fs::perms::owner_exec);
                    asUser.emplace();
                    break;
                case Spoil::Full: FillUp(filler); break;
                case Spoil::Folder:
                    fs::remove(logDir / "Rd-Sub2.ini");
                    fs::create_directories(logDir / "Rd-Sub2.ini");
                    std::ofstream(logDir / "Rd-Sub2.ini" / "x") << "x";
                    break;
            }
        };
        // Full once the first part (the one replacing the song) is stored;
        // else spoilt while the failure is told.
        QMetaObject::Connection stored;
        if (c.how == Spoil::Full)
            stored = QObject::connect(box.List()->model(), &QAbstractItemModel::rowsInserted, &w, spoil);
        else
            r.prompt.onMessage = spoil;
        r.Read();
        FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
        QObject::disconnect(stored);
        asUser.reset();
        if (c.how == Spoil::ReadOnlyLog) fs::permissions(logDir, fs::perms::owner_all);
        const std::string log = r.Log();
        EXPECT_TRUE(spoilt);
        EXPECT_NE(log.find("※次の曲は元に戻せませんでした：Rd-Sub2"), std::string::npos) << log;
        if (c.how != Spoil::Folder) { EXPECT_EQ(fonel::SongStore(r.root).LoadMusic(u"Rd-Sub2"), u"B低ソ "); }
        EXPECT_TRUE(r.HandsetEnded());

        // The part's name, as its file is listed now.
        EXPECT_EQ(box.NameLabel()->text(), "Rd-Sub2");
        EXPECT_EQ(w.Entry().NoteText(), music);
        const auto hasItsValues = [&] {
            EXPECT_TRUE(box.Songs().Changed());
            EXPECT_EQ(song.Musician(), "歌手");
            EXPECT_EQ(song.Genre(), "演歌");
            EXPECT_EQ(song.Comment(), "コメント");
            EXPECT_EQ(song.TempoText(), "97");
            EXPECT_EQ(w.Prefs().OnpuIndex, found.OnpuIndex);
            EXPECT_EQ(w.Prefs().TenpoIndex, found.TenpoIndex);
            EXPECT_EQ(w.Prefs().gTenpoUnit, found.gTenpoUnit);
        };
        hasItsValues();

        // 新規 F6 (No to its save question; the dialog comes up with empty
        // text fields), 変更 F7 and 保存 F8, each with other values typed and
        // another tempo chosen, then Cancel. With no song file listed there
        // is nothing to change (F7 does nothing).
        fs::remove(filler);  // room for the saves
        for (const int button : {1, 2, 3}) {
            if (button == 2 && c.how == Spoil::Folder) continue;
            SCOPED_TRACE(button == 1   ? "新規 F6, Cancel"
                         : button == 2 ? "変更 F7, Cancel"
                                       : "保存 F8, Cancel");
            r.prompt.asked.clear();
            r.prompt.answers = {fonel::PromptAnswer::No};
            bool shown = false;
            AnswerModal<dlgM>(
                &w,
                [](dlgM* d) {
                    Ctl<QLineEdit>(d, "txt", 2)->setText("x");
                    Ctl<QLineEdit>(d, "txt", 1)->setText("y");
                    Ctl<QComboBox>(d, "cmbJan")->setEditText("z");
                    auto* tenpo = Ctl<QComboBox>(d, "cmbTenpo");
                    tenpo->setCurrentIndex(tenpo->findText("150"));
                    Ctl<QPushButton>(d, "cmdEnd", 1)->click();
                },
                &shown);
            box.tbM_ButtonClick(button);
            EXPECT_TRUE(shown);
            EXPECT_EQ(box.NameLabel()->text(), "Rd-Sub2");
            EXPECT_EQ(song.SongName(), "Rd-Sub2");
            hasItsValues();
            std::vector<std::u16string> asked;
            for (const auto& a : r.prompt.asked) asked.push_back(a.text);
            EXPECT_EQ(asked, button == 1 ? std::vector<std::u16string>{u"「Rd-Sub2」を保存しますか？"}
                                         : std::vector<std::u16string>{});
        }

        r.prompt.asked.clear();
        r.prompt.answers = {fonel::PromptAnswer::Yes};
        std::u16string question = u"「Rd-Sub2」を保存しますか？";
        if (c.savedBy == SavedBy::Close) {
            w.close();
        } else {
            // The next read, which asks before it stores the parts; each
            // part that meets a song overwrites it (Rd-Sub1 too, where the
            // first take-back could not delete it), and the take-back, with
            // room now, writes the song saved back.
            question = fonel::RecvSaveQuestion(u"Rd-Sub2");
            const bool leftSub1 = c.how == Spoil::ReadOnlyLog;
            AnswerModal<dlgMName>(&w, [&w, leftSub1](dlgMName* d) {
                d->cmdEnd_Click(1);
                if (leftSub1) AnswerModal<dlgMName>(&w, [](dlgMName* again) { again->cmdEnd_Click(1); });
            });
            r.handset.Script(r.sim.Read(1));
            r.Read();
            FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
            EXPECT_NE(r.Log().find("※次の曲は登録しませんでした：Rd-Sub2、Rd-Sub1、Rd"), std::string::npos)
                << r.Log();
        }
        EXPECT_EQ(r.prompt.asked.empty() ? u"" : r.prompt.asked.front().text, question);
        if (c.how == Spoil::Folder) {
            // Nothing can hold it there: the save is refused, the window stays.
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.Entry().NoteText(), music);
            continue;
        }
        EXPECT_EQ(w.isVisible(), c.savedBy != SavedBy::Close);
        EXPECT_EQ(fonel::SongStore(r.root).LoadMusic(u"Rd-Sub2"), music.toStdU16String());
        const fs::path file = fonel::SongStore(r.root).SongPath(u"Rd-Sub2");
        for (const auto& [key, value] : {std::pair{u"Kashu", u"歌手"}, std::pair{u"Jan", u"演歌"},
                                         std::pair{u"Body", u"コメント"}, std::pair{u"Tenpo", u"97"}})
            EXPECT_EQ(fonel::ToUtf8(fonel::IniFile::ReadValue(file, fonel::kSongSection, key)),
                      fonel::ToUtf8(value))
                << fonel::ToUtf8(key);
        if (c.savedBy == SavedBy::NextRead) {
            // Saved, and put back as saved: nothing is changed any more.
            EXPECT_FALSE(box.Songs().Changed());
            EXPECT_EQ(song.Musician(), "歌手");
        }
    }
    if (!unmounted.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << unmounted;
}

// The open song 「rd-sub2」, with its singer, genre, comment and tempo, is
// replaced by the handset's part 「Rd-Sub2」 (answered overwrite), and a
// later part cannot be stored. The take-back puts the song back under its
// own spelling, file and Name, on a file system that folds letters (exFAT)
// as on one that does not, and the editor is on it again as before the
// read: its row, its values, nothing changed. 変更 F7 and 保存 F8 then go on
// as before.
TEST(CablePartsCloseTest, ASongPutBackKeepsItsSpellingWhereTheFileSystemFoldsLetters) {
    const fonel::SongHeader own{u"歌手", u"自作", u"2026/01/02 03:04", u"演歌", u"コメント", u"97", u""};
    std::string unmounted;
    for (const bool folds : {false, true}) {
        SCOPED_TRACE(folds ? "exFAT" : "a file system that keeps letter case");
        const OnExFat exfat(folds);
        if (exfat.Missing(unmounted)) continue;
        WindowRead r(Family::AD, exfat.Store());
        ASSERT_TRUE(r.Hold(u"rd-sub2", u"F中フ ", own));
        const fs::path logDir = r.root / "log";
        fs::create_directories(logDir / "Rd.ini");  // the title part fails
        ASSERT_TRUE(r.Open());
        frmFonel& w = *r.w;
        MusicBoxPanel& box = w.Box();
        const dlgM& song = *box.PropertyDialog();
        ASSERT_EQ(box.NameLabel()->text(), "rd-sub2");
        AnswerModal<dlgMName>(&w, [](dlgMName* d) { d->cmdEnd_Click(1); });
        r.Read();
        FONEL_WAIT_FOR(!r.com->Busy(), kLiveMs);
        const std::string log = r.Log();
        EXPECT_EQ(r.com->LastResult().outcome, fonel::TransferOutcome::Failed) << log;
        EXPECT_EQ(log.find("元に戻せませんでした"), std::string::npos) << log;
        EXPECT_TRUE(r.HandsetEnded());
        EXPECT_EQ(SongFiles(r.root), (std::set<std::string>{"Rd.ini", "rd-sub2.ini"}));
        EXPECT_EQ(fonel::IniFile::ReadValue(logDir / "rd-sub2.ini", fonel::kSongSection, u"Name"),
                  u"rd-sub2");

        const int row = box.FindRow(QStringLiteral("rd-sub2"));
        ASSERT_GE(row, 0);
        EXPECT_EQ(box.RowCount(), 1);
        EXPECT_EQ(box.NameLabel()->text(), "rd-sub2");
        EXPECT_EQ(box.CurMusicItem(), row);
        EXPECT_EQ(w.Entry().NoteText(), "F中フ ");
        EXPECT_FALSE(box.Songs().Changed());
        EXPECT_EQ(song.Musician(), "歌手");
        EXPECT_EQ(song.Genre(), "演歌");
        EXPECT_EQ(song.Comment(), "コメント");
        EXPECT_EQ(song.TempoText(), "97");

        r.prompt.asked.clear();
        for (const int button : {2, 3}) {
            AnswerModal<dlgM>(&w, [](dlgM* d) {
                Ctl<QPushButton>(d, "cmdEnd", 0)->click();
                if (d->isVisible()) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
            });
            if (button == 3) w.Entry().SetNoteText("F中フ B中シ ");
            box.tbM_ButtonClick(button);
        }
        for (const auto& a : r.prompt.asked) ADD_FAILURE() << "told: " << fonel::ToUtf8(a.text);
        EXPECT_FALSE(box.Songs().Changed());
        EXPECT_EQ(SongFiles(r.root), (std::set<std::string>{"Rd.ini", "rd-sub2.ini"}));
        EXPECT_EQ(fonel::SongStore(r.root).LoadMusic(u"rd-sub2"), u"F中フ B中シ ");
    }
    if (!unmounted.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << unmounted;
}

// The cable window goes away (as it does with the main window) while the
// store step of its read is under way below it: its worker no longer waits
// for the step, so the window's destruction ends, and the step still runs
// to its end on what it was given.
TEST(CablePartsCloseTest, TheCableWindowGoesWhileTheStoreStepRuns) {
    WindowRead r(Family::AD);
    fs::create_directories(r.root / "log" / "Rd.ini");
    const std::set<std::string> before = SongFiles(r.root);
    ASSERT_TRUE(r.Open());
    std::string log;
    bool deleted = false;
    r.prompt.onMessage = [&] {
        if (deleted || r.com.isNull()) return;
        deleted = true;
        log = r.Log();
        // A destruction that waits for the step below it never ends: the
        // watch ends the test instead of hanging it.
        std::promise<void> done;
        std::thread watch([f = done.get_future()]() mutable {
            if (f.wait_for(std::chrono::milliseconds(kLiveMs)) == std::future_status::timeout) {
                std::fputs("the cable window's destruction waits for the store step under it\n", stderr);
                std::_Exit(1);
            }
        });
        delete r.com.data();
        done.set_value();
        watch.join();
    };
    r.Read();
    FONEL_WAIT_FOR(deleted, kLiveMs);
    EXPECT_TRUE(r.com.isNull());
    EXPECT_NE(log.find("書込み中"), std::string::npos) << log;
    // The step went to its end: none of the read stays.
    EXPECT_EQ(SongFiles(r.root), before);
    EXPECT_EQ(r.w->Box().RowCount(), 0);
    EXPECT_EQ(r.w->Box().SongName(), "");
    EXPECT_EQ(r.w->Entry().NoteText(), "");
}

}  // namespace
