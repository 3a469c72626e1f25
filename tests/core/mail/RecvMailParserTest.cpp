// The received-mail parser over mails written by the composer: what comes
// back for each mail type, what a wrong type or a damaged mail gives, and
// that names from outside never leave the song folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "RecvMailTestHost.h"
#include "platform/Mime.h"
#include "support/ScratchDir.h"

using namespace fonel;
using namespace fonel::test;
namespace fs = std::filesystem;

namespace {

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

struct TempDir : fonel::test::ScratchDir {
    TempDir() : fonel::test::ScratchDir("fonel-recv-") {}
};

const LocalDateTime kSent{2026, 12, 12, 9, 5, 30};

std::u16string Received(const MailContent& m) {
    return AsRetrieved(BuildMailText(m, u"me@example.com", u"you@example.com", kSent));
}

struct SongBack {
    std::string name, notes, kashu, date;
    int tempo;
};

}  // namespace

// Each mail type read back: melody, name, singer, sender, date and the
// "-SubN" parts. Losses by design: the CML tempo digit (120 -> 126 here is
// avoided by 108), the SMD title is cut to nine characters, and MLD and SMD
// songs are named by the file's title.
TEST(RecvMailParser, ComposerMailsComeBack) {
    struct Case {
        const char* name;
        int type;
        const char* subject;
        const char* kashu;
        std::vector<const char*> parts;
        double tempo;
        std::vector<SongBack> want;
        int partCount;  // mPartCount after the mail
    };
    const std::string boundaryDate = "2026/12/12 09:05";
    const std::vector<Case> cases = {
        {"PmailDX, singer in the subject's brackets",
         0,
         "夏の歌[ハル]",
         "",
         {"C中ド D中レ B.高ミ "},
         120,
         {{"夏の歌", "C中ド D中レ B.高ミ ", "ハル", boundaryDate, 120}},
         0},
        {"PmailDX, header singer wins over the bracket",
         0,
         "Rain 「Ame」",
         "Kumo",
         {"D中ソ E中ラ "},
         160,
         {{"Rain", "D中ソ E中ラ ", "Kumo", boundaryDate, 160}},
         0},
        {"CML, title from the body line",
         1,
         "ABC曲",
         "ユキ",
         {"C中ド D中レ C中ミ "},
         108,
         {{"ABC曲", "C中ド D中レ C中ミ ", "ユキ", "", 108}},
         0},
        {"MLD, three parts",
         2,
         "Night Song",
         "",
         {"C中ド D中レ ", "C中ミ ", "B低ソ "},
         120,
         {{"Night Song", "C中ド D中レ ", "", "", 120},
          {"Night Song-Sub1", "C中ミ ", "", "", 120},
          {"Night Song-Sub2", "B低ソ ", "", "", 120}},
         3},
        {"SMD, two parts, Japanese title",
         3,
         "星の曲",
         "カナ",
         {"C中ド D中レ ", "C高ド "},
         120,
         {{"星の曲", "C中ド D中レ ", "カナ", boundaryDate, 120},
          {"星の曲-Sub1", "C高ド ", "カナ", boundaryDate, 120}},
         2},
        {"SMD, title cut to nine characters",
         3,
         "ABCDEFGHIJKL",
         "",
         {"C中ド "},
         140,
         {{"ABCDEFGHI", "C中ド ", "", boundaryDate, 140}},
         1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoreHost host(dir.root, c.type);
        std::vector<std::u16string> parts;
        for (const char* p : c.parts) parts.push_back(FromUtf8(p));
        std::u16string mail =
            Received(MailOf(c.type, FromUtf8(c.subject), FromUtf8(c.kashu), parts, c.tempo));
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        EXPECT_TRUE(r.taken) << c.name;
        EXPECT_EQ(r.message, u"") << c.name << ": " << Utf8(r.message);
        ASSERT_EQ(host.added.size(), c.want.size()) << c.name;
        EXPECT_EQ(r.stored, static_cast<int>(c.want.size())) << c.name;
        EXPECT_EQ(partCount, c.partCount) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            const RecvSong& s = host.added[i];
            const SongBack& w = c.want[i];
            EXPECT_EQ(Utf8(s.name), w.name) << c.name << " song " << i;
            EXPECT_EQ(Utf8(s.noteText), w.notes) << c.name << " song " << i;
            EXPECT_EQ(Utf8(s.header.Kashu), w.kashu) << c.name << " song " << i;
            EXPECT_EQ(Utf8(s.header.Date), w.date) << c.name << " song " << i;
            EXPECT_EQ(s.tempo, w.tempo) << c.name << " song " << i;
            EXPECT_EQ(Utf8(s.header.From), "Taro<me@example.com>") << c.name;
            EXPECT_EQ(Utf8(s.header.Jan), "J-POP") << c.name;
            EXPECT_EQ(s.icon, 2) << c.name << ": written by this program";
            EXPECT_TRUE(host.store.SongExists(s.name)) << c.name << " song " << i;
        }
        if (!host.added.empty()) { EXPECT_EQ(r.lastName, host.added.back().name) << c.name; }
        if (c.type == 2) {
            for (std::size_t i = 0; i < host.added.size(); ++i)
                EXPECT_EQ(host.added[i].program, 5 + static_cast<int>(i))
                    << c.name << " timbre of part " << i;
        }
    }
}

