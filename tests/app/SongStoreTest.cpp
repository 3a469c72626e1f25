#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "Controls.h"
#include "ModalAnswer.h"
#include "NameDialogAnswers.h"
#include "WaitFor.h"
#include "keyentry/KeyMacro.h"
#include "keyentry/MakeKeyText.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/PlaybackPart.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "support/EarlierStores.h"
#include "support/EventWait.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/SongFile.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

class SongStoreWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }
    fs::path Log(const QString& n) const { return Root() / "log" / (n.toStdString() + ".ini"); }
    fs::path Text(const QString& n) const { return Root() / "Text" / n.toStdString(); }

    std::unique_ptr<frmFonel> MakeWindow() {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Box().SetOpenFolder([this](const QString& p) {
            opened << p;
            return folderOpens;
        });
        w->Prefs().Families.fill(false);
        w->Prefs().Families[0] = true;  // Type-A
        w->Prefs().Families[4] = true;  // Type-E
        w->Prefs().UserName = u"ふぉね";
        w->Form_Load();
        return w;
    }

    template <class D>
    void Answer(frmFonel* w, std::function<void(D*)> fn, bool* ran = nullptr) {
        AnswerModal<D>(w, std::move(fn), ran);
    }
    void NewSong(frmFonel* w, const QString& name, const QString& kashu = {}) {
        Answer<dlgM>(w, [name, kashu](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText(name);
            Ctl<QLineEdit>(d, "txt", 2)->setText(kashu);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        });
        w->Box().tbM_ButtonClick(1);
    }
    // Types the comment into the property dialog (変更) and presses OK;
    // whether the dialog stayed open after it. Cancel closes it.
    bool CommentAtOk(frmFonel* w, const QString& typed, const QString& shown = QString()) {
        bool stayed = false;
        Answer<dlgM>(w, [&](dlgM* d) {
            if (!shown.isNull()) { EXPECT_EQ(Ctl<QLineEdit>(d, "txt", 1)->text(), shown); }
            Ctl<QLineEdit>(d, "txt", 1)->setText(typed);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            stayed = d->isVisible();
            Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        });
        w->Box().tbM_ButtonClick(2);
        return stayed;
    }
    void SaveAs(frmFonel* w, const QString& name) {
        Answer<dlgM>(w, [name](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText(name);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        });
        w->Box().tbM_ButtonClick(3);
    }
    static std::u16string Get(const fs::path& p, const char16_t* key) {
        return fonel::IniFile::ReadValue(p, fonel::kSongSection, key);
    }
    static std::string FileText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static QStringList Rows(frmFonel* w) {
        QStringList l;
        for (int i = 0; i < w->Box().RowCount(); ++i) l << w->Box().RowText(i);
        return l;
    }

    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    QStringList opened;
    bool folderOpens = true;  // a file manager answers
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

TEST_F(SongStoreWindow, CreateTypeSaveWithF8AndRestart) {
    const QString note = QStringLiteral("C中ド D中レ E.高ミ# ");
    {
        auto w = MakeWindow();
        EXPECT_EQ(w->Box().RowCount(), 0);
        EXPECT_NE(w->Box().PropertyDialog(), nullptr);
        EXPECT_FALSE(w->Box().PropertyDialog()->isVisible());
        EXPECT_EQ(w->Box().List()->model()->columnCount(), 8);
        EXPECT_EQ(w->Box().List()->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("音色"));

        NewSong(w.get(), QStringLiteral("テスト曲"), QStringLiteral("歌手"));
        EXPECT_EQ(Rows(w.get()), QStringList{"テスト曲"});
        EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("テスト曲"));
        ASSERT_TRUE(fs::exists(Log("テスト曲")));
        EXPECT_FALSE(fonel::IniFile(Log("テスト曲")).Has(fonel::kSongSection, u"Music"));

        w->Entry().Txt()->setFocus();
        w->Entry().Txt()->setPlainText(note);
        bool ran = false;
        Answer<dlgM>(
            w.get(), [](dlgM* d) { Ctl<QPushButton>(d, "cmdEnd", 0)->click(); }, &ran);
        QTest::keyClick(w->Entry().Txt(), Qt::Key_F8);
        if (!ran) {
            ADD_FAILURE() << "F8 did not reach the music-box toolbar";
            w->Box().tbM_ButtonClick(3);
        }
        EXPECT_EQ(w->Box().MusicSaved(), note);
        const fs::path song = Log("テスト曲");
        EXPECT_EQ(Get(song, u"Music"), u"C中ド D中レ E.高ミ#");
        fonel::Bytes musicLine = fonel::Cp932Encode(u"Music=C中ド D中レ E.高ミ# \r\n");
        EXPECT_NE(FileText(song).find(std::string(musicLine.begin(), musicLine.end())), std::string::npos);
        EXPECT_EQ(Get(song, u"Name"), u"テスト曲");
        EXPECT_EQ(Get(song, u"Kashu"), u"歌手");
        EXPECT_EQ(Get(song, u"From"), u"ふぉね");
        EXPECT_EQ(Get(song, u"Tenpo"), u"100");
        EXPECT_EQ(Get(song, u"Neiro"), u"7");
        EXPECT_EQ(Get(song, u"Icon"), u"1");
        const std::u16string n16 = note.toStdU16String();
        for (int ti : {2, 6}) {
            const std::u16string key = fonel::MakeKeyText(ti, n16).text;
            EXPECT_EQ(FileText(Text("テスト曲") / fonel::ToUtf8(fonel::FamilyShortName(ti) + u".txt")),
                      fonel::ToUtf8(key) + "\r\n")
                << ti;
            const std::u16string mac = fonel::MakeKeyMacro(ti, key).text;
            if (!mac.empty()) {
                EXPECT_EQ(
                    FileText(Text("テスト曲") / fonel::ToUtf8(u"Mac" + fonel::FamilyShortName(ti) + u".txt")),
                    fonel::ToUtf8(mac) + "\r\n");
            }
        }
        EXPECT_FALSE(fs::exists(Text("テスト曲") / "Type-B.txt"));
        EXPECT_TRUE(prompt.asked.empty());
        w->close();
        EXPECT_FALSE(w->isVisible());
    }
    auto w = MakeWindow();
    EXPECT_EQ(Rows(w.get()), QStringList{"テスト曲"});
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("テスト曲"));
    EXPECT_EQ(w->Entry().NoteText(), note);
    EXPECT_EQ(Ctl<QLineEdit>(w->Box().PropertyDialog(), "txt", 2)->text(), QStringLiteral("歌手"));
    EXPECT_EQ(w->Entry().NoteText(), w->Box().MusicSaved());
}

