// The store kept on an exFAT stick (as one shared with another computer
// is): its file system folds letters the store tells apart (ａ and Ａ, δ and
// Δ, é and É), so a name can be another song's there. Run through the
// program's real start and its window, on an exFAT image through FUSE: no
// song is hidden by a retitle or a new song onto such a name, and what an
// earlier version left at a move's temporary name comes back under a name
// that takes no other song's file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "ModalAnswer.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "shell/AppMain.h"
#include "shell/StoreMessages.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "support/EarlierStores.h"
#include "support/CaseIgnoringFs.h"
#include "support/EnvScope.h"
#include "support/FatImage.h"
#include "support/KeptCopy.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

// The program's start over the store at root, as a user starts it (on a
// song file, when cmdLine names one).
struct Start {
    explicit Start(const fs::path& root, fonel::ScriptedPrompt& prompt, const QString& cmdLine = {}) {
        const fonel::test::EnvScope home("FONEL_HOME",
                                         QFile::encodeName(QString::fromStdString(root.string())));
        st.SetShowSplash(false);
        st.SetPrompt(&prompt);
        running = st.Main(cmdLine);
        if (running) st.WaitSwept();
    }
    ~Start() {
        if (!running) return;
        st.Window()->SetQuitOnUnload(false);
        st.Window()->close();
    }
    frmFonel& W() const { return *st.Window(); }
    QStringList Rows() const {
        QStringList l;
        for (int i = 0; i < W().Box().RowCount(); ++i) l << W().Box().RowText(i);
        l.sort();
        return l;
    }
    FonelStartup st;
    bool running = false;
};

std::vector<std::u16string> Said(const fonel::ScriptedPrompt& prompt) {
    std::vector<std::u16string> out;
    for (const auto& a : prompt.asked) out.push_back(a.text);
    return out;
}

// Opens the song of that row in the editor.
void Open(frmFonel& w, std::u16string_view name) {
    w.Box().SelectRow(w.Box().Songs().FindRow(name));
    w.Box().lvwMusicBox_Click();
}

// Types name into the song dialog that button (1 新規, 2 変更) opens and
// presses OK; the dialog is closed if it stays.
void NameInDialog(frmFonel& w, int button, const QString& name) {
    AnswerModal<dlgM>(&w, [name](dlgM* d) {
        Ctl<QLineEdit>(d, "txt", 0)->setText(name);
        Ctl<QPushButton>(d, "cmdEnd", 0)->click();
        if (d->isVisible()) Ctl<QPushButton>(d, "cmdEnd", 1)->click();
    });
    w.Box().tbM_ButtonClick(button);
}

}  // namespace

// 変更 F7 of 「a1」 to 「ａｂｃ」 beside 「ＡＢＣ」 (and of 「b1」 to 「δ曲」 beside
// 「Δ曲」) is refused as any taken name is, naming the song as listed, and
// moves nothing; 新規 F6 「ａｂｃ」 asks about 「ＡＢＣ」 and, answered Yes,
// leaves one row for the one file. The next start lists every song, and
// names nothing.
TEST(FoldingStore, ANameTheFileSystemGivesAnotherSongIsTaken) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path root = exfat.root / "store";
    {
        const fonel::SongStore store(root);
        store.EnsureFolders();
        for (const auto& [name, music] : {std::pair{u"a1", u"C中ド "}, std::pair{u"ＡＢＣ", u"D中レ "},
                                          std::pair{u"b1", u"E中ミ "}, std::pair{u"Δ曲", u"F中フ "}})
            ASSERT_TRUE(store.SaveSong(name, u"1", {}, music, {}, fonel::DefaultFamilyTextMaker()).ok());
    }
    fonel::ScriptedPrompt prompt;
    {
        const Start s(root, prompt);
        ASSERT_TRUE(s.running);
        ASSERT_EQ(s.Rows(), (QStringList{"a1", "b1", "Δ曲", "ＡＢＣ"}));
        const struct {
            const char16_t *song, *to, *other;
        } retitles[] = {{u"a1", u"ａｂｃ", u"ＡＢＣ"}, {u"b1", u"δ曲", u"Δ曲"}};
        for (const auto& r : retitles) {
            SCOPED_TRACE(fonel::ToUtf8(r.song) + " to " + fonel::ToUtf8(r.to));
            Open(s.W(), r.song);
            ASSERT_EQ(s.W().Box().SongName().toStdU16String(), r.song);
            prompt.asked.clear();
            NameInDialog(s.W(), 2, QString::fromStdU16String(r.to));
            EXPECT_EQ(Said(prompt), std::vector<std::u16string>{fonel::NameTakenText(r.to, r.other)});
            EXPECT_EQ(s.W().Box().SongName().toStdU16String(), r.song) << "the song keeps its name";
            EXPECT_EQ(s.Rows(), (QStringList{"a1", "b1", "Δ曲", "ＡＢＣ"}));
        }
        prompt.asked.clear();
        prompt.answers = {PromptAnswer::Yes};
        NameInDialog(s.W(), 1, QStringLiteral("ａｂｃ"));
        EXPECT_EQ(Said(prompt),
                  std::vector<std::u16string>{fonel::OverwriteQuestion(u"ＡＢＣ", u"ａｂｃ", true)});
        EXPECT_EQ(s.Rows(), (QStringList{"a1", "b1", "Δ曲", "ａｂｃ"})) << "one row for the one file";
        EXPECT_EQ(s.W().Box().SongName(), QStringLiteral("ａｂｃ"));
    }
    prompt.asked.clear();
    const Start again(root, prompt);
    ASSERT_TRUE(again.running);
    EXPECT_EQ(again.Rows(), (QStringList{"a1", "b1", "Δ曲", "ａｂｃ"}));
    EXPECT_EQ(Said(prompt), std::vector<std::u16string>{}) << "nothing left behind to name";
    const fonel::SongStore store(root);
    EXPECT_EQ(store.LoadMusic(u"a1"), u"C中ド ");
    EXPECT_EQ(store.LoadMusic(u"b1"), u"E中ミ ");
}

