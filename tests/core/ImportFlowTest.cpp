// The import into the music box on a temporary store, with a scripted prompt
// and a scripted song dialog: every kind, the save question, the part loop
// with its "-Sub" names, the rename check, and no file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "FormatsTestUtil.h"
#include "KeyTextTestUtil.h"
#include "formats/ImportFlow.h"
#include "formats/MidiImport.h"
#include "formats/Mld.h"
#include "formats/Smd.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "songstore/SongFile.h"
#include "support/ScriptedPrompt.h"
#include "../app/NoFileOverride.h"

using namespace fonel;
using namespace fonel::test;
namespace fs = std::filesystem;

namespace {

// The window: the music box's side and the import's side over one editor.
struct FakeWindow : MusicBoxHost, ImportHost {
    std::vector<SongRow> rows;
    std::vector<bool> selected;
    int current = -1;
    std::u16string text, saved, name;
    SongFields fields;
    std::u16string tempo = u"120";

    struct Answer {
        bool ok;
        std::u16string name;  // empty: the proposed name
    };
    std::deque<Answer> answers;
    std::vector<ImportProposal> offered;
    std::vector<std::u16string> editorWhenOffered;
    std::deque<MNameAnswer> mnames;
    std::vector<std::u16string> renameAsked, replacesAsked;
    int refreshes = 0;

    // MusicBoxHost
    int RowCount() const override { return static_cast<int>(rows.size()); }
    const SongRow& Row(int i) const override { return rows.at(static_cast<size_t>(i)); }
    bool IsSelected(int i) const override { return selected.at(static_cast<size_t>(i)); }
    int CurrentRow() const override { return current; }
    void SelectRow(int i, bool only) override {
        if (only) selected.assign(rows.size(), false);
        selected.at(static_cast<size_t>(i)) = true;
        current = i;
    }
    void ClearSelection() override { selected.assign(rows.size(), false); }
    int InsertRow(const SongRow& r) override {
        auto at = std::find_if(rows.begin(), rows.end(),
                               [&](const SongRow& x) { return CompareSongText(r.Name, x.Name) < 0; });
        const int i = static_cast<int>(at - rows.begin());
        rows.insert(at, r);
        selected.insert(selected.begin() + i, false);
        if (current >= i) ++current;
        return i;
    }
    void SetRow(int i, const SongRow& r) override { rows.at(static_cast<size_t>(i)) = r; }
    void RemoveRow(int i) override {
        rows.erase(rows.begin() + i);
        selected.erase(selected.begin() + i);
        if (current == i)
            current = -1;
        else if (current > i)
            --current;
    }
    void SetRows(std::vector<SongRow> r) override {
        rows = std::move(r);
        std::stable_sort(rows.begin(), rows.end(), [](const SongRow& a, const SongRow& b) {
            return CompareSongText(a.Name, b.Name) < 0;
        });
        selected.assign(rows.size(), false);
        current = -1;
    }
    std::u16string NoteText() const override { return text; }
    void SetNoteText(const std::u16string& t) override { text = t; }
    std::u16string MusicSaved() const override { return saved; }
    void SetMusicSaved(const std::u16string& t) override { saved = t; }
    std::u16string SongName() const override { return name; }
    void SetSongName(const std::u16string& n) override { name = n; }
    SongFields Fields() const override { return fields; }
    void FillFields(const SongRow& r) override {
        fields.Kashu = r.Header.Kashu;
        fields.Body = r.Header.Body;
    }
    void RevertFields() override {}
    bool EditProperties(PropertyMode) override { return false; }
    MNameAnswer AskReceivedName(std::u16string_view s) override {
        renameAsked.emplace_back(s);
        if (mnames.empty()) return {0, u""};
        MNameAnswer a = mnames.front();
        mnames.pop_front();
        return a;
    }
    MNameAnswer AskReceivedName(std::u16string_view s, const ReceivedNameQuestion& q) override {
        replacesAsked.push_back(q.replaces);
        return AskReceivedName(s);
    }
    std::u16string UserName() const override { return u"ふぉね"; }
    std::u16string TempoText() const override { return tempo; }
    int SettingsProgram() const override { return 0; }
    void SetTempoText(const std::u16string& t) override { tempo = t; }
    std::u16string Now() const override { return u"2026/12/12 10:05"; }
    std::array<bool, 39> Families() const override { return {}; }