TEST_F(SongStoreWindow, SaveUnderAnExistingNameAsksFirst) {
    auto w = MakeWindow();
    NewSong(w.get(), "b");
    w->Entry().Txt()->setPlainText("G中ソ ");
    ASSERT_TRUE(w->Box().SaveM());
    NewSong(w.get(), "a");
    w->Entry().Txt()->setPlainText("C中ド ");

    prompt.answers = {PromptAnswer::No};
    SaveAs(w.get(), "b");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"「b」が既に存在します。上書きしてよろしいですか？");
    EXPECT_EQ(Get(Log("b"), u"Music"), u"G中ソ");
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_NE(w->Entry().NoteText(), w->Box().MusicSaved());

    prompt.answers = {PromptAnswer::Yes};
    SaveAs(w.get(), "b");
    EXPECT_EQ(Get(Log("b"), u"Music"), u"C中ド");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    EXPECT_EQ(Rows(w.get()), (QStringList{"a", "b"}));
    EXPECT_EQ(w->Entry().NoteText(), w->Box().MusicSaved());
}

TEST_F(SongStoreWindow, RetitleAndDelete) {
    auto w = MakeWindow();
    NewSong(w.get(), "a");
    w->Entry().Txt()->setPlainText("C中ド ");
    ASSERT_TRUE(w->Box().SaveM());
    NewSong(w.get(), "b");
    w->Entry().Txt()->setPlainText("G中ソ ");
    ASSERT_TRUE(w->Box().SaveM());
    ASSERT_EQ(w->Box().NameLabel()->text(), "b");

    // Retitle b onto a, answered No: nothing changes.
    prompt.answers = {PromptAnswer::No};
    Answer<dlgM>(w.get(), [](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setText("a");
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
    });
    w->Box().tbM_ButtonClick(2);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(Get(Log("a"), u"Music"), u"C中ド");
    EXPECT_EQ(Get(Log("b"), u"Music"), u"G中ソ");
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");

    // Retitle b to c.
    Answer<dlgM>(w.get(), [](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setText("c");
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
    });
    w->Box().tbM_ButtonClick(2);
    EXPECT_FALSE(fs::exists(Log("b")));
    EXPECT_EQ(Get(Log("c"), u"Music"), u"G中ソ");
    EXPECT_EQ(Get(Log("c"), u"Name"), u"c");
    EXPECT_TRUE(fs::exists(Text("c") / "Type-A.txt"));
    EXPECT_EQ(Rows(w.get()), (QStringList{"a", "c"}));

    // Delete c with unsaved changes: no save question, and c stays gone.
    w->Entry().Txt()->setPlainText("A中ラ ");
    prompt.asked.clear();
    prompt.answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes};
    w->Box().tbM_ButtonClick(4);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"「c」を削除してよろしいですか？");
    EXPECT_FALSE(fs::exists(Log("c")));
    EXPECT_FALSE(fs::exists(Text("c")));
    EXPECT_EQ(Rows(w.get()), QStringList{"a"});
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_EQ(w->Entry().NoteText(), "C中ド ");
    w->close();
    EXPECT_FALSE(fs::exists(Log("c")));

    // Deleting the only song leaves the melody on screen and no name.
    prompt.answers = {PromptAnswer::Yes};
    w->Box().tbM_ButtonClick(4);
    EXPECT_EQ(w->Box().RowCount(), 0);
    EXPECT_EQ(w->Box().NameLabel()->text(), "");
    EXPECT_EQ(w->Entry().NoteText(), "C中ド ");
}

TEST_F(SongStoreWindow, NewOverAnExistingSongStartsEmptyOnlyWhenConfirmed) {
    auto w = MakeWindow();
    NewSong(w.get(), "a");
    w->Entry().Txt()->setPlainText("C中ド ");
    ASSERT_TRUE(w->Box().SaveM());
    prompt.answers = {PromptAnswer::No};
    NewSong(w.get(), "a", "別");
    EXPECT_EQ(prompt.asked.back().text, u"「a」が既に存在します。上書きしてよろしいですか？");
    EXPECT_EQ(Rows(w.get()), QStringList{"a"});
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_EQ(Ctl<QLineEdit>(w->Box().PropertyDialog(), "txt", 0)->text(), "a");
    EXPECT_EQ(Get(Log("a"), u"Kashu"), u"");

    prompt.answers = {PromptAnswer::Yes};
    NewSong(w.get(), "a", "別");
    EXPECT_EQ(Rows(w.get()), QStringList{"a"});
    EXPECT_EQ(Get(Log("a"), u"Kashu"), u"別");
    fonel::IniFile f(Log("a"));
    f.Load();
    EXPECT_FALSE(f.Has(fonel::kSongSection, u"Music")) << "the confirmed new song holds no melody";
    EXPECT_EQ(w->Entry().NoteText(), "");
}

TEST_F(SongStoreWindow, SongNamesAreMadeSafeHoweverConfirmed) {
    auto w = MakeWindow();
    // Enter confirms without the name field losing the focus.
    Answer<dlgM>(w.get(), [](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setFocus();
        Ctl<QLineEdit>(d, "txt", 0)->setText("../a:b");
        QTest::keyClick(Ctl<QLineEdit>(d, "txt", 0), Qt::Key_Return);
    });
    w->Box().tbM_ButtonClick(1);
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("..／a：b"));
    EXPECT_TRUE(fs::exists(Log(QStringLiteral("..／a：b"))));
    EXPECT_FALSE(fs::exists(Root() / "a:b.ini"));

    // A name of blanks is refused and the dialog stays, also one of control
    // characters (made safe, they are blanks); Cancel puts it back.
    prompt.asked.clear();
    Answer<dlgM>(w.get(), [this](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setText("  ");
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->parentWidget() == nullptr);
        Ctl<QLineEdit>(d, "txt", 0)->setText(QString::fromUtf16(u"\t \x01"));
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        EXPECT_TRUE(d->isVisible());
        Ctl<QPushButton>(d, "cmdEnd", 1)->click();
    });
    w->Box().tbM_ButtonClick(1);
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, u"曲名は必ず入力して下さい。");
    EXPECT_EQ(prompt.asked[1].text, u"曲名は必ず入力して下さい。");
    EXPECT_FALSE(w->Box().DialogOK());
    EXPECT_EQ(Ctl<QLineEdit>(w->Box().PropertyDialog(), "txt", 0)->text(), QStringLiteral("..／a：b"));
}