// The version before this one, on such a stick, left the songs it could not
// retitle at "<new name>.ini.move" with no mark. The first start gives each
// the name of the song it holds where that name is free there, and says so
// once; one whose song's name is taken (a song 「a1」 stored since) is named
// at every start, with a name that takes no other song's file, which,
// given by hand, lists it as well.
TEST(FoldingStore, SongsAnEarlierVersionLeftAtMoveNamesComeBackOrAreNamedAtEveryStart) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fonel::PutBack a1{u"ａｂｃ.ini.move", u"a1", u"a1.ini"}, b1{u"δ曲.ini.move", u"b1", u"b1.ini"},
        c1{u"é～.ini.move", u"c1", u"c1.ini"};
    const std::u16string a1Left =
        fonel::SweepLeftText({}, {}, {{u"ａｂｃ.ini.move", u"a1", u"a1(2).ini", false}});
    const QStringList rows = {"a1", "b1", "c1", "É～", "Δ曲", "ＡＢＣ"};
    const struct {
        const char* what;
        bool a1Stored;
        std::vector<std::u16string> first, later;  // said at the first start, at each later one
        const char* given;                         // a song file named: the name it is given by hand
    } cases[] = {
        {"every song's name is free", false, {fonel::PutBackText({c1, b1, a1})}, {}, nullptr},
        {"a song a1 is stored", true, {fonel::PutBackText({c1, b1}), a1Left}, {a1Left}, "a1(2)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = exfat.root / ("store" + std::to_string(++n)), log = root / "log";
        fonel::test::WriteRetitlesLeftAtMoveNames(root);
        if (c.a1Stored) {
            ASSERT_TRUE(fonel::SongStore(root)
                            .SaveSong(u"a1", u"1", {}, u"B中シ ", {}, fonel::DefaultFamilyTextMaker())
                            .ok());
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            fonel::ScriptedPrompt prompt;
            const Start s(root, prompt);
            ASSERT_TRUE(s.running);
            EXPECT_EQ(Said(prompt), start == 1 ? c.first : c.later);
            EXPECT_EQ(s.Rows(), rows);
        }
        QStringList all = rows;
        if (c.given) {
            fs::rename(log / "ａｂｃ.ini.move", log / (std::string(c.given) + ".ini"));
            all << c.given;
            all.sort();
        }
        fonel::ScriptedPrompt prompt;
        const Start s(root, prompt);
        ASSERT_TRUE(s.running);
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{}) << "nothing left to name";
        EXPECT_EQ(s.Rows(), all);
        const fonel::SongStore store(root);
        EXPECT_EQ(store.LoadMusic(c.given ? u"a1(2)" : u"a1"), u"C中ド ");
        EXPECT_EQ(store.LoadMusic(u"ＡＢＣ"), u"D中レ ");
        EXPECT_EQ(store.LoadMusic(u"b1"), u"E中ミ ");
    }
}