// The mail type is the one selected, never read from the mail: a mail of
// another type adds nothing and asks nothing.
TEST(RecvMailParser, WrongMailTypeAddsNothing) {
    const std::vector<std::u16string> parts = {u"C中ド D中レ ", u"C中ミ "};
    for (int sent = 0; sent <= 3; ++sent) {
        const std::u16string text = Received(MailOf(sent, u"曲", u"", parts, 120));
        for (int selected = 0; selected <= 4; ++selected) {
            if (selected == sent) continue;
            TempDir dir;
            StoreHost host(dir.root, selected);
            host.modified = true;
            std::u16string mail = text;
            int partCount = 0;
            const RecvMailResult r = ParseRecvMail(mail, host, partCount);
            EXPECT_FALSE(r.taken) << "sent " << sent << " selected " << selected;
            EXPECT_TRUE(host.added.empty()) << "sent " << sent << " selected " << selected;
            EXPECT_TRUE(host.prompt.asked.empty()) << "sent " << sent << " selected " << selected;
            EXPECT_TRUE(host.checked.empty()) << "sent " << sent << " selected " << selected;
        }
    }
}

// Subjects and titles from outside become names inside "log", whatever they
// hold; the store root's parent gets nothing.
TEST(RecvMailParser, HostileSubjectsStayInsideTheStore) {
    const char* subjects[] = {"../../x", "a/b", "..", "/etc/passwd", "..\\..\\win", "x\ty", ".", "*?:|<>"};
    for (int type : {0, 2}) {
        for (const char* subject : subjects) {
            TempDir dir;
            const fs::path root = dir.root / "store";
            StoreHost host(root, type);
            std::u16string mail = Received(MailOf(type, FromUtf8(subject), u"", {u"C中ド "}, 120));
            int partCount = 0;
            const RecvMailResult r = ParseRecvMail(mail, host, partCount);
            ASSERT_EQ(host.added.size(), 1u) << subject << " type " << type;
            EXPECT_TRUE(r.taken) << subject;
            const std::u16string name = host.added[0].name;
            EXPECT_EQ(name.find(u'/'), std::u16string::npos) << subject;
            EXPECT_EQ(name.find(u'\\'), std::u16string::npos) << subject;
            EXPECT_NE(name, u"..") << subject;
            EXPECT_NE(name, u".") << subject;
            for (const auto& e : fs::directory_iterator(dir.root))
                EXPECT_EQ(e.path().filename(), "store") << subject << ": " << e.path();
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                const fs::path rel = fs::relative(e.path(), root);
                const std::string top = rel.begin()->string();
                EXPECT_TRUE(top == "log" || top == "Text") << subject << ": " << e.path();
            }
            EXPECT_TRUE(fs::exists(host.store.SongPath(name))) << subject;
            EXPECT_EQ(host.store.SongPath(name).parent_path(), host.store.LogDir()) << subject;
        }
    }
}