TEST_F(SongStoreWindow, ReceivedSongWithAClashingName) {
    auto w = MakeWindow();
    NewSong(w.get(), "abc");
    w->Entry().Txt()->setPlainText("C中ド ");
    ASSERT_TRUE(w->Box().SaveM());

    struct Case {
        const char* what;
        int button;
        bool result;
        QString name;
    } cases[] = {
        {"discard", 0, false, "abc"},
        {"overwrite", 1, true, "abc"},
        {"rename", 2, true, "abc2"},
    };
    for (const auto& c : cases) {
        QString name = "abc";
        Answer<dlgMName>(w.get(), [&c](dlgMName* d) {
            EXPECT_EQ(Ctl<QLineEdit>(d, "txtName")->text(), "abc");
            if (c.button == 2) Ctl<QLineEdit>(d, "txtName")->setText("abc2");
            Ctl<QPushButton>(d, "cmdEnd", c.button)->click();
        });
        EXPECT_EQ(w->Box().ChkMusicName(name), c.result) << c.what;
        if (c.result) { EXPECT_EQ(name, c.name) << c.what; }
    }
    QString fresh = "new";
    EXPECT_TRUE(w->Box().ChkMusicName(fresh));

    // Renaming without a change is refused; closing by the frame asks first.
    QString name = "abc";
    prompt.asked.clear();
    prompt.answers = {PromptAnswer::No, PromptAnswer::Yes};
    Answer<dlgMName>(w.get(), [](dlgMName* d) {
        Ctl<QPushButton>(d, "cmdEnd", 2)->click();
        EXPECT_TRUE(d->isVisible());
        d->close();
        EXPECT_TRUE(d->isVisible());
        d->close();
    });
    EXPECT_FALSE(w->Box().ChkMusicName(name));
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].text, u"曲名が、変更されていません。");
    EXPECT_EQ(prompt.asked[1].text, u"受信した曲を捨てます。よろしいですか？");

    // A song that came without a name (a mail with an empty subject) is
    // asked for one: no clash is claimed, there is nothing to overwrite, and
    // an empty or blank name is refused. A clash renamed to nothing is
    // refused in the same way.
    auto askedForAName = [](dlgMName* d) {
        EXPECT_EQ(Ctl<QLabel>(d, "lblQ")->text(),
                  QStringLiteral("受信した曲には曲名がありません。曲名を入力して下さい。"));
        EXPECT_FALSE(Ctl<QPushButton>(d, "cmdEnd", 1)->isVisible()) << "nothing to overwrite";
        EXPECT_EQ(Ctl<QLineEdit>(d, "txtName")->text(), "");
        Ctl<QLineEdit>(d, "txtName")->setText("  ");
        Ctl<QPushButton>(d, "cmdEnd", 2)->click();
        EXPECT_TRUE(d->isVisible());
        Ctl<QLineEdit>(d, "txtName")->setText("named");
        Ctl<QPushButton>(d, "cmdEnd", 2)->click();
    };
    for (const QString& first : {QString(), QStringLiteral("abc")}) {
        SCOPED_TRACE(first.toStdString());
        QString name = first;
        prompt.asked.clear();
        bool answered = false;
        if (first.isEmpty()) {
            Answer<dlgMName>(w.get(), askedForAName, &answered);
        } else {
            Answer<dlgMName>(
                w.get(),
                [&](dlgMName* d) {
                    EXPECT_EQ(Ctl<QLabel>(d, "lblQ")->text(),
                              QStringLiteral("すでに同じ名前の曲が存在します。"));
                    EXPECT_TRUE(Ctl<QPushButton>(d, "cmdEnd", 1)->isVisible());
                    Ctl<QLineEdit>(d, "txtName")->setText("");
                    Ctl<QPushButton>(d, "cmdEnd", 2)->click();
                    EXPECT_TRUE(d->isVisible());
                    Ctl<QLineEdit>(d, "txtName")->setText("named");
                    Ctl<QPushButton>(d, "cmdEnd", 2)->click();
                },
                &answered);
        }
        EXPECT_TRUE(w->Box().ChkMusicName(name));
        EXPECT_TRUE(answered);
        EXPECT_EQ(name, "named");
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, u"曲名は必ず入力して下さい。");
    }

    // The received melody is stored under the chosen name and opened.
    w->Entry().Txt()->setPlainText("E中ミ F中ファ ");
    EXPECT_TRUE(w->Box().AddMusicBoxItem("abc2", "body", "kashu", "演歌", "cable", "2026/12/12 11:00", "120",
                                         "66", 1));
    EXPECT_EQ(Rows(w.get()), (QStringList{"abc", "abc2"}));
    EXPECT_EQ(w->Box().NameLabel()->text(), "abc2");
    EXPECT_EQ(w->Box().SelectedTitles().size(), 1u);
    EXPECT_EQ(w->Box().RowText(w->Box().CurrentRow()), "abc2");
    EXPECT_EQ(w->Entry().NoteText(), "E中ミ F中ファ ");
    EXPECT_EQ(Get(Log("abc2"), u"Music"), u"E中ミ F中ファ");
    EXPECT_EQ(Get(Log("abc2"), u"From"), u"cable");
    EXPECT_EQ(Get(Log("abc2"), u"Neiro"), u"66");
    EXPECT_EQ(Get(Log("abc2"), u"Tenpo"), u"120");
    EXPECT_EQ(Get(Log("abc"), u"Music"), u"C中ド");
}

