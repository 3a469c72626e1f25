// A read of a song in three parts in the running program while the main
// window closes (a session logout closes it). Once the handset's bytes are
// all read and the parts go into the music box, they go in together: a
// close then leaves every part stored and the run reported as done. A
// close while the handset is still sending stores no part. What is judged
// is the song files on disk and what the run reports.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <filesystem>
#include <set>
#include <string>

#include "../../core/cable/CableTestSupport.h"
#include "../ModalAnswer.h"
#include "../WaitFor.h"
#include "CommControls.h"
#include "HandsetSim.h"
#include "TransferRig.h"
#include "cable/frmComm.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgMName.h"
#include "support/RecordingMidiOut.h"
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
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            const fs::path root(QFile::encodeName(home.path()).toStdString());
            const fs::path ini = fonel::IniPathIn(root);

            PtyHandset handset;
            ASSERT_TRUE(handset.ok());
            HandsetSim sim(f);
            HoldSong(sim);
            std::atomic<bool> closed{false};
            Steps steps = sim.Read(1);
            int songStep = -1;
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (steps[i].name == SongStep(f)) songStep = static_cast<int>(i);
            ASSERT_GE(songStep, 0);
            if (p.afterRows == 0)
                steps[static_cast<std::size_t>(songStep)].until = [&] { return closed.load(); };
            handset.Script(steps);
            handset.Start();
            fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1",
                                       fonel::FromUtf8(handset.SlavePath()));

            fonel::ScriptedPrompt prompt;
            MemorySecretStore secrets;
            auto ctx = fonel::test::MakeContext(home.path(), prompt, &secrets);
            {
                frmFonel w(*ctx);
                fonel::RecordingMidiOut midi;
                LoadQuietly(w, midi);
                w.SetQuitOnUnload(false);
                w.show();
                const QPointer<frmComm> com = OpenCableWindow(w);
                ASSERT_FALSE(com.isNull());
                const CommControls ui(com);
                // No wait runs out before the close, however slow the machine.
                com->SetTiming(PtyTiming());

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
                QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
                ASSERT_TRUE(com->Busy());
                if (p.afterRows == 0) {
                    FONEL_WAIT_FOR(handset.StepsDone() >= songStep, kLiveMs);
                    w.close();
                    closed = true;
                }
                FONEL_WAIT_FOR(!com->Busy(), kLiveMs);
                const std::string log = ui.txtLog->toPlainText().toStdString();
                EXPECT_TRUE(closed) << log;
                EXPECT_FALSE(w.isVisible()) << "the main window has closed";
                const fonel::TransferResult& r = com->LastResult();
                if (p.afterRows == 0) {
                    EXPECT_EQ(SongFiles(root), std::set<std::string>{}) << log;
                    EXPECT_EQ(r.outcome, fonel::TransferOutcome::Failed) << log;
                    EXPECT_TRUE(r.stored.empty());
                    EXPECT_EQ(log.find("書込み中．．．完了"), std::string::npos) << log;
                } else {
                    EXPECT_EQ(SongFiles(root), all) << log;
                    EXPECT_EQ(r.outcome, fonel::TransferOutcome::Done) << log;
                    EXPECT_EQ(r.stored, (std::vector<std::u16string>{u"Rd-Sub2", u"Rd-Sub1", u"Rd"}));
                    EXPECT_NE(log.find("書込み中．．．完了"), std::string::npos) << log;
                    const fonel::SongStore songs(root);
                    EXPECT_EQ(songs.LoadMusic(u"Rd"), u"C中ド D中レ ");
                    EXPECT_EQ(songs.LoadMusic(u"Rd-Sub1"), u"E中ミ ");
                    EXPECT_EQ(songs.LoadMusic(u"Rd-Sub2"), u"B低ソ ");
                }
                EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D"))) << log;
            }
            handset.Stop();
        }
    }
}