    // ImportHost
    void RefreshView() override { ++refreshes; }
    bool EditImportedSong(const ImportProposal& p) override {
        offered.push_back(p);
        editorWhenOffered.push_back(text);
        if (answers.empty()) return false;
        const Answer a = answers.front();
        answers.pop_front();
        if (!a.ok) return false;
        name = ToSafeFileName(a.name.empty() ? p.name : a.name);
        fields.Kashu = p.singer;
        fields.Body.clear();
        fields.Program = p.program.value_or(0);
        tempo = p.tempo;
        return true;
    }
};

std::string Cp932(std::u16string_view s) {
    const Bytes b = Cp932Encode(s);
    return std::string(b.begin(), b.end());
}

using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path& root) {
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (rel == "Fonel.idx") continue;  // the store's own list of what it has read
        if (it->is_directory()) {
            s[rel] = "<dir>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            s[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return s;
}

class ImportFlowTest : public ::testing::Test {
protected:
    fs::path root, outside;
    FakeWindow w;
    ScriptedPrompt prompt;
    std::unique_ptr<MusicBox> box;

    void SetUp() override {
        std::random_device rd;
        const fs::path base = fs::temp_directory_path() / ("fonel-import-" + std::to_string(rd()));
        root = base / "store";
        outside = base / "outside";
        fs::create_directories(root / "log");
        fs::create_directories(root / "Text");
        fs::create_directories(outside);
        box = std::make_unique<MusicBox>(w, SongStore(root), prompt);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }
    fs::path Put(const std::string& file, const std::string& bytes) {
        const fs::path p = outside / fs::path(file);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path Put(const std::string& file, const Bytes& bytes) {
        return Put(file, std::string(bytes.begin(), bytes.end()));
    }
    // A stored song that is current in the editor.
    void Current(const std::u16string& n, const std::u16string& music) {
        SongStore(root).SaveSong(n, u"1", SongHeader{}, music, {}, {});
        box->LvwSet();
        w.SelectRow(box->FindRow(n), true);
        box->RowChange(box->FindRow(n));
    }
    ImportOutcome Run(int kind, const fs::path& file, int family = 0) {
        ImportFlow flow(w, *box, prompt);
        return flow.Run(kind, file, family);
    }
    std::u16string Music(const std::u16string& n) const { return SongStore(root).LoadMusic(n); }
};

Bytes TwoQuartersMidi() {
    // Format 0, 480 a quarter, named "AB", 100 bpm, 中ド and 中レ.
    return HexBytes(
        "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 23 "
        "00 FF 03 02 41 42 00 FF 51 03 09 27 C0 00 90 48 64 83 60 80 48 40 "
        "00 90 4A 64 83 60 80 4A 40 00 FF 2F 00");
}

}  // namespace

// Every kind imports one song: its proposed name, singer and tempo, and the
// melody stored in the music box.
TEST_F(ImportFlowTest, EveryKindImports) {
    const std::u16string melody = U("C中ド C中レ ");
    const std::u16string typeA = MakeKeyText(2, melody).text;
    struct Case {
        const char* name;
        int kind;
        std::string file;
        std::string bytes;
        std::u16string proposed, singer, tempo;
    };
    const std::vector<Case> cases = {
        {"key text of Type-A", kImportKeyText, "Type-A.txt", Utf8(typeA) + "\r\nsecond line\r\n", u"", u"",
         u"120"},
        {"KED text", kImportKed, "song.ked", "C4D4\r\n", u"song", u"", u"120"},
        {"code text", kImportCml, "code.cml", Cp932(u"1\r\n2\r\nたいとる／うたい手\r\n[\"<d\", \">d\"]\r\n"),
         u"たいとる", u"うたい手", u"120"},
        {"MLD", kImportMld, "x.mld",
         [&] {
             const Bytes b = EncodeMld({{melody, 0}}, u"MLDの曲", 100, true).bytes;
             return std::string(b.begin(), b.end());
         }(),
         u"MLDの曲", u"", u"100"},
        {"MIDI named by its track", kImportMidi, "y.midi",
         [] {
             const Bytes b = TwoQuartersMidi();
             return std::string(b.begin(), b.end());
         }(),
         u"AB", u"", u"100"},
        {"SMD", kImportSmd, "z.smd",
         [&] {
             const Bytes b = EncodeSmd({melody}, u"SMDの曲", 140);
             return std::string(b.begin(), b.end());
         }(),
         u"SMDの曲", u"", u"140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.offered.clear();
        w.editorWhenOffered.clear();
        w.answers = {{true, u""}};
        const auto before = Take(root);
        const ImportOutcome out = Run(c.kind, Put(c.file, c.bytes), 0);
        EXPECT_EQ(out.status, ImportOutcome::Done);
        EXPECT_TRUE(prompt.asked.empty()) << Utf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
        prompt.asked.clear();
        ASSERT_EQ(w.offered.size(), 1u);
        EXPECT_EQ(w.offered[0].name, c.proposed);
        EXPECT_EQ(w.offered[0].singer, c.singer);
        EXPECT_EQ(w.offered[0].tempo, c.tempo);
        // Type-A has no quarter notes: its key text reads back as eighths and rests.
        EXPECT_EQ(w.editorWhenOffered[0],
                  c.kind == kImportKeyText ? KeyTextToOnpu(2, typeA).noteText : melody);
        const std::u16string stored = c.proposed.empty() ? u"" : c.proposed;
        if (stored.empty()) {
            // The key-text kind proposes no name: the song dialog's empty
            // name is refused by the name check and nothing is stored.
            EXPECT_TRUE(out.stored.empty());
            EXPECT_EQ(Take(root), before);
            continue;
        }
        ASSERT_EQ(out.stored, std::vector<std::u16string>{stored});
        EXPECT_EQ(Music(stored), melody);
        EXPECT_EQ(w.name, stored);
        EXPECT_EQ(w.text, melody);
        EXPECT_EQ(w.saved, melody);
        EXPECT_GE(box->FindRow(stored), 0);
    }
}

// The key-text kind with a name typed in the dialog, and the family list index.
TEST_F(ImportFlowTest, KeyTextTakesTheChosenFamily) {
    const std::u16string melody = U("C中ド D中ミ ");
    const std::u16string typeE = MakeKeyText(6, melody).text;  // list index 4
    const fs::path f = Put("Type-E.txt", "\xEF\xBB\xBF" + Utf8(typeE) + "\r\n");
    w.answers = {{true, u"打ち込み"}};
    const ImportOutcome out = Run(kImportKeyText, f, 4);
    ASSERT_EQ(out.stored, std::vector<std::u16string>{u"打ち込み"});
    EXPECT_EQ(Music(u"打ち込み"), melody);
    EXPECT_TRUE(prompt.asked.empty());

    // A parser that stops says so; what it read before is still offered.
    // Type-AJ (list index 35): a pitch cell, then a length cell it cannot take.
    const fs::path aj =
        Put("Type-AJ.txt", Utf8(Cells("１,９,＊,ＡＳＴＥＬ,２,＊,ＡＳＴＥＬ,３,９,＊")) + "\r\n");
    w.answers = {{true, u"止まる"}};
    ASSERT_EQ(Run(kImportKeyText, aj, 35).stored, std::vector<std::u16string>{u"止まる"});
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"変換エラー！");
    EXPECT_EQ(Music(u"止まる"), U("E高ド "));
}

// A title too long for "-Sub" after it: each part is offered a name of its
// own, cut before the suffix on a whole character, and all are stored.
TEST_F(ImportFlowTest, LongTitleGivesEachPartItsName) {
    const std::u16string bo76(76, u'ボ');
    const std::vector<std::u16string> longNames = {std::u16string(78, u'ボ'), bo76 + u"-Sub1",
                                                   bo76 + u"-Sub2"};
    w.answers = {{true, u""}, {true, u""}, {true, u""}};
    const Bytes longMld = EncodeMld({{U("C中ド "), 0}, {U("C中レ "), 0}, {U("C中ミ "), 0}},
                                    std::u16string(100, u'ボ'), 120, true)
                              .bytes;
    const ImportOutcome longOut = Run(kImportMld, Put("long.mld", longMld));
    ASSERT_EQ(w.offered.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(w.offered[i].name, longNames[i]) << i;
    EXPECT_EQ(longOut.stored, longNames);
    EXPECT_EQ(Music(longNames[1]), U("C中レ "));
    EXPECT_EQ(Music(longNames[2]), U("C中ミ "));
}

// A file of three parts gives three songs: name, name-Sub1, name-Sub2; a
// cancelled part puts the editor back to the song current at that moment and
// the next part is still offered.
TEST_F(ImportFlowTest, PartsLoopWithSubNames) {
    Current(u"前の曲", U("C中ミ "));
    const Bytes mld =
        EncodeMld({{U("C中ド "), 0}, {U("C中レ "), 40}, {U("C中ミ "), 0}}, u"", 120, true).bytes;
    w.answers = {{true, u""}, {false, u""}, {true, u""}};
    const ImportOutcome out = Run(kImportMld, Put("three.mld", mld));
    ASSERT_EQ(w.offered.size(), 3u);
    EXPECT_EQ(w.offered[0].name, u"three");
    EXPECT_EQ(w.offered[1].name, u"three-Sub1");
    EXPECT_EQ(w.offered[2].name, u"three-Sub2");
    EXPECT_EQ(w.offered[1].program, 40);
    EXPECT_EQ(w.editorWhenOffered[1], U("C中レ "));
    EXPECT_EQ(out.stored, (std::vector<std::u16string>{u"three", u"three-Sub2"}));
    EXPECT_EQ(Music(u"three"), U("C中ド "));
    EXPECT_EQ(Music(u"three-Sub2"), U("C中ミ "));
    EXPECT_FALSE(SongStore(root).SongExists(u"three-Sub1"));
    EXPECT_EQ(Music(u"前の曲"), U("C中ミ "));

    // Cancelling the only part leaves the editor with the song it showed.
    w.answers = {{false, u""}};
    const std::u16string name = w.name, text = w.text;
    Run(kImportKed, Put("k.ked", "E8\r\n"));
    EXPECT_EQ(w.name, name);
    EXPECT_EQ(w.text, text);
    EXPECT_FALSE(box->Changed());
}

// Unsaved edits: the save question first. Cancel leaves everything as it
// was; Yes saves first; No goes on without saving.
TEST_F(ImportFlowTest, SaveQuestionComesFirst) {
    Current(u"編集中", U("C中ド "));
    w.text = U("C中ド D中レ ");  // edited, not saved
    const fs::path f = Put("song.ked", "C4\r\n");
    const auto before = Take(root);

    prompt.answers = {PromptAnswer::Cancel};
    EXPECT_EQ(Run(kImportKed, f).status, ImportOutcome::Cancelled);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"「編集中」を保存しますか？");
    EXPECT_TRUE(w.offered.empty());
    EXPECT_EQ(w.text, U("C中ド D中レ "));
    EXPECT_EQ(w.name, u"編集中");
    EXPECT_EQ(Take(root), before);

    prompt.asked.clear();
    prompt.answers = {PromptAnswer::Yes};
    w.answers = {{true, u""}};
    EXPECT_EQ(Run(kImportKed, f).stored, std::vector<std::u16string>{u"song"});
    EXPECT_EQ(Music(u"編集中"), U("C中ド D中レ "));
    EXPECT_EQ(Music(u"song"), U("C中ド "));
}

// A proposed name that is taken goes through the rename check: a new name,
// discarding, or overwriting; nothing is replaced without the question.
TEST_F(ImportFlowTest, TakenNamesGoThroughTheRenameCheck) {
    Current(u"song", U("A中ソ "));
    const fs::path f = Put("song.ked", "C4\r\n");

    w.answers = {{true, u""}};
    w.mnames = {{2, u"song2"}};
    EXPECT_EQ(Run(kImportKed, f).stored, std::vector<std::u16string>{u"song2"});
    EXPECT_EQ(w.renameAsked, std::vector<std::u16string>{u"song"});
    EXPECT_EQ(Music(u"song"), U("A中ソ "));
    EXPECT_EQ(Music(u"song2"), U("C中ド "));

    // Discarded: the editor goes back to the current song, nothing stored.
    const auto before = Take(root);
    const std::u16string name = w.name, text = w.text;
    w.answers = {{true, u""}};
    w.mnames = {{0, u""}};
    EXPECT_TRUE(Run(kImportKed, f).stored.empty());
    EXPECT_EQ(Take(root), before);
    EXPECT_EQ(w.name, name);
    EXPECT_EQ(w.text, text);

    // A name typed with blanks around a taken one is that song's name: asked
    // about as it would be stored, and stored under the name given then.
    w.answers = {{true, u"　song "}};
    w.mnames = {{2, u" song3　"}};
    w.renameAsked.clear();
    EXPECT_EQ(Run(kImportKed, f).stored, std::vector<std::u16string>{u"song3"});
    EXPECT_EQ(w.renameAsked, std::vector<std::u16string>{u"song"});
    EXPECT_EQ(Music(u"song"), U("A中ソ "));

    // Overwrite chosen: replaced.
    w.answers = {{true, u""}};
    w.mnames = {{1, u""}};
    EXPECT_EQ(Run(kImportKed, f).stored, std::vector<std::u16string>{u"song"});
    EXPECT_EQ(Music(u"song"), U("C中ド "));
}

// A part whose song file cannot be written is not imported, though the
// overwrite answered was for a song the store finds under that name (the
// same spelling, another letter case, an earlier version's look-alike): that
// song is not the import's. Nothing is counted, the song stays as it was,
// and the editor keeps the song it showed, under that song's name.
TEST_F(ImportFlowTest, APartNotStoredOverAStoredSongIsNotImported) {
    const struct {
        const char* what;
        std::string file;         // the stored song's file, in log
        std::u16string name;      // the Name it reads
        std::string import;       // the file imported
        std::u16string replaces;  // the song the overwrite question is about
    } cases[] = {
        {"the same spelling", "song.ini", u"song", "song.ked", u"song"},
        {"another letter case", "Song.ini", u"Song", "song.ked", u"Song"},
        // "あ〜.ini" reads its Name back as あ～ (bytes 82 A0 81 60).
        {"an earlier version's look-alike", "あ〜.ini", u"あ～", "あ～.ked", u"あ〜"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        w = FakeWindow{};
        prompt = ScriptedPrompt{};
        SetUp();
        std::ofstream(root / "log" / c.file, std::ios::binary)
            << Cp932(u"[曲情報]\r\nIcon=1\r\nName=" + c.name + u"\r\nMusic=A中ソ \r\n");
        Current(u"前の曲", U("C中ミ "));
        const fs::path f = Put(c.import, "C4\r\n");
        const auto before = Take(root);
        w.answers = {{true, u""}};
        w.mnames = {{1, u""}};  // overwrite
        ImportOutcome out;
        {
            // The log folder cannot be written, as for an ordinary user.
            fs::permissions(root / "log", fs::perms::owner_read | fs::perms::owner_exec,
                            fs::perm_options::replace);
            test::NoFileOverride asUser;
            out = Run(kImportKed, f);
        }
        fs::permissions(root / "log", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(w.replacesAsked.size(), 1u);
        EXPECT_EQ(Utf8(w.replacesAsked[0]), Utf8(c.replaces));
        EXPECT_TRUE(out.stored.empty())
            << "counted as imported: " << Utf8(out.stored.empty() ? u"" : out.stored[0]);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_NE(prompt.asked[0].text.find(u"を保存できませんでした。"), std::u16string::npos)
            << Utf8(prompt.asked[0].text);
        EXPECT_TRUE(Take(root) == before) << "the stored song changed";
        EXPECT_EQ(Utf8(w.name), "前の曲");
        EXPECT_EQ(w.text, U("C中ミ "));
        EXPECT_FALSE(box->Changed());
    }
}

// A missing file, a file that cannot be read and a MIDI file that is not
// one: the messages, and nothing changes.
TEST_F(ImportFlowTest, FilesThatGiveAMessage) {
    Current(u"曲", U("C中ド "));
    const auto before = Take(root);
    const Bytes format2 =
        HexBytes("4D 54 68 64 00 00 00 06 00 02 00 01 00 60 4D 54 72 6B 00 00 00 04 00 FF 2F 00");
    const struct {
        const char* name;
        int kind;
        fs::path file;
        ImportOutcome::Status status;
        std::u16string message;  // the one message
    } cases[] = {
        {"no path", kImportKed, fs::path(), ImportOutcome::NoFile, kImportNoFile},
        {"no such file", kImportKed, outside / "none.ked", ImportOutcome::NoFile, kImportNoFile},
        {"a folder", kImportMld, outside, ImportOutcome::NoFile, kImportNoFile},
        {"empty MLD", kImportMld, Put("e.mld", std::string()), ImportOutcome::ReadFailed,
         u"「" + DecodeFileName((outside / "e.mld").string()) +
             u"」を読めませんでした：空のファイルです\r\n" + kImportReadFailed},
        {"format 2 MIDI", kImportMidi, Put("f2.mid", format2), ImportOutcome::ReadFailed,
         ImportNothingText(outside / "f2.mid", kMidiFormat2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        EXPECT_EQ(Run(c.kind, c.file).status, c.status);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.message);
        EXPECT_TRUE(w.offered.empty());
        EXPECT_EQ(w.text, U("C中ド "));
        EXPECT_EQ(Take(root), before);
    }
}

// Files that give no note: one message names the file and says why, nothing
// is offered or stored, and the editor keeps its song.
TEST_F(ImportFlowTest, FilesWithoutNotesSayWhy) {
    Current(u"曲", U("C中ド "));
    const auto before = Take(root);
    const Bytes mld = EncodeMld({{U("C中ド "), 0}}, u"T", 120, true).bytes;
    const struct {
        const char* name;
        int kind;
        std::string file;
        Bytes bytes;
        const char16_t* why;
    } cases[] = {
        {"a MIDI file taken for MLD", kImportMld, "x.mld", TwoQuartersMidi(), kImportNotMld},
        {"an MLD file cut in its header", kImportMld, "cut.mld", Bytes(mld.begin(), mld.begin() + 30),
         kImportBroken},
        {"an MLD file whose track runs past its end", kImportMld, "long.mld",
         [&] {
             Bytes b(mld.begin(), mld.begin() + 60);
             SetNumBytes(b, 41, 0x7FFF, 2);
             return b;
         }(),
         kImportBroken},
        {"an MLD file without notes", kImportMld, "none.mld", EncodeMld({{u"", 0}}, u"T", 120, true).bytes,
         kImportNoNotes},
        {"an MLD file taken for SMD", kImportSmd, "x.smd", mld, kImportNotSmd},
        {"an SMD part without its end", kImportSmd, "cut.smd", HexBytes("1B 24 44 36 37"), kImportBroken},
        {"an SMD file of rests", kImportSmd, "rests.smd", HexBytes("1B 24 44 25 26 0F"), kImportNoNotes},
        {"a KED file of garbage", kImportKed, "junk.ked", Cp932Encode(u"xyz!?R4 漢字\r\n"), kImportNoNotes},
        {"an empty KED line", kImportKed, "blank.ked", HexBytes("0D 0A 43 34"), kImportNoNotes},
        {"a code text of rests", kImportCml, "rests.cml", Cp932Encode(u"1\r\n2\r\nt\r\n[\" d\"]\r\n"),
         kImportNoNotes},
        {"garbage as key text", kImportKeyText, "junk.txt", Cp932Encode(u"あいうえお\r\n"), kImportNoNotes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        w.answers = {{true, u""}};
        const fs::path f = Put(c.file, c.bytes);
        const ImportOutcome out = Run(c.kind, f, 38);
        EXPECT_EQ(out.status, ImportOutcome::NoNotes);
        EXPECT_TRUE(out.stored.empty());
        ASSERT_FALSE(prompt.asked.empty());
        EXPECT_EQ(prompt.asked.back().text, ImportNothingText(f, c.why));
        EXPECT_NE(prompt.asked.back().text.find(u"「" + DecodeFileName(f.string()) + u"」"),
                  std::u16string::npos);
        EXPECT_TRUE(w.offered.empty());
        EXPECT_EQ(w.text, U("C中ド "));
        EXPECT_EQ(w.name, u"曲");
        EXPECT_EQ(Take(root), before);
    }
    // A later part without notes is passed over; the parts around it are offered.
    prompt.asked.clear();
    w.answers = {{true, u""}, {true, u""}};
    const Bytes gap = EncodeSmd({U("C中ド "), U("H "), U("D中レ ")}, u"", 140);
    const ImportOutcome out = Run(kImportSmd, Put("gap.smd", gap));
    EXPECT_EQ(out.status, ImportOutcome::Done);
    EXPECT_TRUE(prompt.asked.empty());
    ASSERT_EQ(w.offered.size(), 2u);
    EXPECT_EQ(w.offered[1].name, u"gap-Sub2");
    EXPECT_EQ(out.stored, (std::vector<std::u16string>{u"gap", u"gap-Sub2"}));
}

// A MIDI import says in the status line how far the melody was moved.
TEST_F(ImportFlowTest, MidiImportTellsTheOctaveMove) {
    const struct {
        const char* name;
        std::string keys;  // two quarter notes
        std::u16string status;
        std::u16string melody;
    } cases[] = {
        {"middle C up one", "3C 3E", u"MIDIファイルの音を１オクターブ上げて読み込みました。",
         U("C中ド C中レ ")},
        {"C5 as it is", "48 4A", u"MIDIファイルの音の高さは、そのまま読み込みました。", U("C中ド C中レ ")},
        {"C7 down one", "60 62", u"MIDIファイルの音を１オクターブ下げて読み込みました。", U("C高ド C高レ ")},
        {"C1 up four", "18 1A", u"MIDIファイルの音を４オクターブ上げて読み込みました。", U("C中ド C中レ ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = c.keys.substr(0, 2), b = c.keys.substr(3, 2);
        const Bytes midi =
            HexBytes("4D 54 68 64 00 00 00 06 00 00 00 01 00 60 4D 54 72 6B 00 00 00 14 00 90 " + a +
                     " 64 60 80 " + a + " 00 00 90 " + b + " 64 60 80 " + b + " 00 00 FF 2F 00");
        w.offered.clear();
        w.editorWhenOffered.clear();
        w.answers = {{false, u""}};
        const ImportOutcome out = Run(kImportMidi, Put("m.mid", midi));
        EXPECT_EQ(out.statusText, c.status);
        ASSERT_EQ(w.editorWhenOffered.size(), 1u);
        EXPECT_EQ(w.editorWhenOffered[0], c.melody);
    }
    EXPECT_TRUE(Run(kImportKed, Put("k.ked", "C4\r\n")).statusText.empty());
}

// Nothing is written but the new song: no work file in the store, in the
// file's folder or in the current folder.
TEST_F(ImportFlowTest, NoFileLeftBehind) {
    const fs::path started = fs::current_path();
    const fs::path cwd = root.parent_path() / "cwd";
    fs::create_directories(cwd);
    fs::current_path(cwd);
    const auto cwdBefore = Take(cwd);
    const fs::path f = Put("y.mid", TwoQuartersMidi());
    const auto outsideBefore = Take(outside);
    w.answers = {{true, u""}};
    ASSERT_EQ(Run(kImportMidi, f).stored, std::vector<std::u16string>{u"AB"});
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(Take(cwd), cwdBefore);
    fs::current_path(started);
    EXPECT_EQ(Take(outside), outsideBefore);
    Snapshot after = Take(root);
    std::vector<std::string> files;
    for (const auto& [p, v] : after)
        if (v != "<dir>") files.push_back(p);
    EXPECT_EQ(files, std::vector<std::string>{"log/AB.ini"});
}

TEST(ImportNames, NameOfFile) {
    const struct {
        const char* file;
        const char16_t* name;
    } cases[] = {
        {"song.ked", u"song"}, {"tune.midi", u"tune"}, {"tune.MID", u"tune"},
        {"a.b.mld", u"a.b"},   {"曲.smd", u"曲"},      {"dir/x.mid", u"x"},
        {"a:b.mid", u"a：b"},  {"ab", u"ab"},          {".mid", u".mid"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportNameOfFile(fs::path(c.file)), c.name) << c.file;
}

TEST(ImportNames, FiltersAndCaptions) {
    const auto txt = ImportFilters(kImportKeyText);
    ASSERT_EQ(txt.size(), 2u);
    EXPECT_EQ(txt[0].pattern, u"*.txt");
    EXPECT_EQ(txt[1].pattern, u"*.*");
    for (int k = 1; k < kImportKindCount; ++k) EXPECT_EQ(ImportFilters(k).size(), 1u) << k;
    EXPECT_EQ(ImportFilters(kImportMidi)[0].pattern, u"*.mid");
    EXPECT_EQ(ImportFilters(kImportMidi)[0].description, u"MIDIﾌｧｲﾙ(*.MID)");
    EXPECT_FALSE(ImportKindEnabled(kImportOmd));
    EXPECT_TRUE(ImportKindEnabled(kImportMidi));
    const auto families = ImportFamilyItems();
    ASSERT_EQ(families.size(), 39u);
    EXPECT_EQ(families[0].rfind(u"Type-A [", 0), 0u);
    EXPECT_EQ(families[38].rfind(u"Type-AM [", 0), 0u);
}

TEST(ImportNames, FamilySetting) {
    std::random_device rd;
    const fs::path ini = fs::temp_directory_path() / ("fonel-import-ini-" + std::to_string(rd()) + ".ini");
    EXPECT_EQ(LoadImportType(ini), 0);
    EXPECT_TRUE(SaveImportType(ini, 26));
    EXPECT_EQ(LoadImportType(ini), 26);
    EXPECT_EQ(IniFile::ReadValue(ini, u"変換", u"携帯タイプ"), u"26");
    for (const char16_t* bad : {u"39", u"-1", u"x", u""}) {
        IniFile::WriteValue(ini, u"変換", u"携帯タイプ", bad);
        EXPECT_EQ(LoadImportType(ini), 0) << Utf8(bad);
    }
    std::error_code ec;
    fs::remove(ini, ec);
}