namespace {

// A song file as a hand-over leaves it: UTF-8, its name as spelled.
void WriteUtf8Song(const fs::path& root, const std::string& name, const std::string& music) {
    fonel::test::WriteStoredFiles(
        root, {{("log/" + name + ".ini").c_str(),
                "\xEF\xBB\xBF[曲情報]\r\nName=" + name + "\r\nMusic=" + music + " \r\n"}});
}

// Starts the program on root with the song file fnl handed over on its
// command line, answering Yes: the first question asked is question, the
// list shows rows, and the song open is open (when given).
void HandOverAnsweredYes(const fs::path& root, const fs::path& fnl, fonel::ScriptedPrompt& prompt,
                         const std::u16string& question, const QStringList& rows, const QString& open = {}) {
    prompt.answers = {PromptAnswer::Yes};
    const Start s(root, prompt, QString::fromStdString(fnl.string()));
    ASSERT_TRUE(s.running);
    ASSERT_FALSE(Said(prompt).empty());
    EXPECT_EQ(Said(prompt).front(), question);
    EXPECT_EQ(s.Rows(), rows);
    if (!open.isEmpty()) { EXPECT_EQ(s.W().Box().SongName(), open); }
}

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// 「µ's」 (a UTF-8 song file, as handed over) and 「μ's」 on an exFAT stick,
// made in either order: exFAT keeps µ apart from μ and Μ, and gives 「Μ's」
// the file of 「μ's」. 変更 F7 of 「a1」 to 「Μ's」 is refused naming 「μ's」;
// 「μ's」 takes 「Μ's」 as a change of letter case; 新規 F6 of the old spelling
// then asks about 「Μ's」, and so does 保存 F8 of 「o1」 under it, whose Yes
// replaces 「Μ's」 alone. 「µ's」 stays as it was, through the next start.
TEST(FoldingStore, TheSongANameDenotesIsTheOneTheFileSystemGivesIt) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    for (const bool microFirst : {true, false}) {
        SCOPED_TRACE(microFirst ? "µ's made first" : "μ's made first");
        const fs::path root = exfat.root / (microFirst ? "micro-first" : "mu-first");
        const fonel::SongStore store(root);
        store.EnsureFolders();
        const auto save = [&](const char16_t* name, const char16_t* music) {
            ASSERT_TRUE(store.SaveSong(name, u"1", {}, music, {}, fonel::DefaultFamilyTextMaker()).ok());
        };
        if (microFirst) WriteUtf8Song(root, "µ's", "G中ソ");
        save(u"μ's", u"D中レ ");
        if (!microFirst) WriteUtf8Song(root, "µ's", "G中ソ");
        save(u"a1", u"C中ド ");
        save(u"o1", u"E中ミ ");
        const fs::path micro = root / "log" / "µ's.ini";
        const std::string microBytes = Bytes(micro);
        fonel::ScriptedPrompt prompt;
        {
            const Start s(root, prompt);
            ASSERT_TRUE(s.running);
            ASSERT_EQ(s.Rows(), (QStringList{"a1", "o1", "µ's", "μ's"}));
            prompt.asked.clear();
            Open(s.W(), u"a1");
            NameInDialog(s.W(), 2, QStringLiteral("Μ's"));
            EXPECT_EQ(Said(prompt), std::vector<std::u16string>{fonel::NameTakenText(u"Μ's", u"μ's")});
            EXPECT_EQ(s.W().Box().SongName(), QStringLiteral("a1"));

            prompt.asked.clear();
            Open(s.W(), u"μ's");
            NameInDialog(s.W(), 2, QStringLiteral("Μ's"));
            EXPECT_EQ(Said(prompt), std::vector<std::u16string>{}) << "a change of letter case";
            EXPECT_EQ(s.Rows(), (QStringList{"a1", "o1", "µ's", "Μ's"}));

            prompt.answers = {PromptAnswer::No};
            NameInDialog(s.W(), 1, QStringLiteral("μ's"));
            EXPECT_EQ(Said(prompt),
                      std::vector<std::u16string>{fonel::OverwriteQuestion(u"Μ's", u"μ's", true)});
            EXPECT_EQ(s.Rows(), (QStringList{"a1", "o1", "µ's", "Μ's"}));

            prompt.asked.clear();
            prompt.answers = {PromptAnswer::Yes};
            Open(s.W(), u"o1");
            NameInDialog(s.W(), 3, QStringLiteral("μ's"));
            EXPECT_EQ(Said(prompt),
                      std::vector<std::u16string>{fonel::OverwriteQuestion(u"Μ's", u"μ's", true)});
            EXPECT_EQ(s.Rows(), (QStringList{"a1", "o1", "µ's", "μ's"}));
            EXPECT_EQ(Bytes(micro), microBytes) << "the song the question did not name";
        }
        prompt.asked.clear();
        const Start again(root, prompt);
        ASSERT_TRUE(again.running);
        EXPECT_EQ(again.Rows(), (QStringList{"a1", "o1", "µ's", "μ's"}));
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{});
        EXPECT_EQ(store.LoadMusic(u"μ's"), u"E中ミ ");
        EXPECT_EQ(Bytes(micro), microBytes);
    }
}

