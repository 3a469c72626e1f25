#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTableView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "Controls.h"
#include "WindowTest.h"
#include "ModalAnswer.h"
#include "NoFileOverride.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongFile.h"
#include "songstore/dlgM.h"
#include "melody/NoteEntryPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"
#include "support/SongFile.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

class MusicBoxWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        root = Root();
        fs::create_directories(root / "log");
    }
    // Song files named in CP932 bytes: the temporary folder's own removal
    // reads names as UTF-8 and would leave them.
    void TearDown() override {
        std::error_code ec;
        for (const char* folder : {"log", "Text"}) fs::remove_all(root / folder, ec);
    }
    std::unique_ptr<frmFonel> MakeWindow() {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        return w;
    }
    fs::path root;
    fonel::RecordingMidiOut midi;
};

}  // namespace

TEST_F(MusicBoxWindow, FillSortsAndOpensTheFirstRow) {
    Song("zeta", u"[曲情報]\r\nIcon=4\r\nTenpo=60\r\nNeiro=1\r\nMusic=C中ド\r\n");
    Song("alpha",
         u"[曲情報]\r\nKashu=歌手\r\nJan=  演歌 \r\nBody=c\r\nTenpo=60\r\nNeiro=1\r\nMusic=D中レ\r\n");
    Song("mid", u"[曲情報]\r\nIcon=x\r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    ASSERT_EQ(box.RowCount(), 3);
    EXPECT_EQ(box.RowText(0), "alpha");
    EXPECT_EQ(box.RowText(2), "zeta");
    auto icon = [&box](int row) {
        return box.List()->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    };
    EXPECT_TRUE(icon(1).isNull());  // "x" is no icon number
    EXPECT_FALSE(icon(2).isNull());
    // The first row is loaded: melody with its blank, fields from the row.
    EXPECT_EQ(w->Box().NameLabel()->text(), "alpha");
    EXPECT_EQ(w->Entry().NoteText(), "D中レ ");
    EXPECT_EQ(w->Box().MusicSaved(), "D中レ ");
    EXPECT_EQ(w->Box().CurMusicItem(), 0);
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
    QTableView* lv = w->Box().List();
    auto current = [&w] { return w->Box().RowText(w->Box().CurrentRow()); };
    lv->setFocus();
    ASSERT_EQ(w->Box().NameLabel()->text(), "a");

    // Typed letters change nothing.
    QTest::keyClick(lv, Qt::Key_B);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");

    // Down with a changed song asks; Cancel keeps the selection.
    w->Entry().Txt()->setPlainText("E中ミ ");
    lv->setFocus();
    prompt.answers = {PromptAnswer::Cancel};
    QTest::keyClick(lv, Qt::Key_Down);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");

    // No: the list moves and the next song is loaded.
    lv->setFocus();
    prompt.answers = {PromptAnswer::No};
    QTest::keyClick(lv, Qt::Key_Down);
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    EXPECT_EQ(w->Entry().NoteText(), "D中レ ");

    // Down handed over from the editor on the last row moves nothing.
    lv->setFocus();
    w->Box().SetKeyMoveHandedOver(true);
    QTest::keyRelease(lv, Qt::Key_Down);
    EXPECT_EQ(current(), "b");
    EXPECT_FALSE(w->Box().KeyMoveHandedOver());
    // Up pressed in the editor (the list sees only its release) moves to
    // the row above and loads it.
    lv->setFocus();
    QTest::keyRelease(lv, Qt::Key_Up);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_TRUE(w->Box().IsRowSelected(w->Box().CurrentRow()));
    // Down in the editor through the window's key handling: the press hands
    // the keys to the list, which sees the release and moves on.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->Entry().Txt()->setFocus();
    QTest::keyPress(w->Entry().Txt(), Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), lv);
    QTest::keyRelease(lv, Qt::Key_Down);
    EXPECT_EQ(current(), "b");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
}

TEST_F(MusicBoxWindow, SavingTheSongBeingLeftKeepsItsOwnTimbre) {
    Song("a", u"[曲情報]\r\nNeiro=66\r\nMusic=C中ド\r\n");
    Song("b", u"[曲情報]\r\nNeiro=1\r\nMusic=D中レ\r\n");
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().NameLabel()->text(), "a");
    w->Entry().Txt()->setPlainText("E中ミ ");
    // The selection has already moved to b when the save question comes.
    prompt.answers = {PromptAnswer::Yes};
    w->Box().SelectRow(1);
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