// A prompt whose messages can do something while they are up.
class HookedPrompt : public fonel::ScriptedPrompt {
public:
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon = fonel::PromptIcon::Question) override {
        if (buttons == fonel::PromptButtons::Ok && onMessage) onMessage();
        return ScriptedPrompt::Ask(text, buttons, icon);
    }
    std::function<void()> onMessage;
};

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
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            const fs::path root(QFile::encodeName(home.path()).toStdString());
            const fs::path ini = fonel::IniPathIn(root);
            {
                fonel::SongStore store(root);
                store.EnsureFolders();
                if (c.held) {
                    ASSERT_TRUE(
                        store.SaveSong(u"Rd-Sub2", u"1", {}, u"F中フ ", {}, fonel::DefaultFamilyTextMaker())
                            .songWritten);
                }
            }
            fs::create_directories(root / "log" / c.blocked);
            std::set<std::string> before = SongFiles(root);

            PtyHandset handset;
            ASSERT_TRUE(handset.ok());
            HandsetSim sim(f);
            HoldSong(sim);
            handset.Script(sim.Read(1));
            handset.Start();
            fonel::IniFile::WriteValue(ini, fonel::kCommSection, u"COM1",
                                       fonel::FromUtf8(handset.SlavePath()));

            HookedPrompt prompt;
            MemorySecretStore secrets;
            auto ctx = fonel::test::MakeContext(home.path(), prompt, &secrets);
            {
                frmFonel w(*ctx);
                fonel::RecordingMidiOut midi;
                LoadQuietly(w, midi);
                w.SetQuitOnUnload(false);
                w.show();
                const QPointer<frmComm> com = OpenCableWindow(w);
                ASSERT_FALSE(com.isNull());
                const CommControls ui(com);
                com->SetTiming(PtyTiming());
                bool asked = false;
                if (c.held)
                    AnswerModal<dlgMName>(
                        &w, [](dlgMName* d) { d->cmdEnd_Click(1); }, &asked);
                int messages = 0;
                prompt.onMessage = [&] {
                    // Only the messages of the transfer.
                    if (++messages == 1 && c.closeInMessage && com->Busy()) w.close();
                };
                prompt.asked.clear();

                QTest::mouseClick(ui.cmdRead[0], Qt::LeftButton);
                FONEL_WAIT_FOR(!com->Busy(), kLiveMs);
                const std::string log = ui.txtLog->toPlainText().toStdString();
                EXPECT_EQ(asked, c.held);
                EXPECT_EQ(w.isVisible(), !c.closeInMessage);
                EXPECT_GE(messages, 1) << "the failure is told";
                EXPECT_EQ(SongFiles(root), before) << log;
                const fonel::TransferResult& r = com->LastResult();
                EXPECT_EQ(r.outcome, fonel::TransferOutcome::Failed) << log;
                EXPECT_TRUE(r.stored.empty());
                EXPECT_NE(log.find("※次の曲は登録しませんでした：Rd-Sub2、Rd-Sub1、Rd"), std::string::npos)
                    << log;
                EXPECT_EQ(log.find("書込み中．．．完了"), std::string::npos) << log;
                EXPECT_EQ(w.Box().FindRow("Rd-Sub1"), -1);
                EXPECT_EQ(w.Box().FindRow("Rd"), -1);
                if (c.held) {
                    EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"Rd-Sub2"), u"F中フ ");
                    EXPECT_GE(w.Box().FindRow("Rd-Sub2"), 0);
                    EXPECT_EQ(w.Box().NameLabel()->text(), "Rd-Sub2");
                    EXPECT_EQ(w.Entry().NoteText().toStdU16String(), u"F中フ ");
                } else {
                    EXPECT_EQ(w.Box().FindRow("Rd-Sub2"), -1);
                }
                EXPECT_TRUE(handset.WaitEndsWith(fonel::HexBytes("1F 07 0D"))) << log;
            }
            handset.Stop();
        }
    }
}

}  // namespace
