#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "platform/Cp932.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

class MusicBoxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        root = fs::path(QFile::encodeName(home.path()).toStdString());
        fs::create_directories(root / "log");
    }
    void Song(const std::string& name, std::u16string_view body) {
        fonel::Bytes b = fonel::Cp932Encode(body);
        std::ofstream(root / "log" / (name + ".ini"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::unique_ptr<frmFonel> MakeWindow() {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        return w;
    }
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fs::path root;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

TEST_F(MusicBoxWindow, FillSortsAndOpensTheFirstRow) {
    Song("zeta", u"[曲情報]\r\nIcon=4\r\nTenpo=60\r\nNeiro=1\r\nMusic=C中ド\r\n");
    Song("alpha",
         u"[曲情報]\r\nKashu=歌手\r\nJan=  演歌 \r\nBody=c\r\nTenpo=60\r\nNeiro=1\r\nMusic=D中レ\r\n");
    Song("mid", u"[曲情報]\r\nIcon=x\r\n");
    auto w = MakeWindow();
    QTreeWidget* lv = w->Box().List();
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    EXPECT_EQ(lv->topLevelItem(0)->text(0), "alpha");
    EXPECT_EQ(lv->topLevelItem(2)->text(0), "zeta");
    EXPECT_TRUE(lv->topLevelItem(1)->icon(0).isNull());  // "x" is no icon number
    EXPECT_FALSE(lv->topLevelItem(2)->icon(0).isNull());
    // The first row is loaded: melody with its blank, fields from the row.
    EXPECT_EQ(w->Box().NameLabel()->text(), "alpha");
    EXPECT_EQ(w->Entry().NoteText(), "D中レ ");
    EXPECT_EQ(w->Box().MusicSaved(), "D中レ ");
    EXPECT_EQ(w->Box().CurMusicItem(), lv->topLevelItem(0));
    EXPECT_EQ(w->StatusText(), "");
    EXPECT_TRUE(prompt.asked.empty());
    // Tempo 60 selects "C" and 60, timbre 1 selects "002: Bright Acoustic Piano".
    EXPECT_EQ(w->Prefs().OnpuIndex, 5);
    EXPECT_EQ(w->Prefs().TempoValue(), 60);
    EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.25);
    EXPECT_EQ(w->Prefs().NeiroIndex, 0);
    ASSERT_NE(w->Box().PropertyDialog(), nullptr);
}

TEST_F(MusicBoxWindow, KeysInTheList) {
    Song("a", u"[曲情報]\r\nMusic=C中ド\r\n");
    Song("b", u"[曲情報]\r\nMusic=D中レ\r\n");
    auto w = MakeWindow();
    QTreeWidget* lv = w->Box().List();
    lv->setFocus();
    ASSERT_EQ(w->Box().NameLabel()->text(), "a");

    // Typed letters change nothing.
    QTest::keyClick(lv, Qt::Key_B);
    EXPECT_EQ(lv->currentItem()->text(0), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");

    // Down with a changed song asks; Cancel keeps the selection.
    w->Entry().Txt()->setPlainText("E中ミ ");
    lv->setFocus();
    prompt.answers = {PromptAnswer::Cancel};
    QTest::keyClick(lv, Qt::Key_Down);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(lv->currentItem()->text(0), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");

    // No: the list moves and the next song is loaded.
    lv->setFocus();
    prompt.answers = {PromptAnswer::No};
    QTest::keyClick(lv, Qt::Key_Down);
    EXPECT_EQ(lv->currentItem()->text(0), "b");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    EXPECT_EQ(w->Entry().NoteText(), "D中レ ");

    // Down handed over from the editor on the last row moves nothing.
    lv->setFocus();
    w->Box().SetKeyMoveHandedOver(true);
    QTest::keyRelease(lv, Qt::Key_Down);
    EXPECT_EQ(lv->currentItem()->text(0), "b");
    EXPECT_FALSE(w->Box().KeyMoveHandedOver());
    // Up pressed in the editor (the list sees only its release) moves to
    // the row above and loads it.
    lv->setFocus();
    QTest::keyRelease(lv, Qt::Key_Up);
    EXPECT_EQ(lv->currentItem()->text(0), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_TRUE(lv->currentItem()->isSelected());
    // Up in the editor through the window's key handling, when it is there.
    w->Entry().Txt()->setFocus();
    QTest::keyClick(w->Entry().Txt(), Qt::Key_Down);
    if (QApplication::focusWidget() == lv) {
        EXPECT_EQ(lv->currentItem()->text(0), "b");
        EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    }
}

TEST_F(MusicBoxWindow, SavingTheSongBeingLeftKeepsItsOwnTimbre) {
    Song("a", u"[曲情報]\r\nNeiro=66\r\nMusic=C中ド\r\n");
    Song("b", u"[曲情報]\r\nNeiro=1\r\nMusic=D中レ\r\n");
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().NameLabel()->text(), "a");
    w->Entry().Txt()->setPlainText("E中ミ ");
    // The selection has already moved to b when the save question comes.
    prompt.answers = {PromptAnswer::Yes};
    w->Box().List()->clearSelection();
    w->Box().List()->setCurrentItem(w->Box().List()->topLevelItem(1));
    w->Box().lvwMusicBox_Click();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"「a」を保存しますか？");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    std::ifstream in(root / "log" / "a.ini", std::ios::binary);
    std::string a((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(a.find("Neiro=66\r\n"), std::string::npos) << a;
    fonel::Bytes m = fonel::Cp932Encode(u"Music=E中ミ \r\n");
    EXPECT_NE(a.find(std::string(m.begin(), m.end())), std::string::npos);
}

TEST_F(MusicBoxWindow, ReceivedHostileNameStaysInTheStore) {
    auto w = MakeWindow();
    w->Entry().Txt()->setPlainText("C中ド ");
    QString name = "../../x";
    ASSERT_TRUE(w->Box().ChkMusicName(name));
    EXPECT_EQ(name, QStringLiteral("..／..／x"));
    EXPECT_TRUE(w->Box().AddMusicBoxItem("../../x", "", "", "", "mail", "2026/12/12", "", "", 1));
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("..／..／x"));
    EXPECT_TRUE(fs::exists(root / "log" / "..／..／x.ini"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "x.ini"));
    EXPECT_FALSE(fs::exists(root / "x.ini"));
}

// A new song's row goes where sorting the whole list would put it: by the
// column and direction last sorted, and after a retitle left a row out of
// place the list is sorted again.
TEST_F(MusicBoxWindow, NewRowLandsWhereTheSortPutsIt) {
    for (const char* n : {"b", "d", "f", "h"}) Song(n, u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    QTreeWidget* lv = w->Box().List();
    auto names = [lv] {
        QStringList l;
        for (int i = 0; i < lv->topLevelItemCount(); ++i) l << lv->topLevelItem(i)->text(0);
        return l;
    };
    auto add = [&w](const QString& name) {
        w->Box().NameLabel()->setText(name);
        w->Box().Songs().AddM();
    };
    add("e");
    EXPECT_EQ(names(), QStringList({"b", "d", "e", "f", "h"}));
    w->Box().lvwMusicBox_ColumnClick(1);  // the name column again: descending
    ASSERT_TRUE(w->Box().SortDescending());
    add("a");
    add("g");
    EXPECT_EQ(names(), QStringList({"h", "g", "f", "e", "d", "b", "a"}));
    // A retitle keeps its row in place; the next new row sorts them all.
    w->Box().List()->setCurrentItem(lv->topLevelItem(0));
    w->Box().lvwMusicBox_Click();
    w->Box().NameLabel()->setText("c");
    w->Box().Songs().UpdM();
    EXPECT_EQ(names().first(), "c");
    add("i");
    EXPECT_EQ(names(), QStringList({"i", "g", "f", "e", "d", "c", "b", "a"}));
}