// Song files an old store named with bytes that are neither UTF-8 nor CP932
// are listed under names of their own, each opens its own melody, and a
// save writes only its own song; a start after that lists them the same.
TEST_F(MusicBoxWindow, SongFilesNamedWithUndefinedBytesOpenTheirOwnMelodies) {
    const std::pair<std::string, std::string> files[] = {
        {"\x80z", "C\x92\x86\x83h"}, {"\xa0z", "D\x92\x86\x83\x8c"}, {"\xfez", "E\x92\x86\x83\x7e"}};
    for (const auto& [name, music] : files)
        std::ofstream(root / "log" / (name + ".ini"), std::ios::binary)
            << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nMusic=" << music << " \r\n";
    const QStringList names = {QString(QChar(0xEF80)) + "z", QString(QChar(0xEFA0)) + "z",
                               QString(QChar(0xEFFE)) + "z"};
    const QStringList melodies = {"C中ド ", "D中レ ", "E中ミ "};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a save");
        auto w = MakeWindow();
        MusicBoxPanel& box = w->Box();
        ASSERT_EQ(box.RowCount(), 3);
        for (int i : {2, 0, 1}) {
            const int row = box.FindRow(names[i]);
            ASSERT_GE(row, 0) << i;
            box.SelectRow(row);
            box.lvwMusicBox_Click();
            EXPECT_EQ(box.NameLabel()->text(), names[i]);
            EXPECT_EQ(w->Entry().NoteText(), start == 1 && i == 1 ? "F中ファ " : melodies[i]) << i;
        }
        EXPECT_TRUE(prompt.asked.empty());
        if (start == 0) {
            w->Entry().Txt()->setPlainText("F中ファ ");
            ASSERT_TRUE(box.SaveM());
        }
        box.SetMusicSaved(w->Entry().NoteText());
        w->close();
    }
    // The two songs not saved are their files as they were.
    for (int i : {0, 2}) {
        std::ifstream in(root / "log" / (files[i].first + ".ini"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "[\x8b\xc8\x8f\xee\x95\xf1]\r\nMusic=" + files[i].second + " \r\n");
    }
}

// An old store's names through the window: a byte CP932 leaves undefined
// shows in the list as its value (no font has a glyph of its own for it,
// so all would look alike), and every question names the song just so; a
// save keeps the file name's bytes. A CP932 name that reads as UTF-8 too is
// listed as its Name says, and a save after editing its singer keeps it.
TEST_F(MusicBoxWindow, OldStoreNamesAreShownAsListedAndKeepTheirBytes) {
    const std::string undefined[] = {"\x80z", "\xa0z", "\xfez"};
    for (const std::string& name : undefined)
        std::ofstream(root / "log" / (name + ".ini"), std::ios::binary)
            << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nMusic=C\x92\x86\x83h \r\n";
    Song("\xc3\xb1", u"[曲情報]\r\nKashu=old\r\nName=ﾃｱ\r\nMusic=D中レ \r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    QStringList shown;
    for (int row = 0; row < box.RowCount(); ++row)
        shown << box.List()->model()->index(row, 0).data(Qt::DisplayRole).toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"<80>z", "<A0>z", "<FE>z", QStringLiteral("ﾃｱ")}));

    for (int row = 0; row < box.RowCount(); ++row) {
        const QString listed = box.List()->model()->index(row, 0).data(Qt::DisplayRole).toString();
        box.SelectRow(row);
        box.lvwMusicBox_Click();
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::No};
        box.tbM_ButtonClick(4);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(QString::fromStdU16String(prompt.asked[0].text),
                  "「" + listed + "」を削除してよろしいですか？");
        // The save question when the song is left with changes.
        w->Entry().Txt()->setPlainText("E中ミ ");
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::Cancel};
        box.SelectRow(row == 0 ? 1 : 0);
        box.lvwMusicBox_Click();
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(QString::fromStdU16String(prompt.asked[0].text), "「" + listed + "」を保存しますか？");
        box.SetMusicSaved(w->Entry().NoteText());
    }

    // Saved through the toolbar: \x80z with a new melody, ﾃｱ with a new singer.
    prompt.asked.clear();
    auto saveWith = [&](const QString& listed, const QString& kashu) {
        for (int row = 0; row < box.RowCount(); ++row)
            if (box.List()->model()->index(row, 0).data(Qt::DisplayRole).toString() == listed) {
                box.SelectRow(row);
                box.lvwMusicBox_Click();
            }
        AnswerModal<dlgM>(w.get(), [kashu](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 2)->setText(kashu);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        });
        box.tbM_ButtonClick(3);
    };
    saveWith("<80>z", "");
    w->Entry().Txt()->setPlainText("F中ファ ");
    saveWith("<80>z", "");
    saveWith(QStringLiteral("ﾃｱ"), QStringLiteral("new"));
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(root / "log")) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"\x80z.ini", "\xa0z.ini", "\xfez.ini", "\xc3\xb1.ini"}));
    EXPECT_TRUE(fs::is_directory(root / "Text" / "\x80z"));
    std::ifstream in(root / "log" / "\xc3\xb1.ini", std::ios::binary);
    const std::string ta((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ta.find("\r\nName=\xc3\xb1\r\n"), std::string::npos) << ta;
    EXPECT_NE(ta.find("\r\nKashu=new\r\n"), std::string::npos) << ta;
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "\x80z.ini", fonel::kSongSection, u"Music"),
              u"F中ファ");
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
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