// The received-name check judges a name as it is stored: blanks around it
// (U+3000 from an input method too) and control characters are no part of
// it. A name typed in either form of the dialog that comes to nothing is
// refused and asked again, one that comes to the name asked about is "not
// changed", and one that comes to another song's name brings the dialog
// back about that song. A received name that comes to nothing is asked for.
TEST_F(SongStoreWindow, AReceivedNameIsCheckedAsItIsStored) {
    auto w = MakeWindow();
    for (const char* name : {"abc", "keep"}) {
        NewSong(w.get(), name);
        w->Entry().Txt()->setPlainText("C中ド ");
        ASSERT_TRUE(w->Box().SaveM());
    }
    const std::u16string kNoName = u"曲名は必ず入力して下さい。", kSame = u"曲名が、変更されていません。";
    struct Case {
        const char* what;
        QString received;
        QStringList typed;  // each confirmed with the rename button in turn
        QStringList shown;  // the name each showing of the dialog started with ("" asks for one)
        std::vector<std::u16string> told;
    };
    const Case cases[] = {
        {"full-width blank after a taken name", "abc", {"keep　", "fresh"}, {"abc", "keep"}, {}},
        {"blank before a taken name", "abc", {" keep", "fresh"}, {"abc", "keep"}, {}},
        {"the name asked about and a blank", "abc", {"abc ", "fresh"}, {"abc"}, {kSame}},
        {"a full-width blank alone", "abc", {"　", "fresh"}, {"abc"}, {kNoName}},
        {"blanks alone", "abc", {"   ", "fresh"}, {"abc"}, {kNoName}},
        {"control characters alone", "abc", {QString::fromUtf16(u"\x01\t\x02"), "fresh"}, {"abc"}, {kNoName}},
        {"no name, a full-width blank typed", "", {"　", "fresh"}, {""}, {kNoName}},
        {"received as control characters", QString::fromUtf16(u"\x01\x02"), {"fresh"}, {""}, {}},
        {"received as blanks", "　 ", {"fresh"}, {""}, {}},
        {"received with blanks around a taken name",
         QString::fromUtf16(u"\x01 keep　"),
         {"fresh"},
         {"keep"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.asked.clear();
        NameDialogAnswers answers(c.typed);
        QString name = c.received;
        const bool stored = w->Box().ChkMusicName(name);
        answers.Stop();
        EXPECT_TRUE(stored);
        EXPECT_EQ(name, "fresh");
        EXPECT_EQ(answers.Shown(), c.shown);
        std::vector<std::u16string> told;
        for (const auto& a : prompt.asked) told.push_back(a.text);
        EXPECT_EQ(told, c.told);
    }
}

TEST_F(SongStoreWindow, SaveWithAnEmptyMusicBoxAndAFailedWrite) {
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().RowCount(), 0);
    w->Box().NameLabel()->setText("solo");
    w->Entry().Txt()->setPlainText("C中ド ");
    w->Prefs().NeiroIndex = 1;  // ピアノ, program 0
    Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbNeiro")->setCurrentIndex(-1);
    EXPECT_TRUE(w->Box().SaveM());
    EXPECT_EQ(Get(Log("solo"), u"Neiro"), u"0");

    fs::create_directories(Root() / "log" / "blocked.ini");
    w->Box().NameLabel()->setText("blocked");
    w->Entry().Txt()->setPlainText("D中レ ");
    prompt.asked.clear();
    EXPECT_FALSE(w->Box().SaveM());
    EXPECT_NE(w->Entry().NoteText(), w->Box().MusicSaved());
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked[0].text.rfind(u"「blocked」を保存できませんでした。", 0), 0u);
}

TEST_F(SongStoreWindow, ToolbarAndListHandlers) {
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().Toolbar()->actions().size(), 5);
    EXPECT_EQ(w->Box().Toolbar()->actions()[2]->text(), QStringLiteral("保存 F8..."));
    EXPECT_EQ(w->Box().Toolbar()->actions()[3]->toolTip(), QStringLiteral("選択している曲を削除します。"));

    // "Open" with an empty list and "Folder" without a song.
    w->Box().tbM_ButtonClick(2);
    EXPECT_FALSE(w->Box().DialogOK());
    w->Box().tbM_ButtonClick(5);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("Text"));

    NewSong(w.get(), "b");
    NewSong(w.get(), "a");
    ASSERT_TRUE(w->Box().SaveM());
    w->Box().tbM_ButtonClick(5);
    EXPECT_TRUE(opened.back().endsWith("Text/a"));
    // No file manager: the click says so instead of doing nothing.
    folderOpens = false;
    w->Box().tbM_ButtonClick(5);
    EXPECT_TRUE(w->StatusText().startsWith(QStringLiteral("フォルダを開けるファイルマネージャがありません")))
        << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().contains("Text/a"));

    // While playing, nothing happens.
    const QString typed = w->Entry().NoteText();
    w->Entry().Txt()->setPlainText(QStringLiteral("C中ド "));
    w->Playback().Start();
    ASSERT_TRUE(w->Playback().IsPlaying());
    prompt.asked.clear();
    w->Box().tbM_ButtonClick(4);
    EXPECT_TRUE(prompt.asked.empty());
    w->Playback().Stop();
    w->Entry().Txt()->setPlainText(typed);

    // Column clicks flip the order.
    w->Box().lvwMusicBox_ColumnClick(1);
    EXPECT_EQ(Rows(w.get()), (QStringList{"b", "a"}));
    w->Box().lvwMusicBox_ColumnClick(1);
    EXPECT_EQ(Rows(w.get()), (QStringList{"a", "b"}));

    // Clicking a row with unsaved changes and answering Cancel keeps the song.
    w->Entry().Txt()->setPlainText("C中ド ");
    prompt.answers = {PromptAnswer::Cancel};
    w->Box().List()->clearSelection();
    w->Box().SetRowSelected(1, true);
    w->Box().lvwMusicBox_Click();
    EXPECT_EQ(w->Box().NameLabel()->text(), "a");
    EXPECT_EQ(w->Box().RowText(w->Box().CurrentRow()), "a");
    // Answering No loads the clicked song.
    prompt.answers = {PromptAnswer::No};
    w->Box().List()->clearSelection();
    w->Box().SetRowSelected(1, true);
    w->Box().lvwMusicBox_Click();
    EXPECT_EQ(w->Box().NameLabel()->text(), "b");
    EXPECT_EQ(w->Entry().NoteText(), "");
}

// "abc" and "ABC" are one song: retitling to another letter case renames the
// file and the Text folder and keeps the melody, also across a restart.
TEST_F(SongStoreWindow, CaseOnlyRetitleKeepsTheSong) {
    {
        auto w = MakeWindow();
        NewSong(w.get(), "abc", "歌手");
        w->Entry().Txt()->setPlainText("C中ド D中レ ");
        ASSERT_TRUE(w->Box().SaveM());
        ASSERT_TRUE(fs::exists(Text("abc") / "Type-A.txt"));
        const std::string saved = FileText(Log("abc"));
        const std::u16string date = Get(Log("abc"), u"Date");
        prompt.asked.clear();
        Answer<dlgM>(w.get(), [](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText("ABC");
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        });
        w->Box().tbM_ButtonClick(2);
        EXPECT_TRUE(prompt.asked.empty());
        EXPECT_EQ(Rows(w.get()), QStringList{"ABC"});
        EXPECT_EQ(w->Box().NameLabel()->text(), "ABC");
        EXPECT_EQ(w->Entry().NoteText(), "C中ド D中レ ");
        EXPECT_FALSE(fs::exists(Log("abc")));
        EXPECT_FALSE(fs::exists(Text("abc")));
        EXPECT_TRUE(fs::exists(Text("ABC") / "Type-A.txt"));
        EXPECT_EQ(Get(Log("ABC"), u"Music"), u"C中ド D中レ");
        EXPECT_EQ(Get(Log("ABC"), u"Name"), u"ABC");
        EXPECT_EQ(Get(Log("ABC"), u"Date"), date) << "a retitle keeps the date";
        EXPECT_NE(saved, FileText(Log("ABC"))) << "the header names the new title";

        // A new song "abc" now is a taken name: the question names the song
        // that would go.
        prompt.answers = {PromptAnswer::No};
        NewSong(w.get(), "abc");
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text, u"「ABC」が既に存在します。上書きしてよろしいですか？");
        EXPECT_EQ(Rows(w.get()), QStringList{"ABC"});
    }
    auto again = MakeWindow();
    EXPECT_EQ(Rows(again.get()), QStringList{"ABC"});
    EXPECT_EQ(again->Entry().NoteText(), "C中ド D中レ ");
}

