// The store kept on an exFAT stick (as one shared with another computer
// is): its file system folds letters the store tells apart (ａ and Ａ, δ and
// Δ, é and É), so a name can be another song's there. Run through the
// program's real start and its window, on an exFAT image through FUSE: no
// song is hidden by a retitle or a new song onto such a name, and what an
// earlier version left at a move's temporary name comes back under a name
// that takes no other song's file.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "ModalAnswer.h"
#include "platform/Ustr.h"
#include "shell/AppMain.h"
#include "shell/StoreMessages.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "support/EarlierStores.h"
#include "support/EnvScope.h"
#include "support/FatImage.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

// The program's start over the store at root, as a user starts it.
struct Start {
    explicit Start(const fs::path& root, fonel::ScriptedPrompt& prompt) {
        const fonel::test::EnvScope home("FONEL_HOME",
                                         QFile::encodeName(QString::fromStdString(root.string())));
        st.SetShowSplash(false);
        st.SetPrompt(&prompt);
        running = st.Main(QString());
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
        EXPECT_EQ(Said(prompt), std::vector<std::u16string>{fonel::OverwriteQuestion(u"ＡＢＣ")});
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