// Song files copied into log/ whose names a song cannot have are not listed:
// the start names them once, with why, and leaves them as they are. A list
// filled again names only files it had not named yet.
TEST_F(MusicBoxWindow, SongFilesLeftOutAreNamedOnceAndKept) {
    Song("ok", u"[曲情報]\r\nMusic=C中ド \r\n");
    const std::vector<std::string> odd = {"a:b", "q?", "tab\tx", "."};
    for (const std::string& name : odd) Song(name, u"[曲情報]\r\nMusic=D中レ \r\n");
    const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& name : odd) fs::last_write_time(root / "log" / (name + ".ini"), before);
    const std::u16string why = u"ミュージックボックスに表示していません";
    auto told = [&] {
        std::vector<std::u16string> out;
        for (const auto& a : prompt.asked)
            if (a.text.find(why) != std::u16string::npos) out.push_back(a.text);
        return out;
    };

    auto w = MakeWindow();
    EXPECT_EQ(w->Box().RowCount(), 1);
    ASSERT_EQ(told().size(), 1u);
    const std::u16string said = told().front();
    for (const char16_t* shown : {u"「a:b.ini」", u"「q?.ini」", u"「tab\u2409x.ini」", u"「..ini」"})
        EXPECT_NE(said.find(shown), std::u16string::npos) << fonel::ToUtf8(shown);
    EXPECT_NE(said.find(u"曲名に使えない文字"), std::u16string::npos);

    // Filled again after a song comes in: nothing more is said of them.
    fonel::test::WriteCp932File(root / "log" / "in.fnl", u"[曲情報]\r\nName=in\r\nMusic=E中ミ \r\n");
    w->Box().ImportHandedOver(QString::fromStdString((root / "log" / "in.fnl").string()));
    ASSERT_EQ(w->Box().NameLabel()->text(), QStringLiteral("in"));
    EXPECT_EQ(told().size(), 1u);
    // One copied in since is named by itself at the next fill.
    Song("new|one", u"[曲情報]\r\n");
    w->Box().Songs().LvwSet();
    ASSERT_EQ(told().size(), 2u);
    EXPECT_NE(told().back().find(u"「new|one.ini」"), std::u16string::npos);
    EXPECT_EQ(told().back().find(u"a:b"), std::u16string::npos);

    EXPECT_EQ(w->Box().RowCount(), 2);
    for (const std::string& name : odd) {
        const fs::path f = root / "log" / (name + ".ini");
        ASSERT_TRUE(fs::exists(f)) << name;
        EXPECT_EQ(fs::last_write_time(f), before) << name;
        EXPECT_EQ(fonel::ReadFileBytes(f), fonel::Cp932Encode(u"[曲情報]\r\nMusic=D中レ \r\n")) << name;
    }
}