// 変更 F7 acts on the song open in the editor, never on a row that did not
// open: a song file that cannot be read for its encoding (UTF-16 as an
// editor's "Unicode" saves it) opens as no song, and F7 then says so and
// touches no file. A song whose file became such a file while it was open
// is left where it is by a retitle, which says that nothing was changed.
TEST_F(SongStoreWindow, F7ActsOnTheOpenSongOnly) {
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[曲情報]\r\nName=a0\r\nMusic=C中ド \r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    fs::create_directories(Text("a0"));
    fs::create_directories(Root() / "log");
    std::ofstream(Log("a0"), std::ios::binary) << utf16;
    std::ofstream(Text("a0") / "Type-A.txt", std::ios::binary) << "keys\r\n";
    fonel::test::WriteCp932File(Log("b"), u"[曲情報]\r\nName=b\r\nMusic=G中ソ \r\n");
    const auto files = [this] {
        std::map<std::string, std::string> out;
        for (const char* dir : {"log", "Text"})
            for (auto it = fs::recursive_directory_iterator(Root() / dir);
                 it != fs::recursive_directory_iterator(); ++it)
                out[fs::relative(it->path(), Root()).string()] =
                    it->is_regular_file() ? FileText(it->path()) : "<dir>";
        return out;
    };
    const auto before = files();
    const std::u16string notOpened = fonel::NotOpenedText(u"a0", fonel::ReadError::Encoding);
    const auto typeAndOk = [](const QString& name) {
        return [name](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText(name);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        };
    };
    {
        // The first row, a0, does not open: no song is.
        auto w = MakeWindow();
        ASSERT_EQ(Rows(w.get()), (QStringList{"a0", "b"}));
        ASSERT_EQ(w->Box().RowText(w->Box().CurrentRow()), "a0");
        ASSERT_EQ(w->Box().NameLabel()->text(), "");
        prompt.asked.clear();
        Answer<dlgM>(w.get(), typeAndOk("yy"));
        QTest::keyClick(w->Entry().Txt(), Qt::Key_F7);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_TRUE(prompt.asked[0].text.starts_with(u"変更する曲が開かれていません。"))
            << fonel::ToUtf8(prompt.asked[0].text);
        EXPECT_NE(prompt.asked[0].text.find(notOpened), std::u16string::npos) << "and why";
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Rows(w.get()), (QStringList{"a0", "b"}));
        EXPECT_EQ(w->Box().NameLabel()->text(), "");
        // 削除 F9 likewise names no song to delete.
        prompt.asked.clear();
        QTest::keyClick(w->Entry().Txt(), Qt::Key_F9);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_TRUE(prompt.asked[0].text.starts_with(u"削除する曲が開かれていません。"))
            << fonel::ToUtf8(prompt.asked[0].text);
        EXPECT_EQ(files(), before);
    }
    auto w = MakeWindow();
    // b is open; the list's current row moves onto a0 without opening it
    // (as a Ctrl+click does): F7 retitles b.
    w->Box().SelectRow(1);
    w->Box().lvwMusicBox_Click();
    ASSERT_EQ(w->Box().NameLabel()->text(), "b");
    ASSERT_TRUE(w->Box().SaveM());
    w->Box().List()->selectionModel()->setCurrentIndex(w->Box().List()->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
    ASSERT_EQ(w->Box().CurrentRow(), 0);
    prompt.asked.clear();
    Answer<dlgM>(w.get(), typeAndOk("yy"));
    QTest::keyClick(w->Entry().Txt(), Qt::Key_F7);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(FileText(Log("a0")), utf16);
    EXPECT_TRUE(fs::exists(Text("a0") / "Type-A.txt"));
    EXPECT_FALSE(fs::exists(Log("b")));
    EXPECT_EQ(Get(Log("yy"), u"Music"), u"G中ソ");
    EXPECT_TRUE(fs::exists(Text("yy") / "Type-A.txt"));
    EXPECT_EQ(Rows(w.get()), (QStringList{"a0", "yy"}));
    EXPECT_EQ(w->Box().NameLabel()->text(), "yy");

    // yy's file is replaced by one that cannot be read while yy is open: a
    // retitle (F7) and a change of letter case (F8) move nothing.
    std::ofstream(Log("yy"), std::ios::binary | std::ios::trunc) << utf16;
    const auto refused = files();
    const std::u16string notChanged = fonel::NotChangedText(fonel::ReadError::Encoding, Log("yy"));
    const std::tuple<Qt::Key, const char*, const char16_t*> keys[] = {
        {Qt::Key_F7, "zz", u"「zz」に変更できませんでした。"},
        {Qt::Key_F8, "YY", u"「YY」に変更できませんでした。"}};
    for (const auto& [key, name, head] : keys) {
        SCOPED_TRACE(name);
        prompt.asked.clear();
        Answer<dlgM>(w.get(), typeAndOk(name));
        QTest::keyClick(w->Entry().Txt(), key);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, std::u16string(head) + u"\n" + notChanged);
        EXPECT_EQ(files(), refused);
        EXPECT_EQ(Rows(w.get()), (QStringList{"a0", "yy"}));
        EXPECT_EQ(w->Box().NameLabel()->text(), "yy");
    }
}

// Text the song file cannot hold is refused at OK, naming the characters.
TEST_F(SongStoreWindow, TextCp932CannotHoldIsRefusedAtOk) {
    auto w = MakeWindow();
    NewSong(w.get(), "abc");
    prompt.asked.clear();
    EXPECT_TRUE(CommentAtOk(w.get(), QStringLiteral("çava 🎵")));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"コメントに保存できない文字があります：ç🎵");
    EXPECT_EQ(Get(Log("abc"), u"Body"), u"");
    EXPECT_EQ(Ctl<QLineEdit>(w->Box().PropertyDialog(), "txt", 1)->text(), "");
}

// A song read from UTF-8 holds characters CP932 lacks: its dialog takes them
// at OK (those it had and new ones), and its file stays UTF-8.
TEST_F(SongStoreWindow, TextTheSongFileHoldsIsTakenAtOk) {
    fs::create_directories(Root() / "log");
    std::ofstream(Log("u"), std::ios::binary)
        << fonel::ToUtf8(u"[曲情報]\r\nName=u\r\nBody=é\r\nMusic=C中ド \r\n");
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().SongName(), "u");
    bool stayed = true;
    Answer<dlgM>(w.get(), [&stayed](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 1)->setText(Ctl<QLineEdit>(d, "txt", 1)->text() + QStringLiteral("🎵"));
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        stayed = d->isVisible();
        if (stayed) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
    });
    w->Box().tbM_ButtonClick(2);
    EXPECT_FALSE(stayed);
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    EXPECT_EQ(Get(Log("u"), u"Body"), u"é🎵");
    EXPECT_EQ(FileText(Log("u")).find("Body=\xC3\xA9\xF0\x9F\x8E\xB5\r\n"), FileText(Log("u")).find("Body="));
}