// 変更 F7 of 「ǅx」 to 「ǆx」 beside 「Ǆx」 (exFAT keeps ǅ apart and folds ǆ
// with Ǆ), in either order of creation, is refused as a taken name, with
// the reason. A song file 「ａｂｃ」 handed over on the command line over
// 「ＡＢＣ」, answered Yes, is stored as the file it goes into is listed:
// its file and its Name say 「ＡＢＣ」.
TEST(FoldingStore, TheWordsAfterARefusalAreTheTakenNamesAndTheSongKeepsOneName) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    for (const bool ownFirst : {true, false}) {
        SCOPED_TRACE(ownFirst ? "ǅx made first" : "Ǆx made first");
        const fs::path root = exfat.root / (ownFirst ? "own-first" : "other-first");
        for (const char* name : ownFirst ? std::array{"ǅx", "Ǆx"} : std::array{"Ǆx", "ǅx"})
            WriteUtf8Song(root, name, std::string(name) == "ǅx" ? "C中ド" : "D中レ");
        fonel::ScriptedPrompt prompt;
        const Start s(root, prompt);
        ASSERT_TRUE(s.running);
        prompt.asked.clear();
        Open(s.W(), u"ǅx");
        NameInDialog(s.W(), 2, QStringLiteral("ǆx"));
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{fonel::NameTakenText(u"ǆx", u"Ǆx")});
        EXPECT_EQ(s.Rows(), (QStringList{"Ǆx", "ǅx"}));
    }
    const fs::path root = exfat.root / "handed";
    {
        const fonel::SongStore store(root);
        store.EnsureFolders();
        ASSERT_TRUE(store.SaveSong(u"ＡＢＣ", u"1", {}, u"C中ド ", {}, fonel::DefaultFamilyTextMaker()).ok());
    }
    const fonel::test::ScratchDir downloads("fonel-dl-");
    const fs::path fnl = downloads.root / "ａｂｃ.fnl";
    std::ofstream(fnl, std::ios::binary) << "\xEF\xBB\xBF[曲情報]\r\nName=ａｂｃ\r\nMusic=E中ミ \r\n";
    fonel::ScriptedPrompt prompt;
    HandOverAnsweredYes(root, fnl, prompt,
                        fonel::DownloadOverwriteQuestion(u"ａｂｃ") + u"\n上書きされる曲：「ＡＢＣ」",
                        QStringList{"ＡＢＣ"});
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "ＡＢＣ.ini", fonel::kSongSection, u"Name"),
              u"ＡＢＣ");
    EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"ＡＢＣ"), u"E中ミ ");
    prompt.asked.clear();
    const Start again(root, prompt);
    ASSERT_TRUE(again.running);
    EXPECT_EQ(again.Rows(), QStringList{"ＡＢＣ"});
}