// A new song's row goes where sorting the whole list would put it: by the
// column and direction last sorted, and after a retitle left a row out of
// place the list is sorted again.
TEST_F(MusicBoxWindow, NewRowLandsWhereTheSortPutsIt) {
    for (const char* n : {"b", "d", "f", "h"}) Song(n, u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    auto names = [&w] {
        QStringList l;
        for (int i = 0; i < w->Box().RowCount(); ++i) l << w->Box().RowText(i);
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
    w->Box().SelectRow(0);
    w->Box().lvwMusicBox_Click();
    w->Box().NameLabel()->setText("c");
    w->Box().Songs().UpdM();
    EXPECT_EQ(names().first(), "c");
    add("i");
    EXPECT_EQ(names(), QStringList({"i", "g", "f", "e", "d", "c", "b", "a"}));
}

// Sorting by a column moves the rows, and the selection, the current row and
// the row of the song in the editor move with them.
TEST_F(MusicBoxWindow, SortingKeepsTheSelectionWithItsRows) {
    Song("a", u"[曲情報]\r\nJan=3\r\nMusic=C中ド\r\n");
    Song("b", u"[曲情報]\r\nJan=1\r\nMusic=C中レ\r\n");
    Song("c", u"[曲情報]\r\nJan=2\r\nMusic=C中ミ\r\n");
    Song("d", u"[曲情報]\r\nJan=4\r\nMusic=C中フ\r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    auto rows = [&box] {
        QStringList l;
        for (int i = 0; i < box.RowCount(); ++i) l << box.RowText(i);
        return l;
    };
    auto selected = [&box] {
        QStringList l;
        for (const auto& t : box.SelectedTitles()) l << QString::fromStdU16String(t);
        return l;
    };
    ASSERT_EQ(box.NameLabel()->text(), "a");
    box.SelectRow(box.FindRow("c"));
    box.SetRowSelected(box.FindRow("b"), true);
    const struct {
        int column;
        QStringList rows, selected;
    } cases[] = {
        {5, {"d", "a", "c", "b"}, {"c", "b"}},  // genre, descending
        {5, {"b", "c", "a", "d"}, {"b", "c"}},  // genre again, ascending
        {1, {"d", "c", "b", "a"}, {"c", "b"}},  // name, descending
    };
    for (const auto& c : cases) {
        box.lvwMusicBox_ColumnClick(c.column);
        const std::string at = "after a click on column " + std::to_string(c.column);
        EXPECT_EQ(rows(), c.rows) << at;
        EXPECT_EQ(selected(), c.selected) << at;
        EXPECT_EQ(box.RowText(box.CurrentRow()), "c") << at;
        EXPECT_EQ(box.RowText(box.CurMusicItem()), "a") << at;
        EXPECT_EQ(box.List()->currentIndex().row(), box.CurrentRow()) << at;
    }
}

// Up or Down handed over from the editor with Shift adds the next row to the
// selection (the chord preview plays them together); without it the next
// row is the only one.
TEST_F(MusicBoxWindow, HandedOverKeysWithShiftJoinTheSelection) {
    for (const char* n : {"a", "b", "c"}) Song(n, u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::vector<std::u16string> selected;
        QString loaded;
    } steps[] = {
        {Qt::Key_Down, Qt::ShiftModifier, {u"a", u"b"}, "b"},
        {Qt::Key_Down, Qt::ShiftModifier, {u"a", u"b", u"c"}, "c"},
        {Qt::Key_Up, Qt::NoModifier, {u"b"}, "b"},
    };
    for (const auto& s : steps) {
        box.List()->setFocus();
        box.SetKeyMoveHandedOver(true);
        QTest::keyRelease(box.List(), s.key, s.mods);
        EXPECT_EQ(box.SelectedTitles(), s.selected) << s.loaded.toStdString();
        EXPECT_EQ(box.NameLabel()->text(), s.loaded);
        EXPECT_EQ(box.RowText(box.CurrentRow()), s.loaded);
    }
}

// A new song's row is shown where it sorts in, alone selected; deleting it
// selects and opens the row that took its place. The song in the editor
// keeps its row through both.
TEST_F(MusicBoxWindow, AddedAndDeletedRowsReachTheView) {
    for (const char* n : {"a", "c", "e"}) Song(n, u"[曲情報]\r\nMusic=C中ド\r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    QAbstractItemModel* m = box.List()->model();
    box.NameLabel()->setText("d");
    box.Songs().AddM();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->index(2, 0).data().toString(), "d");
    EXPECT_EQ(box.List()->currentIndex().row(), 2);
    EXPECT_EQ(box.SelectedTitles(), std::vector<std::u16string>{u"d"});
    EXPECT_EQ(box.CurMusicItem(), 2);
    EXPECT_TRUE(box.List()->visualRect(m->index(2, 0)).isValid()) << "scrolled into view";

    box.Songs().DelM();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(2, 0).data().toString(), "e");
    EXPECT_EQ(box.NameLabel()->text(), "e");
    EXPECT_EQ(box.SelectedTitles(), std::vector<std::u16string>{u"e"});
    EXPECT_EQ(box.CurMusicItem(), 2);
}

// The icon of a row follows the song file's Icon, and an upload's mark shows
// at once.
TEST_F(MusicBoxWindow, UploadedSongShowsItsIcon) {
    Song("a", u"[曲情報]\r\nIcon=1\r\n");
    Song("b", u"[曲情報]\r\nIcon=4\r\n");
    auto w = MakeWindow();
    MusicBoxPanel& box = w->Box();
    auto icon = [&box](int row) {
        return box.List()->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    ASSERT_NE(icon(0), icon(1));
    box.SetSongIcon("A", 4);  // found as the music box finds names
    EXPECT_EQ(box.RowIcon(0), 4);
    EXPECT_EQ(icon(0), icon(1));
}

// "Save" under a new name that cannot be written (log/ is a file, or a folder
// the user may not write) says so and lists nothing: no row for a song that
// is not stored. The editor keeps the melody, unsaved, under the song it
// was; the next save attempt can still succeed.
TEST_F(MusicBoxWindow, FailedSaveUnderANewNameListsNothing) {
    const fs::path log = root / "log", away = root / "log.away";
    const struct {
        const char* what;
        std::function<void()> block, unblock;
    } cases[] = {
        {"log is a regular file",
         [&] {
             fs::rename(log, away);
             std::ofstream(log) << "not a folder";
         },
         [&] {
             fs::remove(log);
             fs::rename(away, log);
         }},
        {"log is read-only", [&] { fs::permissions(log, fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(log, fs::perms::owner_all); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(log);
        fs::remove_all(root / "Text");
        fs::create_directories(log);
        Song("a", u"[曲情報]\r\nMusic=C中ド\r\n");
        prompt.asked.clear();
        auto w = MakeWindow();
        ASSERT_EQ(w->Box().NameLabel()->text(), "a");
        w->Entry().Txt()->setPlainText("E中ミ ");
        auto saveAs = [&w](const QString& name) {
            AnswerModal<dlgM>(w.get(), [name](dlgM* d) {
                Ctl<QLineEdit>(d, "txt", 0)->setText(name);
                Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            });
            w->Box().tbM_ButtonClick(3);
        };
        c.block();
        {
            fonel::test::NoFileOverride asUser;
            saveAs("b");
        }
        c.unblock();
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text.rfind(u"「b」を保存できませんでした。", 0), 0u)
            << fonel::ToUtf8(prompt.asked.back().text);
        EXPECT_FALSE(fs::exists(log / "b.ini"));
        EXPECT_EQ(w->Box().FindRow("b"), -1);
        EXPECT_EQ(w->Box().RowCount(), 1);
        EXPECT_EQ(w->Box().NameLabel()->text(), "a");
        EXPECT_EQ(w->Entry().NoteText(), "E中ミ ");
        EXPECT_NE(w->Entry().NoteText(), w->Box().MusicSaved()) << "still changed";

        // With the folder back, the same save lists the song.
        saveAs("b");
        EXPECT_TRUE(fs::exists(log / "b.ini"));
        EXPECT_GE(w->Box().FindRow("b"), 0);
        EXPECT_EQ(w->Box().NameLabel()->text(), "b");
        EXPECT_EQ(w->Entry().NoteText(), w->Box().MusicSaved());
    }
}

// A column fitted to its contents (a double click on its border) is as wide
// as its longest text; the rows' height, measured once, does not hide it.
TEST_F(MusicBoxWindow, ColumnFitsItsLongestText) {
    Song("a", u"[曲情報]\r\nKashu=短い\r\n");
    Song("b", u"[曲情報]\r\nKashu=とても長いミュージシャンの名前です\r\n");
    auto w = MakeWindow();
    w->show();
    QTableView* lv = w->Box().List();
    lv->resizeColumnToContents(fonel::kColKashu);
    const int text = lv->fontMetrics().horizontalAdvance(w->Box().RowText(1, fonel::kColKashu));
    EXPECT_GE(lv->horizontalHeader()->sectionSize(fonel::kColKashu), text);
    EXPECT_GE(lv->visualRect(lv->model()->index(1, fonel::kColKashu)).height(), lv->fontMetrics().height());
}

// The list draws each row from what it drew last and draws it again only
// when the row changed: after a sort, a narrower column, adds, deletes (a
// new row in a removed row's place), a retitle and a new icon, every row
// must look as it does in a list freshly made from the same songs.
TEST_F(MusicBoxWindow, ListDrawsTheRowsAsTheyAreAfterChanges) {
    Song("a", u"[曲情報]\r\nKashu=歌手あ\r\nJan=演歌\r\nMusic=C中ド\r\n");
    Song("b", u"[曲情報]\r\nKashu=歌手い\r\nBody=長いコメントが入っています\r\nMusic=C中ド\r\n");
    Song("d", u"[曲情報]\r\nKashu=歌手う\r\nIcon=0\r\nMusic=C中ド\r\n");
    Song("e", u"[曲情報]\r\nKashu=歌手え\r\nMusic=C中ド\r\n");
    const auto tall = [](frmFonel& w) {
        w.resize(700, 640);
        w.show();
        QSplitter* split = w.Splitter();
        split->setSizes({100, split->height() - 100});
        w.Entry().Txt()->setFocus();
        QApplication::processEvents();
    };
    const auto shot = [](frmFonel& w) {
        QApplication::processEvents();
        return w.Box().List()->viewport()->grab().toImage();
    };
    auto w = MakeWindow();
    tall(*w);
    MusicBoxPanel& box = w->Box();
    const auto step = [&](const char* what, const std::function<void()>& fn) {
        SCOPED_TRACE(what);
        fn();
        (void)shot(*w);  // drawn, so that what it drew may be kept
    };
    step("shown", [] {});
    // The columns change first: a row kept from before a later change
    // would show once they stay as they are.
    step("sort by musician", [&] { box.lvwMusicBox_ColumnClick(2); });
    step("narrower name column", [&] { box.List()->horizontalHeader()->resizeSection(0, 30); });
    step("add c", [&] {
        box.NameLabel()->setText("c");
        box.Songs().AddM();
    });
    step("delete c", [&] { box.Songs().DelM(); });
    step("add cc in the row c left", [&] {
        box.NameLabel()->setText("cc");
        box.Songs().AddM();
    });
    step("retitle b", [&] {
        box.SelectRow(box.FindRow("b"));
        box.lvwMusicBox_Click();
        box.NameLabel()->setText("bb");
        box.Songs().UpdM();
    });
    step("icon of a", [&] { box.SetSongIcon("a", 4); });
    w->Entry().Txt()->setFocus();
    const QImage kept = shot(*w);
    const QStringList keptRows = [&] {
        QStringList l;
        for (int i = 0; i < box.RowCount(); ++i) l << box.RowText(i);
        return l;
    }();
    w->hide();

    auto fresh = MakeWindow();
    tall(*fresh);
    MusicBoxPanel& again = fresh->Box();
    again.lvwMusicBox_ColumnClick(2);
    again.List()->horizontalHeader()->resizeSection(0, 30);
    again.SetSongIcon("a", 4);
    again.SelectRow(again.FindRow("bb"));
    fresh->Entry().Txt()->setFocus();
    QStringList freshRows;
    for (int i = 0; i < again.RowCount(); ++i) freshRows << again.RowText(i);
    ASSERT_EQ(freshRows, keptRows);
    ASSERT_EQ(again.CurrentRow(), box.CurrentRow());
    const QImage made = shot(*fresh);
    ASSERT_EQ(made.size(), kept.size());
    EXPECT_TRUE(made == kept) << "the list kept drawing a cell as it was before a change";
}
