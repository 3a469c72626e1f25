/*
 * Tests the shell's startup and shutdown decisions. It covers the fixed prompt texts, what a
 * second copy does with its command line, where a handed-over song file may land, the per-user
 * server name, the one-line hand-over message, and whether a close saves. Most tests run pure
 * functions over case tables, so no running instance is needed. Only the log-folder test touches
 * the disk, in a temporary folder it removes afterward.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Ustr.h"
#include "shell/Startup.h"

using namespace fonel;
namespace fs = std::filesystem;

TEST(Startup, Texts) {
    EXPECT_EQ(AlreadyRunningText(), u"Fonel Ver 1.6Z は既に起動されています");
    EXPECT_EQ(SaveQuestionText(u"曲1"), u"「曲1」を保存しますか？");
    EXPECT_EQ(SaveQuestionText(u""), u"「編集中の曲」を保存しますか？");  // no song open
}

// For each command text, IsSongFileArg, DecideSecondCopy and HandOverTarget must agree: a song
// argument is handed over, and anything else reports the running copy and gets an empty target.
TEST(Startup, SecondCopyDecision) {
    struct Case {
        const char16_t* cmd;
        bool song;
        const char16_t* name;
    } cases[] = {
        {u"", false, u""},
        {u"/home/u/dl/song.fnl", true, u"song.fnl"},
        {u"song.fnl", true, u"song.fnl"},      // no folder: the whole text
        {u"/dl/SONG.FNL", true, u"SONG.FNL"},  // any letter case
        {u"/dl/song.Fnl", true, u"song.Fnl"},
        {u"\"/dl/song.fnl\"", false, u""},  // a quote at the end is not ".fnl"
        {u"/dl/song.fnl.txt", false, u""},
        {u"/dl/my song.fnl", true, u"my song.fnl"},  // one path, blanks kept
        {u"fnl", false, u""},
        {u"/dl/曲.fnl", true, u"曲.fnl"},
    };
    for (const auto& c : cases) {
        std::string what = ToUtf8(c.cmd);
        EXPECT_EQ(IsSongFileArg(c.cmd), c.song) << what;
        EXPECT_EQ(DecideSecondCopy(c.cmd),
                  c.song ? SecondCopyAction::HandOver : SecondCopyAction::ReportRunning)
            << what;
        // The target is the log folder joined with the argument's last path part, e.g.
        // "/home/u/dl/song.fnl" becomes "/store/log/song.fnl".
        fs::path t = HandOverTarget("/store/log", c.cmd);
        if (c.song)
            EXPECT_EQ(t, fs::path("/store/log") / ToUtf8(c.name)) << what;
        else
            EXPECT_TRUE(t.empty()) << what;
    }
    EXPECT_EQ(HandOverFileName(u"/a/b/c.fnl"), u"c.fnl");
    // A trailing slash leaves no last part, so the name is empty.
    EXPECT_EQ(HandOverFileName(u"/a/b/"), u"");
}

TEST(Startup, HandOverFileMustLieInLog) {
    // The process id in the folder name keeps parallel test runs apart, and removing the folder
    // first clears what an earlier run left.
    fs::path root = fs::temp_directory_path() / ("fonel-startup-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "log");
    std::ofstream(root / "log" / "a.fnl") << "x";
    struct Case {
        fs::path file;
        bool ok;
    } cases[] = {
        {root / "log" / "a.fnl", true},
        {root / "log" / "new.FNL", true},  // need not exist yet
        {root / "log" / ".." / "a.fnl", false},
        {root / "a.fnl", false},
        {root / "log" / "sub" / "a.fnl", false},
        {root / "log" / "a.ini", false},
        {"/etc/passwd", false},
    };
    // Only a file directly in log with a .fnl ending in any letter case passes, whether or not it
    // exists; "..", a subfolder, another ending or an outside path fail.
    for (const auto& c : cases) EXPECT_EQ(IsHandOverFileIn(root / "log", c.file), c.ok) << c.file;
    fs::remove_all(root);
}

TEST(Startup, ServerNamePerUserAndStore) {
    std::string a = InstanceServerName(1000, "/home/u/.local/share/fonel");
    // A trailing slash on the store path gives the same name, so one store always maps to one
    // server.
    EXPECT_EQ(a, InstanceServerName(1000, "/home/u/.local/share/fonel/"));
    EXPECT_NE(a, InstanceServerName(1001, "/home/u/.local/share/fonel"));
    EXPECT_NE(a, InstanceServerName(1000, "/tmp/other"));
    EXPECT_EQ(a.rfind("fonel-1000-", 0), 0u);
    EXPECT_LT(a.size(), 40u);  // fits a socket path
}

TEST(Startup, Messages) {
    struct Case {
        const char16_t* file;
    } cases[] = {{u"/s/log/a.fnl"}, {u"/s/log/100%.fnl"}, {u"/s/log/two\nlines.fnl"}, {u"/s/log/曲 名.fnl"}};
    for (const auto& c : cases) {
        std::string enc = EncodeHandOver(c.file);
        // The encoding must end in exactly one newline, so a newline inside the file name has to
        // be escaped.
        ASSERT_EQ(enc.back(), '\n');
        EXPECT_EQ(enc.find('\n'), enc.size() - 1) << "one line: " << enc;
        // The decoder is given the line without its newline, as a line reader would hand it over.
        InstanceMessage m = DecodeMessage(std::string_view(enc).substr(0, enc.size() - 1));
        EXPECT_EQ(m.kind, InstanceMessage::HandOver) << enc;
        EXPECT_EQ(m.file, c.file) << enc;
    }
    EXPECT_EQ(DecodeMessage("ACTIVATE").kind, InstanceMessage::Activate);
    // A trailing carriage return is tolerated.
    EXPECT_EQ(DecodeMessage("ACTIVATE\r").kind, InstanceMessage::Activate);
    // Empty input, a missing or empty payload, a cut-short escape, non-hex digits and an unknown
    // word all decode as Invalid.
    for (const char* bad : {"", "HANDOVER ", "HANDOVER %4", "HANDOVER %zz.fnl", "hello", "HANDOVER"})
        EXPECT_EQ(DecodeMessage(bad).kind, InstanceMessage::Invalid) << bad;
}

TEST(Startup, CloseDecision) {
    struct Case {
        const char* name;
        bool changed;
        SaveAnswer answer;
        bool saveWorks;
        bool proceed, asked, saved;
    } cases[] = {
        {"unchanged closes without asking", false, SaveAnswer::Cancel, true, true, false, false},
        {"Yes saves then closes", true, SaveAnswer::Yes, true, true, true, true},
        {"No closes without saving", true, SaveAnswer::No, true, true, true, false},
        {"Cancel keeps running", true, SaveAnswer::Cancel, true, false, true, false},
        {"failed save keeps the window", true, SaveAnswer::Yes, false, false, true, false},
    };
    for (const auto& c : cases) {
        int asks = 0, saves = 0;
        // The counters record how often DecideClose calls the ask and save callbacks.
        CloseOutcome r = DecideClose(
            c.changed,
            [&] {
                ++asks;
                return c.answer;
            },
            [&] {
                ++saves;
                return c.saveWorks;
            });
        EXPECT_EQ(r.proceed, c.proceed) << c.name;
        EXPECT_EQ(r.asked, c.asked) << c.name;
        EXPECT_EQ(asks, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(r.saved, c.saved) << c.name;
        // The save runs only after Yes on a changed song; an unchanged song, No or Cancel gives 0
        // saves.
        EXPECT_EQ(saves, c.answer == SaveAnswer::Yes && c.changed ? 1 : 0) << c.name;
        // The save counts as failed only when the song changed, the answer was Yes and the save
        // returned false; proceed is then false, so the window stays open.
        EXPECT_EQ(r.saveFailed, c.changed && c.answer == SaveAnswer::Yes && !c.saveWorks) << c.name;
    }
}