// The song dialog checks text as the song file will keep it: a character
// typed after a lead byte kept from the file (the two would read back as
// another character) and a pasted private-use character that would be
// written as a katakana's byte are named at OK, never written "?"; the
// kept byte itself, left as it was read, stays byte for byte.
TEST_F(SongStoreWindow, TextTheSongFileCannotKeepIsNamedAtOk) {
    fs::create_directories(Root() / "log");
    const fonel::Bytes head = fonel::Cp932Encode(u"[曲情報]\r\nName=k\r\nKashu=歌\r\nBody=コメ");
    const fonel::Bytes tail = fonel::Cp932Encode(u"\r\nMusic=C中ド \r\n");
    const std::string file =
        std::string(head.begin(), head.end()) + "\x82" + std::string(tail.begin(), tail.end());
    std::ofstream(Log("k"), std::ios::binary) << file;
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().SongName(), "k");
    const QString read = QString::fromStdU16String(u"コメ\uEF82");
    const struct {
        QString typed;
        std::u16string named;
    } cases[] = {
        {read + QStringLiteral("あ"), u"<82>あ"},
        {QStringLiteral("コメ") + QChar(0xEFA1), u"<A1>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompt.asked.clear();
        EXPECT_TRUE(CommentAtOk(w.get(), c.typed, read));
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, u"コメントに保存できない文字があります：" + c.named);
        EXPECT_EQ(FileText(Log("k")), file);
    }
    // Only the singer changes: the comment's kept byte stays as it was.
    prompt.asked.clear();
    Answer<dlgM>(w.get(), [](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 2)->setText(QStringLiteral("歌手"));
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
    });
    w->Box().tbM_ButtonClick(2);
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    EXPECT_EQ(Get(Log("k"), u"Kashu"), u"歌手");
    const fonel::Bytes body = fonel::Cp932Encode(u"\r\nBody=コメ");
    EXPECT_NE(FileText(Log("k")).find(std::string(body.begin(), body.end()) + "\x82\r\n"), std::string::npos);
}

// The song dialog is laid out so no control stands over another (the tempo
// lists and their hints once did).
TEST_F(SongStoreWindow, SongDialogControlsDoNotOverlap) {
    auto w = MakeWindow();
    w->Box().LoadDialogs();
    dlgM* d = w->Box().PropertyDialog();
    d->show();
    QApplication::processEvents();
    QList<QWidget*> parts;
    for (QWidget* c : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisible()) parts << c;
    ASSERT_GE(parts.size(), 15);
    if (const QString dir = qEnvironmentVariable("FONEL_SHOT_DIR"); !dir.isEmpty())
        d->grab().save(QDir(dir).filePath("dlgM.png"));
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(d->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " and " << parts[j]->objectName().toStdString();
    }
    d->hide();
}

// A name the song's file cannot hold is refused where it is typed, naming
// the characters as the comment field does: for a new song, a change and a
// save under another name (a CP932 file); a UTF-8 song takes it, and its
// file names it.
TEST_F(SongStoreWindow, NamesTheSongFileCannotHoldAreRefusedAtOk) {
    fs::create_directories(Root() / "log");
    std::ofstream(Log("u"), std::ios::binary)
        << "\xEF\xBB\xBF" + fonel::ToUtf8(u"[曲情報]\r\nName=u\r\nMusic=C中ド \r\n");
    auto w = MakeWindow();
    NewSong(w.get(), "abc");
    const QString zoe = QStringLiteral("Zoé😀ｱｲｳ");
    const struct {
        const char* what;
        QString current;
        int button;  // 1 New, 2 Open (change), 3 Save
        QString typed;
        std::u16string named;  // "" when taken
    } cases[] = {
        {"a new song", "abc", 1, zoe, u"é😀"},
        {"a change of a CP932 song", "abc", 2, QStringLiteral("abc😀"), u"😀"},
        {"a save under another name", "abc", 3, QStringLiteral("Happy😀"), u"😀"},
        {"a save of a UTF-8 song under another name", "u", 3, zoe, u"é😀"},
        {"a change of a UTF-8 song", "u", 2, zoe, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = w->Box().Songs().FindRow(c.current.toStdU16String());
        ASSERT_GE(row, 0);
        w->Box().SelectRow(row);
        w->Box().lvwMusicBox_Click();
        ASSERT_EQ(w->Box().SongName(), c.current);
        prompt.asked.clear();
        bool stayed = true;
        Answer<dlgM>(w.get(), [&](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText(c.typed);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            stayed = d->isVisible();
            if (stayed) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        });
        w->Box().tbM_ButtonClick(c.button);
        EXPECT_EQ(stayed, !c.named.empty());
        if (c.named.empty()) {
            EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked[0].text);
            EXPECT_EQ(Get(Log(c.typed), u"Name"), c.typed.toStdU16String());
            EXPECT_EQ(w->Box().SongName(), c.typed);
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text),
                      fonel::ToUtf8(u"曲名に保存できない文字があります：" + c.named));
            EXPECT_FALSE(fs::exists(Log(c.typed)));
            EXPECT_EQ(Get(Log(c.current), u"Name"), c.current.toStdU16String());
            EXPECT_EQ(w->Box().SongName(), c.current);
        }
    }
    EXPECT_EQ(Rows(w.get()), (QStringList{"abc", zoe}));
}

// A name typed with a look-alike a CP932 song file writes as one of its
// own (〜 from an input method, ¥) is listed as the file reads it back: the
// file's Name is the row's name, and the song's own file handed back in is
// asked about before it replaces that one row.
TEST_F(SongStoreWindow, ALookAlikeIsListedAsItsFileReadsItBack) {
    auto w = MakeWindow();
    NewSong(w.get(), QStringLiteral("あ〜"));
    NewSong(w.get(), QStringLiteral("¥100"));
    const QStringList rows{QStringLiteral("あ～"), QStringLiteral("￥100")};
    EXPECT_EQ(Rows(w.get()), rows);
    for (const QString& listed : rows) {
        SCOPED_TRACE(listed.toStdString());
        EXPECT_EQ(Get(Log(listed), u"Name"), listed.toStdU16String());
        const fs::path back = Root() / "log" / "back.fnl";
        fs::copy_file(Log(listed), back, fs::copy_options::overwrite_existing);
        const int before = w->HandedOver().size();
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::No};
        w->HandOver(QString::fromStdString(back.string()));
        FONEL_WAIT_FOR(w->HandedOver().size() > before, fonel::test::kEventWaitMs);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text),
                  fonel::ToUtf8(fonel::DownloadOverwriteQuestion(listed.toStdU16String())));
        EXPECT_EQ(Rows(w.get()), rows);
    }
}