// A received name never replaces a song silently: each song, "-SubN" parts
// included, goes through the check; the user's new name is used and the
// parts follow it; a discarded song still takes the mail.
TEST(RecvMailParser, EveryNameGoesThroughTheCheck) {
    const std::vector<std::u16string> parts = {u"C中ド ", u"D中レ ", u"E中ミ "};
    TempDir dir;
    StoreHost host(dir.root, 2);
    ASSERT_TRUE(host.store.SaveSong(u"Tune", u"1", {}, u"C中ラ ", {}, {}).ok());
    ASSERT_TRUE(host.store.SaveSong(u"Tune2-Sub2", u"1", {}, u"C中ラ ", {}, {}).ok());
    std::vector<MNameAnswer> answers = {{2, u"Tune2"}, {0, {}}};
    host.ask = [&](std::u16string_view) {
        MNameAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    std::u16string mail = Received(MailOf(2, u"Tune", u"", parts, 120));
    int partCount = 0;
    const RecvMailResult r = ParseRecvMail(mail, host, partCount);
    EXPECT_EQ(host.checked, (std::vector<std::u16string>{u"Tune", u"Tune2-Sub1", u"Tune2-Sub2"}));
    EXPECT_EQ(host.asked, (std::vector<std::u16string>{u"Tune", u"Tune2-Sub2"}));
    ASSERT_EQ(host.added.size(), 2u);
    EXPECT_EQ(host.added[0].name, u"Tune2");
    EXPECT_EQ(host.added[1].name, u"Tune2-Sub1");
    EXPECT_EQ(host.store.LoadMusic(u"Tune"), u"C中ラ ") << "the old song is untouched";
    EXPECT_EQ(host.store.LoadMusic(u"Tune2-Sub2"), u"C中ラ ") << "the old part is untouched";
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.stored, 2);

    // Every song discarded: taken (the user chose), nothing stored.
    StoreHost again(dir.root, 2);
    std::u16string mail2 = Received(MailOf(2, u"Tune", u"", {u"C中ド "}, 120));
    const RecvMailResult r2 = ParseRecvMail(mail2, again, partCount);
    EXPECT_TRUE(r2.taken);
    EXPECT_EQ(r2.stored, 0);
    EXPECT_TRUE(again.added.empty());
}