// Beside a song, a copy of its file alike in bytes and time (a backup a
// file manager made, or two copies an earlier store kept under names exFAT
// keeps apart): the song's change of letter case goes as without the copy,
// a new song and a save under the song's first spelling ask about the
// song, and a song file handed over under it, answered Yes, replaces the
// song and takes the handed-over spelling (its own .fnl, alike in bytes
// and time to the song file written from it for a moment, included). The
// copy is never touched, and a second start lists what the first showed.
TEST(FoldingStore, AByteCopyOfASongNeverBlocksItsLetterCaseChange) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const struct {
        const char* song;
        const char* copy;
        const char16_t* typed;
        bool folded;  // the file system folds the two beyond ASCII
    } cases[] = {
        {"Song", "Song (コピー)", u"song", false},
        {"Song", "Song (コピー)", u"SONG", false},
        {"ＡＢＣ", "ＡＢＣ控え", u"ａｂｃ", true},
        {"μ's", "µ's", u"Μ's", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " to " + fonel::ToUtf8(c.typed) + " beside " + c.copy);
        const fs::path root = exfat.root / ("store" + std::to_string(n++)), log = root / "log";
        WriteUtf8Song(root, "a1", "D中レ");
        WriteUtf8Song(root, c.song, "C中ド");
        const fs::path copy = log / (std::string(c.copy) + ".ini");
        ASSERT_TRUE(fonel::test::CopyKeepingTime(log / (std::string(c.song) + ".ini"), copy));
        const std::string copyBytes = Bytes(copy);
        const QString song = QString::fromStdString(c.song), typed = QString::fromStdU16String(c.typed);
        const QString copyRow = QString::fromStdString(c.copy);
        fonel::ScriptedPrompt prompt;
        QStringList rows{"a1", copyRow, typed};
        rows.sort();
        {
            const Start s(root, prompt);
            ASSERT_TRUE(s.running);
            prompt.asked.clear();
            Open(s.W(), song.toStdU16String());
            NameInDialog(s.W(), 2, typed);
            EXPECT_EQ(Said(prompt), std::vector<std::u16string>{}) << "a change of letter case";
            EXPECT_EQ(s.W().Box().SongName(), typed);
            EXPECT_EQ(s.Rows(), rows);

            const std::u16string question =
                fonel::OverwriteQuestion(c.typed, song.toStdU16String(), c.folded);
            prompt.answers = {PromptAnswer::No, PromptAnswer::No};
            NameInDialog(s.W(), 1, song);
            Open(s.W(), u"a1");
            NameInDialog(s.W(), 3, song);
            EXPECT_EQ(Said(prompt), (std::vector<std::u16string>{question, question}));
            EXPECT_EQ(s.Rows(), rows);
        }
        EXPECT_EQ(Bytes(copy), copyBytes);
        prompt.asked.clear();
        const Start again(root, prompt);
        ASSERT_TRUE(again.running);
        EXPECT_EQ(again.Rows(), rows);
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{});
    }

    const fs::path root = exfat.root / "handed", log = root / "log";
    // The song file a song server hands out, as the program writes one: the
    // song file written from it has its very bytes.
    fonel::IniFile handed;
    handed.Set(fonel::kSongSection, u"Icon", u"1");
    handed.Set(fonel::kSongSection, u"Kashu", u"歌手");
    handed.Set(fonel::kSongSection, u"Name", u"song");
    handed.Set(fonel::kSongSection, u"Music", u"E中ミ ");
    const fonel::test::ScratchDir downloads("fonel-dl-");
    const fs::path fnl = downloads.root / "song.fnl";
    {
        const fonel::Bytes b = handed.ToBytes();
        std::ofstream(fnl, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    WriteUtf8Song(root, "Song", "C中ド");
    ASSERT_TRUE(fonel::test::CopyKeepingTime(log / "Song.ini", log / "Song (コピー).ini"));
    const std::string copyBytes = Bytes(log / "Song (コピー).ini");
    fonel::ScriptedPrompt prompt;
    HandOverAnsweredYes(root, fnl, prompt,
                        fonel::DownloadOverwriteQuestion(u"song") + u"\n上書きされる曲：「Song」",
                        QStringList{"Song (コピー)", "song"}, QStringLiteral("song"));
    EXPECT_EQ(fonel::IniFile::ReadValue(log / "song.ini", fonel::kSongSection, u"Name"), u"song");
    EXPECT_EQ(fonel::SongStore(root).ListedName(u"song"), u"song");
    EXPECT_EQ(fonel::SongStore(root).LoadMusic(u"song"), u"E中ミ ");
    EXPECT_EQ(Bytes(log / "Song (コピー).ini"), copyBytes);
    prompt.asked.clear();
    const Start again(root, prompt);
    ASSERT_TRUE(again.running);
    EXPECT_EQ(again.Rows(), (QStringList{"Song (コピー)", "song"}));
}

// What the version before this one left on an exFAT stick after a song
// file 「song」 handed over onto 「Song」 (its file listed as 「Song」 with
// Name=song, and the mark of the move it did not make): the next start
// gives the song its handed-over name, file, key texts and all, and says
// nothing.
TEST(FoldingStore, ASongAnEarlierHandOverLeftInItsOldLettersTakesItsName) {
    const fonel::test::ScratchDir scratch("fonel-exfat-");
    const fonel::test::ExFatImage exfat(scratch.root);
    if (exfat.root.empty()) GTEST_SKIP() << "no exFAT file system through FUSE here: " << exfat.why;
    const fs::path root = exfat.root / "store";
    fonel::test::WriteHandedOverInOtherLetters(root);
    fonel::ScriptedPrompt prompt;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the first start" : "the next");
        const Start s(root, prompt);
        ASSERT_TRUE(s.running);
        EXPECT_EQ(s.Rows(), QStringList{"song"});
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{});
    }
    std::vector<std::string> log, text;
    for (const auto& e : fs::directory_iterator(root / "log")) log.push_back(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(root / "Text")) text.push_back(e.path().filename().string());
    EXPECT_EQ(log, std::vector<std::string>{"song.ini"});
    EXPECT_EQ(text, std::vector<std::string>{"song"});
    EXPECT_EQ(fonel::IniFile::ReadValue(root / "log" / "song.ini", fonel::kSongSection, u"Name"), u"song");
    EXPECT_EQ(Bytes(root / "Text" / "song" / "Type-A.txt"), fonel::test::kTypeAMi);
}