// A song stored under a name its CP932 file cannot hold (copied in, or made
// by an earlier version) is refused with the way forward: in the song
// dialog of 保存 F8 and 変更 F7, and by the save question of a row change.
// The file stays as it was.
TEST_F(SongStoreWindow, ASongWhoseNameItsFileCannotHoldSaysHowToGoOn) {
    fs::create_directories(Root() / "log");
    const fonel::Bytes b = fonel::Cp932Encode(u"[曲情報]\r\nName=大好き?\r\nMusic=C中ド \r\n");
    const QString heart = QStringLiteral("大好き♡");
    std::ofstream(Log(heart), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    std::ofstream(Log("abc"), std::ios::binary) << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=abc\r\nMusic=C\r\n";
    auto w = MakeWindow();
    w->Box().SelectRow(w->Box().Songs().FindRow(heart.toStdU16String()));
    w->Box().lvwMusicBox_Click();
    ASSERT_EQ(w->Box().SongName(), heart);
    w->Entry().Txt()->setPlainText("G中ソ ");
    for (int button : {3, 2}) {
        SCOPED_TRACE(button);
        prompt.asked.clear();
        bool stayed = false;
        Answer<dlgM>(w.get(), [&](dlgM* d) {
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            stayed = d->isVisible();
            Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        });
        w->Box().tbM_ButtonClick(button);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text),
                  fonel::ToUtf8(u"曲名に保存できない文字があります：♡\n" +
                                std::u16string(fonel::kNameWayForwardHere)));
    }
    prompt.asked.clear();
    prompt.answers = {PromptAnswer::Yes};
    w->Box().SelectRow(w->Box().Songs().FindRow(u"abc"));
    w->Box().lvwMusicBox_Click();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(fonel::ToUtf8(prompt.asked[1].text),
              fonel::ToUtf8(u"「大好き♡」を保存できませんでした。\n曲名に保存できない文字があります：♡\n" +
                            std::u16string(fonel::kNameWayForward)));
    EXPECT_EQ(w->Box().SongName(), heart);
    EXPECT_EQ(FileText(Log(heart)), std::string(b.begin(), b.end()));
}

// An old store's CP932 name that reads as UTF-8 too ("C3 B1": ﾃｱ, ñ) is
// named as the list shows it: a new song ﾃｱ asks about 「ﾃｱ」, a new song ñ
// (that reading its CP932 file cannot hold) is refused at OK, and the
// received name ñ is asked about as 「ﾃｱ」 and, overwritten, is ﾃｱ: one row,
// with its file. A received name in other letters names the song it would
// replace; one the file cannot hold is named and asked for another.
// A store the version before this one left: 「あ〜」 and 「¥100」 in CP932
// files named as typed, whose Name reads back in the file's form (bytes
// 82 A0 81 60, and "\100"). Through the real window: a change closed with
// save Yes is stored, one row, nothing false said; 新規 of either spelling
// and a received name are asked about that song, never made a second one.
TEST_F(SongStoreWindow, ASongAnEarlierVersionNamedWithALookAlikeIsThatSong) {
    fs::create_directories(Root() / "log");
    std::ofstream(Root() / "log" / "あ〜.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=\x82\xa0\x81\x60\r\nMusic=C\x92\x86\x83\x68 \r\n";
    std::ofstream(Root() / "log" / "¥100.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=\\100\r\nMusic=F \r\n";
    std::ofstream(Log("abc"), std::ios::binary) << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=abc\r\nMusic=C\r\n";
    {
        auto w = MakeWindow();
        EXPECT_EQ(Rows(w.get()), (QStringList{"abc", QStringLiteral("¥100"), QStringLiteral("あ〜")}));
        w->Box().SelectRow(w->Box().Songs().FindRow(u"あ〜"));
        w->Box().lvwMusicBox_Click();
        ASSERT_EQ(w->Box().SongName(), QStringLiteral("あ〜"));
        w->Entry().Txt()->setPlainText("G中ソ ");
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::Yes};
        w->close();
        EXPECT_FALSE(w->isVisible());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(fonel::SaveQuestion(u"あ〜")));
    }
    EXPECT_FALSE(fs::exists(Root() / "log" / "あ〜.ini"));
    EXPECT_EQ(Get(Root() / "log" / "あ～.ini", u"Name"), u"あ～");
    EXPECT_EQ(Get(Root() / "log" / "あ～.ini", u"Music"), u"G中ソ");
    for (const QString& rel : {QStringLiteral("Type-A.txt"), QStringLiteral("Type-E.txt")})
        EXPECT_TRUE(fs::exists(Text(QStringLiteral("あ～")) / rel.toStdString())) << rel.toStdString();

    auto w = MakeWindow();
    const QStringList rows{"abc", QStringLiteral("¥100"), QStringLiteral("あ～")};
    EXPECT_EQ(Rows(w.get()), rows);
    // 新規 of either spelling of ¥100 is asked about it.
    for (const QString& typed : {QStringLiteral("¥100"), QStringLiteral("￥100")}) {
        SCOPED_TRACE(typed.toStdString());
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::No};
        NewSong(w.get(), typed);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(fonel::OverwriteQuestion(u"¥100")));
        EXPECT_EQ(Rows(w.get()), rows);
    }
    // A received ¥100 meets it; the dialog names the song it would replace.
    prompt.asked.clear();
    NameDialogAnswers answers({});
    std::u16string name = u"¥100";
    EXPECT_FALSE(w->Box().Songs().ChkMusicName(name));
    answers.Stop();
    EXPECT_EQ(answers.Shown(), QStringList{QStringLiteral("¥100")});
    EXPECT_EQ(Rows(w.get()), rows);
}

// A name typed with é and 〜 while a UTF-8 song file holds 「é～」: a new
// CP932 file could hold neither é nor 〜 as typed, but the name is that
// song's, so the song dialog takes it and the overwrite is asked, never
// refused for what a new file cannot hold.
TEST_F(SongStoreWindow, ANameThatIsAUtf8SongsInItsFormIsAskedNotRefused) {
    fs::create_directories(Root() / "log");
    std::ofstream(Root() / "log" / "é～.ini", std::ios::binary)
        << "\xEF\xBB\xBF" << fonel::ToUtf8(u"[曲情報]\r\nName=é～\r\nMusic=C中ド \r\n");
    auto w = MakeWindow();
    prompt.answers = {PromptAnswer::No};
    NewSong(w.get(), QStringLiteral("é〜"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), fonel::ToUtf8(fonel::OverwriteQuestion(u"é～")));
    EXPECT_EQ(Rows(w.get()), QStringList{QStringLiteral("é～")});
}