// A name check that comes back with a name not in the form it would be
// stored under (empty, blanks around it, characters a file name cannot
// hold) settled nothing: that song is stored under no name at all, and the
// mail stays on the server, also when another part of it was stored. A
// settled part beside it is stored as checked.
TEST(RecvMailParser, AnUnsettledNameStoresNothingAndKeepsTheMail) {
    struct Scripted : StoreHost {
        using StoreHost::StoreHost;
        std::vector<std::u16string> answers;  // one per check, in order
        std::size_t next = 0;
        bool ChkMusicName(std::u16string& n) override {
            checked.push_back(n);
            n = next < answers.size() ? answers[next++] : u"unasked";
            return true;
        }
        // Every name handed on to be stored, also one the store refuses.
        std::vector<std::u16string> offered;
        bool AddSong(const RecvSong& s, std::u16string& why) override {
            offered.push_back(s.name);
            return StoreHost::AddSong(s, why);
        }
    };
    struct Case {
        const char* what;
        int type;
        std::vector<std::u16string> answers;
        std::vector<std::u16string> stored;  // names added, in order
    };
    const Case cases[] = {
        {"empty", 0, {u""}, {}},
        {"blanks only", 0, {u"\u3000 "}, {}},
        {"a control character only", 0, {u"\x01"}, {}},
        {"blanks around a taken name", 0, {u"Tune\u3000"}, {}},
        {"blanks around a free name", 0, {u" New"}, {}},
        {"a control character in a free name", 0, {u"New\x01"}, {}},
        {"a slash", 0, {u"a/b"}, {}},
        {"a CML song, empty", 1, {u""}, {}},
        {"a chord: the title part empty", 2, {u"", u"Chord-Sub1"}, {u"Chord-Sub1"}},
        {"a chord: a part of blanks", 2, {u"Chord", u"\u3000"}, {u"Chord"}},
        {"a chord: a part around a taken name", 2, {u"Chord", u" Tune"}, {u"Chord"}},
        {"an SMD chord: the title part empty", 3, {u"", u"Chord-Sub1"}, {u"Chord-Sub1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Scripted host(dir.root, c.type);
        host.answers = c.answers;
        ASSERT_TRUE(host.store.SaveSong(u"Tune", u"1", {}, u"C中ラ ", {}, {}).ok());
        const std::vector<std::u16string> parts = c.answers.size() > 1
                                                      ? std::vector<std::u16string>{u"C中ド ", u"D中レ "}
                                                      : std::vector<std::u16string>{u"C中ド "};
        std::u16string mail = Received(MailOf(c.type, u"Chord", u"", parts, 120));
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        ASSERT_EQ(host.checked.size(), c.answers.size()) << "every part is checked";
        std::vector<std::u16string> added;
        for (const RecvSong& s : host.added) added.push_back(s.name);
        EXPECT_EQ(host.offered, c.stored) << "an unsettled name is never handed on";
        EXPECT_EQ(added, c.stored);
        EXPECT_EQ(r.stored, static_cast<int>(c.stored.size()));
        EXPECT_FALSE(r.taken) << "the mail stays on the server";
        std::vector<std::u16string> want = c.stored;
        want.push_back(u"Tune");
        std::sort(want.begin(), want.end());
        std::vector<std::u16string> have = host.store.ListSongNames();
        std::sort(have.begin(), have.end());
        EXPECT_EQ(have, want) << "no song file beside the ones stored";
        EXPECT_EQ(host.store.LoadMusic(u"Tune"), u"C中ラ ");
    }
}

// A long name: the song's name is cut to fit, each part of a chord keeps
// its own "-Sub" (the name is cut before it, on a whole character), and the
// songs stored under a cut name are named for the log; a name the user gave,
// or one cut only after a bracket, is not.
TEST(RecvMailParser, LongNamesKeepTheirParts) {
    const std::vector<std::u16string> three = {u"C中ド ", u"D中レ ", u"E中ミ "};
    const std::u16string a229(229, u'A'), bo76(76, u'ボ'), b234(234, u'B');
    struct Case {
        const char* what;
        int type;
        std::u16string subject;
        std::vector<std::u16string> parts;
        std::vector<std::u16string> added;
        std::vector<std::u16string> cut;
    };
    const Case cases[] = {
        {"an MLD chord of a long title",
         2,
         std::u16string(100, u'ボ'),
         three,
         {std::u16string(78, u'ボ'), bo76 + u"-Sub1", bo76 + u"-Sub2"},
         {std::u16string(78, u'ボ'), bo76 + u"-Sub1", bo76 + u"-Sub2"}},
        {"an MLD chord renamed to 232 A",
         2,
         u"Tune",
         three,
         {std::u16string(232, u'A'), a229 + u"-Sub1", a229 + u"-Sub2"},
         {a229 + u"-Sub1", a229 + u"-Sub2"}},
        {"a long subject", 0, std::u16string(240, u'B'), {three[0]}, {b234}, {b234}},
        {"a long singer after the name",
         0,
         u"短い[" + std::u16string(240, u'B') + u"]",
         {three[0]},
         {u"短い"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        StoreHost host(dir.root, c.type);
        ASSERT_TRUE(host.store.SaveSong(u"Tune", u"1", {}, u"C中ラ ", {}, {}).ok());
        // One rename, then any further question discards.
        host.ask = [n = 0](std::u16string_view) mutable {
            return n++ == 0 ? MNameAnswer{2, std::u16string(232, u'A')} : MNameAnswer{0, {}};
        };
        std::u16string mail = Received(MailOf(c.type, c.subject, u"", c.parts, 120));
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        std::vector<std::u16string> added;
        for (const RecvSong& s : host.added) added.push_back(s.name);
        EXPECT_EQ(added, c.added);
        for (std::size_t i = 0; i < added.size() && i < c.parts.size(); ++i)
            EXPECT_EQ(host.store.LoadMusic(added[i]), c.parts[i]) << Utf8(added[i]);
        EXPECT_EQ(r.namesCut, c.cut);
        EXPECT_EQ(host.asked.size(), c.subject == u"Tune" ? 1u : 0u) << "no part asked about";
        EXPECT_TRUE(r.taken);
        EXPECT_EQ(host.store.LoadMusic(u"Tune"), u"C中ラ ");
    }
    // The line the log shows names each song as stored.
    EXPECT_EQ(NamesCutText({u"ab", u"ab-Sub1"}),
              u"次の曲は、曲名が長すぎるため短くして登録しました：ab、ab-Sub1");
}

// A name is given the form it is stored under before it is checked: a
// Subject (or MLD title) of blanks or control characters comes to nothing
// and is asked for, never dropped; one with blanks around a taken name is
// asked about that name. Every part of a chord follows the name given.
TEST(RecvMailParser, ANameIsCheckedAsItIsStored) {
    struct Case {
        const char* what;
        int type;
        std::u16string subject;
        std::u16string asked;  // the name the dialog is shown
    };
    const Case cases[] = {
        {"control characters", 0, u"\x01\x02", u""},
        {"full-width blanks", 0, u"　　", u""},
        {"blanks around a taken name", 0, u"\x01Tune　", u"Tune"},
        {"an MLD chord of control characters", 2, u"\x01\x02", u""},
        {"an MLD chord of full-width blanks", 2, u"　", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        StoreHost host(dir.root, c.type);
        ASSERT_TRUE(host.store.SaveSong(u"Tune", u"1", {}, u"C中ラ ", {}, {}).ok());
        host.ask = [](std::u16string_view) { return MNameAnswer{2, u"named"}; };
        const std::vector<std::u16string> parts = c.type == 2
                                                      ? std::vector<std::u16string>{u"C中ド ", u"D中レ "}
                                                      : std::vector<std::u16string>{u"C中ド "};
        std::u16string mail = Received(MailOf(c.type, c.subject, u"", parts, 120));
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        EXPECT_EQ(host.asked, std::vector<std::u16string>{c.asked});
        ASSERT_EQ(host.added.size(), parts.size());
        EXPECT_EQ(host.added[0].name, u"named");
        EXPECT_EQ(host.added[0].noteText, u"C中ド ");
        if (c.type == 2) { EXPECT_EQ(host.added[1].name, u"named-Sub1"); }
        EXPECT_EQ(host.store.LoadMusic(u"Tune"), u"C中ラ ");
        EXPECT_TRUE(r.taken);
        EXPECT_EQ(r.stored, static_cast<int>(parts.size()));
    }
    {
        // A check that lets a name through unsettled stores nothing under it
        // and keeps the mail on the server.
        struct Unsettled : StoreHost {
            using StoreHost::StoreHost;
            bool ChkMusicName(std::u16string& n) override {
                n = u"Tune　";
                return true;
            }
        };
        TempDir dir;
        Unsettled host(dir.root, 0);
        ASSERT_TRUE(host.store.SaveSong(u"Tune", u"1", {}, u"C中ラ ", {}, {}).ok());
        std::u16string mail = Received(MailOf(0, u"\x01\x02", u"", {u"C中ド "}, 120));
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        EXPECT_TRUE(host.added.empty());
        EXPECT_FALSE(r.taken);
        EXPECT_EQ(host.store.LoadMusic(u"Tune"), u"C中ラ ");
    }
    std::u16string name, singer;
    SplitSubject(u"\x01　曲名 [歌手]\x02", name, singer);
    EXPECT_EQ(name, u"曲名");
    EXPECT_EQ(singer, u"歌手");
    singer.clear();
    SplitSubject(u"\t\x01 ", name, singer);
    EXPECT_EQ(name, u"");
}

// A song the store could not take keeps its mail on the server (not taken)
// and the reason goes to the log; the parts stored before it stay.
TEST(RecvMailParser, ASongNotStoredKeepsTheMail) {
    TempDir dir;
    StoreHost host(dir.root, 2);
    fs::create_directories(dir.root / "log" / "Tune-Sub1.ini");  // nothing can be written there
    std::u16string mail = Received(MailOf(2, u"Tune", u"", {u"C中ド ", u"D中レ "}, 120));
    int partCount = 0;
    const RecvMailResult r = ParseRecvMail(mail, host, partCount);
    EXPECT_FALSE(r.taken);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(Utf8(r.message.substr(0, r.message.find(u'：'))),
              "「Tune-Sub1」を保存できなかったため、メールをサーバに残します")
        << Utf8(r.message);
    EXPECT_NE(r.message.find(u"通常のファイルではありません"), std::u16string::npos) << Utf8(r.message);
}

// Unsaved changes in the editor: the question, Yes saves, No reverts, for
// every mail of a run. A Yes whose save fails (a new song without a name)
// keeps the editor's melody: the mail's songs are not stored over it and
// the mail stays on the server.
TEST(RecvMailParser, UnsavedEditorQuestion) {
    struct Case {
        const char* name;
        int type;
        int partCountBefore;
        std::vector<PromptAnswer> answers;
        int asked, saves, reverts;
        bool saveSucceeds = true;
    };
    const Case cases[] = {
        {"Yes saves", 0, 0, {PromptAnswer::Yes}, 1, 1, 0},
        {"No reverts", 1, 0, {PromptAnswer::No}, 1, 0, 1},
        {"MLD, first songs of the run: asked", 2, 1, {PromptAnswer::Yes}, 1, 1, 0},
        // Earlier songs of the run change nothing: unsaved edits are asked about.
        {"MLD after two songs: still asked", 2, 2, {PromptAnswer::No}, 1, 0, 1},
        {"SMD after two songs: still asked", 3, 5, {PromptAnswer::Yes}, 1, 1, 0},
        {"PmailDX after two songs: still asked", 0, 5, {PromptAnswer::No}, 1, 0, 1},
        {"Yes, the save fails: nothing stored", 0, 0, {PromptAnswer::Yes}, 1, 1, 0, false},
        {"MLD, Yes, the save fails: nothing stored", 2, 0, {PromptAnswer::Yes}, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoreHost host(dir.root, c.type);
        host.modified = true;
        host.saveSucceeds = c.saveSucceeds;
        host.prompt.answers.assign(c.answers.begin(), c.answers.end());
        std::u16string mail = Received(MailOf(c.type, u"Song", u"", {u"C中ド "}, 120));
        int partCount = c.partCountBefore;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        ASSERT_EQ(static_cast<int>(host.prompt.asked.size()), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(Utf8(host.prompt.asked[0].text), "現在編集中の「編集中」を保存しますか？") << c.name;
        }
        EXPECT_EQ(host.saves, c.saves) << c.name;
        EXPECT_EQ(host.reverts, c.reverts) << c.name;
        EXPECT_EQ(host.added.size(), c.saveSucceeds ? 1u : 0u) << c.name;
        EXPECT_EQ(r.taken, c.saveSucceeds) << c.name;
        EXPECT_EQ(r.message.empty(), c.saveSucceeds) << c.name << ": " << Utf8(r.message);
        EXPECT_EQ(host.modified, !c.saveSucceeds) << c.name;
    }
}

// Mails from elsewhere: missing headers give empty values, a folded subject
// of encoded words is joined, icon 3 without the program's mailer, and a
// twelve-digit boundary that is no date leaves the Date header.
TEST(RecvMailParser, HeadersOfOtherMails) {
    const std::u16string b64 = Base64Encode(EncodePmailDX(u"C中ド D中レ ", 120).bytes);
    const std::u16string word1 = MimeEncodeWord(u"春の"), word2 = MimeEncodeWord(u"うた");
    struct Case {
        const char* name;
        std::u16string head;
        std::string subject, from, date, kashu;
        int icon;
    };
    const std::vector<Case> cases = {
        {"no Subject, From or Date", u"", "", "", "", "", 3},
        {"folded encoded subject, Date kept for a boundary that is no date",
         u"Subject: " + word1 + u"\r\n " + word2 +
             u"\r\nFrom: a@b\r\nDate: Fri, 11 Dec 2026 10:00:00 +0900\r\n",
         "春のうた", "a@b", "Fri, 11 Dec 2026 10:00:00 +0900", "", 3},
        {"lower-case labels and a long ASCII subject folded at a blank",
         u"subject: one two\r\n three\r\nfrom: x@y\r\nX-Mailer: Fonel Ver 1.6Z\r\n", "one two three", "x@y",
         "", "", 2},
        {"singer from an unclosed bracket", u"Subject: Song[Singer\r\n", "Song", "", "", "Singer", 3},
        {"a bracket first stays in the name", u"Subject: [Live] Song\r\n", "[Live] Song", "", "", "", 3},
    };
    for (const Case& c : cases) {
        for (const char* boundary : {"202613450000", "abc"}) {
            std::u16string mail = c.head + u"Content-Type: Multipart/Mixed; boundary=\"" +
                                  FromUtf8(boundary) + u"\"\r\n\r\n--" + FromUtf8(boundary) +
                                  u"\r\nContent-type: X-PmailDX/X-BANDAI;Type=03\r\n\r\n" + b64 + u"\r\n--" +
                                  FromUtf8(boundary) + u"--\r";
            TempDir dir;
            StoreHost host(dir.root, 0);
            host.ask = [](std::u16string_view) { return MNameAnswer{2, u"named"}; };
            int partCount = 0;
            const RecvMailResult r = ParseRecvMail(mail, host, partCount);
            ASSERT_EQ(host.added.size(), 1u) << c.name;
            const RecvSong& s = host.added[0];
            EXPECT_EQ(Utf8(s.name), c.subject.empty() ? "named" : c.subject) << c.name;
            EXPECT_EQ(Utf8(s.header.From), c.from) << c.name;
            EXPECT_EQ(Utf8(s.header.Date), c.date) << c.name << " boundary " << boundary;
            EXPECT_EQ(Utf8(s.header.Kashu), c.kashu) << c.name;
            EXPECT_EQ(s.icon, c.icon) << c.name;
            EXPECT_EQ(Utf8(s.noteText), "C中ド D中レ ") << c.name;
            EXPECT_TRUE(r.taken) << c.name;
        }
    }
}

// Damaged mails are skipped: nothing asked or added, not taken, so the
// mail stays on the server.
TEST(RecvMailParser, DamagedMailsAreSkipped) {
    const std::u16string good = Received(MailOf(0, u"Song", u"", {u"C中ド "}, 120));
    const std::u16string smd = Received(MailOf(3, u"Song", u"", {u"C中ド "}, 120));
    struct Case {
        const char* name;
        int type;
        std::u16string mail;
        bool message;  // the log gets a reason
    };
    auto cut = [](std::u16string s, std::u16string_view from) { return s.substr(0, s.find(from)); };
    const std::vector<Case> cases = {
        {"closing boundary missing", 0,
         u"Content-Type: Multipart/Mixed;boundary=\"B\"\r\n\r\n--B\r\nContent-type: Audio/X-Alpha5; "
         u"Name=\"m\"\r\n\r\n" +
             good.substr(good.find(u"Base64\r\n\r\n") + 10, 8),
         false},
        {"boundary quote missing", 0, u"Content-Type: Multipart/Mixed;boundary=\"2026\r\n\r\nx", false},
        {"empty boundary", 0, u"Content-Type: Multipart/Mixed;boundary=\"\"\r\n\r\n", false},
        {"PmailDX part of noise", 0,
         u"Content-Type: Multipart/Mixed;boundary=\"B\"\r\n\r\n--B\r\nContent-type: "
         u"X-PmailDX/X-BANDAI;Type=03\r\n\r\n!!!!\r\n--B--",
         true},
        {"MLD block of noise", 2, u"Subject: x\r\n\r\n--B:M\r\n@@@@", true},
        {"MLD block empty", 2, u"Subject: x\r\n\r\n--B:M\r\n", true},
        {"SMD part without notes", 3,
         cut(smd, u"Content-Disposition") +
             u"Content-Disposition: attachment; filename=\"fonel.smd\"\r\n\r\nAAAA\r\n--" +
             smd.substr(smd.find(u"boundary=\"") + 10, 12) + u"--",
         true},
        {"CML line without digits", 1, u"X-Fonel-Mail-Type: CML\r\n\r\nMSG=abc\r", false},
        {"CML digits that are no notes", 1, u"X-Fonel-Mail-Type: CML\r\n\r\nMSG=abc]]x\r", true},
        {"encoded word without its end", 0, u"Subject: =?ISO-2022-JP?B?GyRC\r\n", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        StoreHost host(dir.root, c.type);
        host.modified = true;
        std::u16string mail = c.mail;
        int partCount = 0;
        const RecvMailResult r = ParseRecvMail(mail, host, partCount);
        EXPECT_FALSE(r.taken) << c.name;
        EXPECT_EQ(r.stored, 0) << c.name;
        EXPECT_TRUE(host.added.empty()) << c.name;
        EXPECT_TRUE(host.prompt.asked.empty()) << c.name;
        EXPECT_EQ(!r.message.empty(), c.message) << c.name << ": " << Utf8(r.message);
    }
}

TEST(RecvMailParser, EncodedWordsAndFolding) {
    const std::u16string w1 = MimeEncodeWord(u"日本"), w2 = MimeEncodeWord(u"語");
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"adjacent words join", w1 + u" " + w2, "日本語"},
        {"folded words join", UnfoldMail(w1 + u"\r\n " + w2 + u" "), "日本語 "},
        {"text around words stays", u"a " + w1 + u" b", "a 日本 b"},
        {"lower-case opener", u"=?iso-2022-jp?b?" + w1.substr(16), "日本"},
        {"opener without end", u"x =?ISO-2022-JP?B?GyRC", "x =?ISO-2022-JP?B?GyRC"},
        {"folded ASCII keeps its blank", UnfoldMail(u"one\r\n two\r\n\tthree\r\nnext"),
         "one two\tthree\r\nnext"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(DecodeMailWords(c.in)), c.out) << c.name;
}