// Where the file system cannot say which of two song files alike in bytes
// and time a name opens (ＡＢＣ and its copy ＡＢＣ控え, whose times cannot be
// set: another user's files), 新規 F6, 変更 F7 and 保存 F8 onto 「ａｂｃ」 are
// refused, saying so, and a song received under that name is asked to be
// named otherwise, with no overwrite offered. Run on the test support's
// stand-in for a file system that folds letters beyond ASCII.
TEST(FoldingStore, ANameTheFileSystemCannotTellIsRefused) {
    const fonel::test::ScratchDir scratch("fonel-folding-");
    const fs::path root = scratch.root / "store", log = root / "log";
    WriteUtf8Song(root, "a1", "C中ド");
    WriteUtf8Song(root, "ＡＢＣ", "D中レ");
    ASSERT_TRUE(fonel::test::CopyKeepingTime(log / "ＡＢＣ.ini", log / "ＡＢＣ控え.ini"));
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* name : {"a1.ini", "ＡＢＣ.ini", "ＡＢＣ控え.ini"})
        before.emplace_back(name, Bytes(log / name));
    const fonel::test::CaseIgnoringFs folding(root, fonel::test::CaseIgnoringFs::Folds::Wide, {}, true);
    fonel::ScriptedPrompt prompt;
    const Start s(root, prompt);
    ASSERT_TRUE(s.running);
    prompt.asked.clear();
    prompt.answers = {PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes};
    NameInDialog(s.W(), 1, QStringLiteral("ａｂｃ"));
    Open(s.W(), u"a1");
    NameInDialog(s.W(), 2, QStringLiteral("ａｂｃ"));
    NameInDialog(s.W(), 3, QStringLiteral("ａｂｃ"));
    const std::u16string why =
        u"曲を置いているフォルダでは「ａｂｃ」がほかの曲と同じ名前になりますが、どの曲と同じになるのかを"
        u"確かめられないため、何も変更していません。別の曲名を付けて下さい。";
    EXPECT_EQ(Said(prompt), (std::vector<std::u16string>{u"「ａｂｃ」を保存できませんでした。\n" + why,
                                                         u"「ａｂｃ」に変更できませんでした。\n" + why,
                                                         u"「ａｂｃ」を保存できませんでした。\n" + why}));
    // A song received under that name: its name dialog says why and offers
    // no overwrite; the song is discarded.
    QString question;
    bool overwrite = true;
    AnswerModal<dlgMName>(&s.W(), [&](dlgMName* d) {
        question = Ctl<QLabel>(d, "lblQ")->text();
        overwrite = Ctl<QPushButton>(d, "cmdEnd1")->isVisible();
        d->cmdEnd_Click(0);
    });
    std::u16string received = u"ａｂｃ";
    EXPECT_FALSE(s.W().Box().Songs().ChkMusicName(received));
    EXPECT_EQ(question.toStdU16String(), why);
    EXPECT_FALSE(overwrite);
    EXPECT_EQ(s.Rows(), (QStringList{"a1", "ＡＢＣ", "ＡＢＣ控え"}));
    for (const auto& [name, bytes] : before) EXPECT_EQ(Bytes(log / name), bytes) << name;
}