// UTF-8 songs the version before this one handed over, 「éX」 and 「é～」:
// each file holds its name as spelled, so 変更 F7 of 「éX」 to 「é〜」 is no
// other song's name. The real dialog takes it and the song is renamed, one
// row each, also at the next start.
TEST_F(SongStoreWindow, AUtf8SongTakesANameAnotherUtf8SongHoldsOnlyInAnotherSpelling) {
    fonel::test::WriteHandedOverUtf8Songs(Root());
    const QString renamed = QStringLiteral("é〜");
    const QStringList rows{"u〜", "v～", "w～", renamed, "é～", "￥abc"};
    {
        auto w = MakeWindow();
        ASSERT_EQ(Rows(w.get()), (QStringList{"u〜", "v～", "w～", "éX", "é～", "￥abc"}));
        w->Box().SelectRow(w->Box().Songs().FindRow(u"éX"));
        w->Box().lvwMusicBox_Click();
        ASSERT_EQ(w->Box().SongName(), QStringLiteral("éX"));
        prompt.asked.clear();
        bool stayed = true;
        Answer<dlgM>(w.get(), [&](dlgM* d) {
            Ctl<QLineEdit>(d, "txt", 0)->setText(renamed);
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            stayed = d->isVisible();
            if (stayed) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        });
        w->Box().tbM_ButtonClick(2);
        EXPECT_FALSE(stayed);
        for (const auto& q : prompt.asked) ADD_FAILURE() << fonel::ToUtf8(q.text);
        EXPECT_EQ(w->Box().SongName(), renamed);
        EXPECT_EQ(Rows(w.get()), rows);
    }
    EXPECT_FALSE(fs::exists(Root() / "log" / "éX.ini"));
    EXPECT_EQ(Get(Root() / "log" / "é〜.ini", u"Name"), u"é〜");
    EXPECT_EQ(Get(Root() / "log" / "é〜.ini", u"Music"), u"C中ド");
    EXPECT_EQ(Get(Root() / "log" / "é～.ini", u"Music"), u"D中レ");
    auto w = MakeWindow();
    EXPECT_EQ(Rows(w.get()), rows);
}

TEST_F(SongStoreWindow, TheReceivedNameDialogNamesTheSongItWouldReplace) {
    fs::create_directories(Root() / "log");
    const fonel::Bytes ta = fonel::Cp932Encode(u"[曲情報]\r\nName=ﾃｱ\r\nMusic=G中ソ \r\n");
    std::ofstream(Root() / "log" / "\xC3\xB1.ini", std::ios::binary) << std::string(ta.begin(), ta.end());
    const fonel::Bytes hand = fonel::Cp932Encode(u"[曲情報]\r\nName=hand_a\r\nMusic=G中ソ \r\n");
    std::ofstream(Log("hand_a"), std::ios::binary) << std::string(hand.begin(), hand.end());
    auto w = MakeWindow();
    const QString kTa = QStringLiteral("ﾃｱ");
    ASSERT_EQ(Rows(w.get()), (QStringList{"hand_a", kTa}));

    // New songs.
    prompt.answers = {PromptAnswer::No};
    NewSong(w.get(), kTa);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), "「ﾃｱ」が既に存在します。上書きしてよろしいですか？");
    prompt.asked.clear();
    bool stayed = false;
    Answer<dlgM>(w.get(), [&](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setText(QStringLiteral("ñ"));
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        stayed = d->isVisible();
        if (stayed) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
    });
    w->Box().tbM_ButtonClick(1);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), "曲名に保存できない文字があります：ñ");
    ASSERT_EQ(Rows(w.get()), (QStringList{"hand_a", kTa}));

    // Received names.
    auto ask = [&](const QString& received, std::function<void(dlgMName*)> answer) {
        prompt.asked.clear();
        QString name = received;
        bool ran = false;
        Answer<dlgMName>(w.get(), std::move(answer), &ran);
        const bool ok = w->Box().ChkMusicName(name);
        EXPECT_TRUE(ran);
        return ok ? name : QString();
    };
    EXPECT_EQ(ask("HAND_A",
                  [](dlgMName* d) {
                      EXPECT_EQ(
                          Ctl<QLabel>(d, "lblQ")->text(),
                          QStringLiteral("すでに同じ名前の曲が存在します。\n上書きされる曲：「hand_a」"));
                      Ctl<QPushButton>(d, "cmdEnd", 0)->click();
                  }),
              QString());
    EXPECT_EQ(ask(QStringLiteral("Happy😀"),
                  [](dlgMName* d) {
                      EXPECT_EQ(Ctl<QLabel>(d, "lblQ")->text(),
                                QStringLiteral("曲名に保存できない文字があります：😀"));
                      EXPECT_FALSE(Ctl<QPushButton>(d, "cmdEnd", 1)->isVisible());
                      Ctl<QLineEdit>(d, "txtName")->setText(QStringLiteral("Happy😁"));
                      Ctl<QPushButton>(d, "cmdEnd", 2)->click();
                      EXPECT_TRUE(d->isVisible());
                      Ctl<QLineEdit>(d, "txtName")->setText(QStringLiteral("Happy"));
                      Ctl<QPushButton>(d, "cmdEnd", 2)->click();
                  }),
              QStringLiteral("Happy"));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(fonel::ToUtf8(prompt.asked[0].text), "曲名に保存できない文字があります：😁");
    const QString stored = ask(QStringLiteral("ñ"), [](dlgMName* d) {
        EXPECT_EQ(Ctl<QLabel>(d, "lblQ")->text(),
                  QStringLiteral("すでに同じ名前の曲が存在します。\n上書きされる曲：「ﾃｱ」"));
        Ctl<QPushButton>(d, "cmdEnd", 1)->click();
    });
    EXPECT_EQ(stored, kTa);
    EXPECT_EQ(w->Box().MusicName(), kTa);
    w->Entry().Txt()->setPlainText("A中ラ ");
    ASSERT_TRUE(w->Box().AddMusicBoxItem(stored, "", "k", "", "mail", "2026/12/12 11:00", "120", "0", 1));
    EXPECT_EQ(Rows(w.get()), (QStringList{"hand_a", kTa}));
    EXPECT_EQ(w->Box().SongName(), kTa);
    EXPECT_EQ(Get(Root() / "log" / "\xC3\xB1.ini", u"Name"), u"ﾃｱ");
    EXPECT_EQ(Get(Root() / "log" / "\xC3\xB1.ini", u"Music"), u"A中ラ");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Root() / "log"))
        if (e.path().extension() == ".ini") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"hand_a.ini", "\xC3\xB1.ini"}));
}
