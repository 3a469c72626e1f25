// The song flows of the music box on a temporary store, driven through the
// model with a scripted prompt: every case names the files that change, and
// every other file (and folder) must be byte for byte as before.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "cable/ReceivedTakeBack.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/Ustr.h"
#include "mail/RecvMailTestHost.h"
#include "songstore/MusicBox.h"
#include "shell/StoreMessages.h"
#include "songstore/OutsideSongs.h"
#include "songstore/StoreFiles.h"
#include "support/EarlierStores.h"
#include "support/ScriptedPrompt.h"
#include "../app/NoFileOverride.h"

using namespace fonel;
namespace fs = std::filesystem;

namespace {

// The window's side, kept in plain members.
struct FakeHost : MusicBoxHost {
    std::vector<SongRow> rows;
    std::vector<bool> selected;
    int current = -1;
    std::u16string text, saved, name;
    SongFields fields;
    bool playing = false;
    int curItem = -1;
    struct Dialog {
        bool ok;
        std::u16string name, kashu, jan, body;
    };
    std::deque<Dialog> dialogs;
    std::deque<MNameAnswer> mnames;

    int RowCount() const override { return static_cast<int>(rows.size()); }
    const SongRow& Row(int i) const override {
        ++rowReads;
        return rows.at(static_cast<size_t>(i));
    }
    mutable long rowReads = 0;
    bool IsSelected(int i) const override { return selected.at(static_cast<size_t>(i)); }
    int CurrentRow() const override { return current; }
    void SelectRow(int i, bool only) override {
        if (only) selected.assign(rows.size(), false);
        selected.at(static_cast<size_t>(i)) = true;
        current = i;
    }
    void ClearSelection() override { selected.assign(rows.size(), false); }
    void Sort() {
        // Keeps the current row and the selection with their rows.
        std::vector<std::pair<SongRow, std::pair<bool, bool>>> all;
        for (size_t i = 0; i < rows.size(); ++i)
            all.push_back({rows[i], {selected[i], static_cast<int>(i) == current}});
        std::stable_sort(all.begin(), all.end(),
                         [](auto& a, auto& b) { return CompareSongText(a.first.Name, b.first.Name) < 0; });
        rows.clear();
        selected.clear();
        current = -1;
        for (auto& e : all) {
            rows.push_back(e.first);
            selected.push_back(e.second.first);
            if (e.second.second) current = static_cast<int>(rows.size()) - 1;
        }
    }
    int InsertRow(const SongRow& r) override {
        rows.push_back(r);
        selected.push_back(false);
        SongRow mark = r;
        mark.Name += u"\x01";  // found again after the sort
        rows.back() = mark;
        Sort();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Name == mark.Name) {
                rows[i].Name = r.Name;
                return static_cast<int>(i);
            }
        return -1;
    }
    void SetRow(int i, const SongRow& r) override { rows.at(static_cast<size_t>(i)) = r; }
    void RemoveRow(int i) override {
        rows.erase(rows.begin() + i);
        selected.erase(selected.begin() + i);
        if (current == i)
            current = -1;
        else if (current > i)
            --current;
        if (curItem == i) curItem = -1;
    }
    void SetRows(std::vector<SongRow> r) override {
        rows = std::move(r);
        selected.assign(rows.size(), false);
        current = -1;
        Sort();
    }
    void SetCurMusicItem(int i) override { curItem = i; }

    std::u16string NoteText() const override { return text; }
    void SetNoteText(const std::u16string& t) override { text = t; }
    std::u16string MusicSaved() const override { return saved; }
    void SetMusicSaved(const std::u16string& t) override { saved = t; }
    bool Playing() const override { return playing; }

    std::u16string SongName() const override { return name; }
    void SetSongName(const std::u16string& n) override { name = n; }
    SongFields Fields() const override { return fields; }
    void FillFields(const SongRow& r) override {
        fields.Kashu = r.Header.Kashu;
        fields.Jan = TrimBlanks(r.Header.Jan);
        fields.Body = r.Header.Body;
        long v = 0;
        if (TrimBlanks(r.Header.Neiro).empty())
            fields.Program = SettingsProgram();
        else if (ParseNumber(r.Header.Neiro, v))
            fields.Program = static_cast<int>(v);
    }
    void RevertFields() override {
        if (current >= 0) FillFields(rows[static_cast<size_t>(current)]);
    }
    bool EditProperties(PropertyMode mode) override {
        if (mode == PropertyMode::New) fields.Kashu = fields.Jan = fields.Body = u"";
        if (dialogs.empty()) return false;
        Dialog d = dialogs.front();
        dialogs.pop_front();
        if (!d.ok) {
            RevertFields();
            return false;
        }
        name = ToSafeFileName(d.name);
        fields.Kashu = d.kashu;
        fields.Jan = d.jan;
        fields.Body = d.body;
        return true;
    }
    std::vector<ReceivedNameQuestion> questions;  // what each showing of the dialog was told
    MNameAnswer AskReceivedName(std::u16string_view n, const ReceivedNameQuestion& q) override {
        questions.push_back(q);
        return AskReceivedName(n);
    }
    MNameAnswer AskReceivedName(std::u16string_view) override {
        if (mnames.empty()) return {0, u""};
        MNameAnswer a = mnames.front();
        mnames.pop_front();
        return a;
    }
    std::u16string UserName() const override { return u"ふぉね"; }
    std::u16string TempoText() const override { return u"100"; }
    int SettingsProgram() const override { return 7; }
    std::u16string Now() const override { return u"2026/12/12 10:05"; }
    std::array<bool, 39> Families() const override { return {}; }
};

std::string Cp932(std::u16string_view s) {
    Bytes b = Cp932Encode(s);
    return std::string(b.begin(), b.end());
}

// A song file as the program writes it, key by key.
std::string SongText(std::u16string_view name, std::u16string_view music, std::u16string_view kashu = u"old",
                     std::u16string_view from = u"x", std::u16string_view date = u"2001/01/01 00:00",
                     std::u16string_view body = u"", std::u16string_view tenpo = u"120",
                     std::u16string_view neiro = u"0", std::u16string_view icon = u"1") {
    std::u16string t = u"[曲情報]\r\nIcon=" + std::u16string(icon) + u"\r\nKashu=" + std::u16string(kashu) +
                       u"\r\nFrom=" + std::u16string(from) + u"\r\nDate=" + std::u16string(date) +
                       u"\r\nJan=\r\nBody=" + std::u16string(body) + u"\r\nTenpo=" + std::u16string(tenpo) +
                       u"\r\nNeiro=" + std::u16string(neiro) + u"\r\nName=" + std::u16string(name) +
                       u"\r\nMusic=" + std::u16string(music) + u"\r\n";
    return Cp932(t);
}
// What SaveM writes over SongText for the current song.
std::string Saved(std::u16string_view name, std::u16string_view music, std::u16string_view body = u"") {
    return SongText(name, music, u"old", u"ふぉね", u"2026/12/12 10:05", body, u"100", u"0");
}

using Snapshot = std::map<std::string, std::string>;  // path -> bytes, "<dir>" or "-> target"

struct Store {
    fs::path root;
    Store() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("fonel-flows-" + std::to_string(rd()));
        fs::create_directories(root / "log");
        fs::create_directories(root / "Text");
        fs::create_directories(root / "outside");
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Put(const std::string& rel, const std::string& bytes) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
    Snapshot Take() const {
        Snapshot s;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string rel = fs::relative(it->path(), root).string();
            if (rel == "Fonel.idx") continue;  // the store's own list of what it has read
            if (it->is_symlink()) {
                s[rel] = "-> " + fs::read_symlink(it->path()).string();
                it.disable_recursion_pending();
            } else if (it->is_directory()) {
                s[rel] = "<dir>";
            } else {
                std::ifstream in(it->path(), std::ios::binary);
                s[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        return s;
    }
};

std::string Describe(const Snapshot& want, const Snapshot& got) {
    std::string out;
    for (auto& [k, v] : want) {
        auto it = got.find(k);
        if (it == got.end())
            out += "  missing " + k + "\n";
        else if (it->second != v)
            out += "  differs " + k + ": got [" + it->second + "] want [" + v + "]\n";
    }
    for (auto& [k, v] : got)
        if (!want.count(k)) out += "  unexpected " + k + " [" + v + "]\n";
    return out;
}

const char* kGone = "\x01gone";

struct Rig {
    Store s;
    FakeHost host;
    ScriptedPrompt prompt;
    MusicBox box{host, SongStore(s.root), prompt};
    // Two songs and abc's key text; abc is current after the fill.
    void Standard() {
        s.Put("log/abc.ini", SongText(u"abc", u"C中ド "));
        s.Put("log/xyz.ini", SongText(u"xyz", u"D中レ "));
        s.Put("Text/abc/Type-A.txt", "keys\r\n");
    }
    std::vector<std::u16string> Asked() const {
        std::vector<std::u16string> a;
        for (auto& q : prompt.asked) a.push_back(q.text);
        return a;
    }
    std::vector<std::u16string> RowNames() const {
        std::vector<std::u16string> n;
        for (auto& r : host.rows) n.push_back(r.Name);
        return n;
    }
};

struct FlowCase {
    const char* what;
    std::function<void(Rig&)> setup;  // files and state before the fill
    std::deque<PromptAnswer> answers;
    std::function<void(Rig&)> act;
    std::map<std::string, std::string> changes;  // path -> new bytes, kGone, or "<dir>"
    std::vector<std::u16string> asked;           // every text shown (its first line), in order
    std::u16string current;                      // lblM after
    std::u16string text;                         // the editor after
};

void RunFlows(const std::vector<FlowCase>& cases) {
    for (const FlowCase& c : cases) {
        Rig r;
        r.Standard();
        if (c.setup) c.setup(r);
        r.box.LvwSet();
        const Snapshot before = r.s.Take();
        r.prompt.asked.clear();
        r.prompt.answers = c.answers;
        c.act(r);
        Snapshot want = before;
        for (auto& [path, bytes] : c.changes) {
            if (bytes == kGone)
                want.erase(path);
            else
                want[path] = bytes;
        }
        const Snapshot got = r.s.Take();
        EXPECT_TRUE(got == want) << c.what << "\n" << Describe(want, got);
        // A failure message names its cause and paths on further lines.
        std::vector<std::string> asked, wantAsked;
        for (auto& t : r.Asked()) asked.push_back(ToUtf8(t.substr(0, t.find(u'\n'))));
        for (auto& t : c.asked) wantAsked.push_back(ToUtf8(t));
        EXPECT_EQ(asked, wantAsked) << c.what;
        EXPECT_EQ(ToUtf8(r.host.name), ToUtf8(c.current)) << c.what;
        EXPECT_EQ(ToUtf8(r.host.text), ToUtf8(c.text)) << c.what;
    }
}

void Select(Rig& r, std::u16string_view name) {
    r.host.ClearSelection();
    r.host.SelectRow(r.box.FindRow(name), true);
}

const std::u16string kSaveAbc = u"「abc」を保存しますか？";

}  // namespace

TEST(SongFlows, RowChangeAndSaveQuestion) {
    RunFlows({
        {"unchanged song: nothing asked, nothing written",
         {},
         {},
         [](Rig& r) {
             Select(r, u"xyz");
             r.box.Click();
         },
         {},
         {},
         u"xyz",
         u"D中レ "},
        {"edited, Cancel keeps everything",
         {},
         {PromptAnswer::Cancel},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             Select(r, u"xyz");
             r.box.Click();
         },
         {},
         {kSaveAbc},
         u"abc",
         u"E中ミ "},
        {"edited, Yes saves the song being left",
         {},
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             Select(r, u"xyz");
             r.box.Click();
         },
         {{"log/abc.ini", Saved(u"abc", u"E中ミ ")}},
         {kSaveAbc},
         u"xyz",
         u"D中レ "},
        {"edited, No discards",
         {},
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             Select(r, u"xyz");
             r.box.Click();
         },
         {},
         {kSaveAbc},
         u"xyz",
         u"D中レ "},
        {"Up/Down answered No asks once",
         {},
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             ASSERT_TRUE(r.box.KeyMoveAllowed());
             Select(r, u"xyz");
             r.box.RowChange(r.box.FindRow(u"xyz"));
         },
         {},
         {kSaveAbc},
         u"xyz",
         u"D中レ "},
        {"Up on the first row answered No: the next change asks again",
         {},
         {PromptAnswer::No, PromptAnswer::Cancel},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             ASSERT_TRUE(r.box.KeyMoveAllowed());
             r.box.RowChange(r.box.FindRow(u"abc"));  // the list did not move
             Select(r, u"xyz");
             r.box.Click();
         },
         {},
         {kSaveAbc, kSaveAbc},
         u"abc",
         u"E中ミ "},
        // While a song plays the editor holds what is played.
        {"a click while playing changes nothing",
         {},
         {},
         [](Rig& r) {
             r.host.playing = true;
             r.host.text = u"E中ミ ";  // the user's own text
             Select(r, u"xyz");
             r.box.Click();
         },
         {},
         {},
         u"abc",
         u"E中ミ "},
        {"toolbar while playing does nothing",
         {},
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.playing = true;
             r.box.ButtonClick(u"Del");
         },
         {},
         {},
         u"abc",
         u"C中ド "},
    });
}

TEST(SongFlows, NewRetitleSaveAsDelete) {
    // The question names the song that would go, in its own letters.
    const std::u16string kExistsAbc = u"「abc」が既に存在します。上書きしてよろしいですか？";
    RunFlows({
        {"new song",
         {},
         {},
         [](Rig& r) {
             r.host.dialogs = {{true, u"new", u"k", u"", u"b"}};
             r.box.ButtonClick(u"New");
         },
         {{"log/new.ini",
           Cp932(u"[曲情報]\r\nIcon=1\r\nName=new\r\nKashu=k\r\nFrom=ふぉね\r\nDate=2026/12/12 "
                 u"10:05\r\nJan=\r\nBody=b\r\nTenpo=100\r\nNeiro=0\r\n")},
          {"Text/new", "<dir>"}},
         {},
         u"new",
         u""},
        // A name in other letters is the same song.
        {"new ABC while abc exists, No",
         {},
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.dialogs = {{true, u"ABC", u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {},
         {kExistsAbc},
         u"abc",
         u"C中ド "},
        // Confirmed, the new song takes the name and starts empty.
        {"new ABC while abc exists, Yes",
         {},
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.dialogs = {{true, u"ABC", u"", u"", u""}};
             r.box.ButtonClick(u"New");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"ABC", u"xyz"}));
         },
         {{"log/abc.ini", kGone},
          {"log/ABC.ini",
           Cp932(u"[曲情報]\r\nIcon=1\r\nKashu=\r\nFrom=ふぉね\r\nDate=2026/12/12 10:05\r\nJan=\r\n"
                 u"Body=\r\nTenpo=100\r\nNeiro=0\r\nName=ABC\r\n")},
          {"Text/abc", kGone},
          {"Text/abc/Type-A.txt", kGone},
          {"Text/ABC", "<dir>"}},
         {kExistsAbc},
         u"ABC",
         u""},
        // Another song's name is refused, nothing changes.
        {"retitle abc onto xyz is refused",
         {},
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.dialogs = {{true, u"xyz", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {},
         {u"既に同じ曲名が存在します。"},
         u"abc",
         u"C中ド "},
        {"retitle abc onto XYZ is refused too",
         {},
         {},
         [](Rig& r) {
             r.host.dialogs = {{true, u"XYZ", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {},
         {u"既に同じ曲名が存在します。"},
         u"abc",
         u"C中ド "},
        // A case-only retitle renames file and folder and keeps the melody.
        {"retitle abc to ABC",
         {},
         {},
         [](Rig& r) {
             r.host.dialogs = {{true, u"ABC", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"ABC", u"xyz"}));
         },
         {{"log/abc.ini", kGone},
          {"log/ABC.ini", SongText(u"ABC", u"C中ド ", u"old", u"x", u"2001/01/01 00:00", u"", u"100", u"0")},
          {"Text/abc", kGone},
          {"Text/abc/Type-A.txt", kGone},
          {"Text/ABC", "<dir>"},
          {"Text/ABC/Type-A.txt", "keys\r\n"}},
         {},
         u"ABC",
         u"C中ド "},
        {"save as ABC renames the song and saves it",
         {},
         {},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, u"ABC", u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"ABC", u"xyz"}));
         },
         {{"log/abc.ini", kGone},
          {"log/ABC.ini", Saved(u"ABC", u"E中ミ ")},
          {"Text/abc", kGone},
          {"Text/abc/Type-A.txt", kGone},
          {"Text/ABC", "<dir>"},
          {"Text/ABC/Type-A.txt", "keys\r\n"}},
         {},
         u"ABC",
         u"E中ミ "},
        // A Text folder that no song file has is no song: nothing is asked,
        // and what it held is not the new song's.
        {"new over a name only a Text folder has: no question, the song is made",
         [](Rig& r) { r.s.Put("Text/ghost/Type-A.txt", "left\r\n"); },
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.current = -1;
             r.host.dialogs = {{true, u"ghost", u"", u"", u""}};
             r.box.ButtonClick(u"New");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"ghost", u"xyz"}));
         },
         {{"log/ghost.ini",
           Cp932(u"[曲情報]\r\nIcon=1\r\nName=ghost\r\nKashu=\r\nFrom=ふぉね\r\nDate=2026/12/12 "
                 u"10:05\r\nJan=\r\nBody=\r\nTenpo=100\r\nNeiro=0\r\n")},
          {"Text/ghost/Type-A.txt", kGone}},
         {},
         u"ghost",
         u""},
        {"save as xyz asks; No keeps all",
         {},
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.dialogs = {{true, u"xyz", u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {},
         {u"「xyz」が既に存在します。上書きしてよろしいですか？"},
         u"abc",
         u"C中ド "},
        // Confirmed, the melody is written anew under that song's name: what
        // was that song's (its key texts, its file in another spelling) goes.
        {"save as xyz, Yes, replaces xyz",
         [](Rig& r) { r.s.Put("Text/xyz/Type-A.txt", "xyz keys\r\n"); },
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, u"xyz", u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"}));
             EXPECT_FALSE(r.box.Changed());
         },
         {{"log/xyz.ini", Saved(u"xyz", u"E中ミ ")}, {"Text/xyz/Type-A.txt", kGone}},
         {u"「xyz」が既に存在します。上書きしてよろしいですか？"},
         u"xyz",
         u"E中ミ "},
        {"save as XYZ, Yes, replaces xyz with the new spelling",
         [](Rig& r) { r.s.Put("Text/xyz/Type-A.txt", "xyz keys\r\n"); },
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, u"XYZ", u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"XYZ"}));
         },
         {{"log/xyz.ini", kGone},
          {"log/XYZ.ini", Saved(u"XYZ", u"E中ミ ")},
          {"Text/xyz", kGone},
          {"Text/xyz/Type-A.txt", kGone},
          {"Text/XYZ", "<dir>"}},
         {u"「xyz」が既に存在します。上書きしてよろしいですか？"},
         u"XYZ",
         u"E中ミ "},
        {"save as a new name keeps the old song",
         {},
         {},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, u"copy", u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {{"log/copy.ini",
           Cp932(u"[曲情報]\r\nIcon=1\r\nKashu=old\r\nFrom=ふぉね\r\nDate=2026/12/12 10:05\r\n"
                 u"Jan=\r\nBody=\r\nTenpo=100\r\nNeiro=0\r\nName=copy\r\nMusic=E中ミ \r\n")},
          {"Text/copy", "<dir>"}},
         {},
         u"copy",
         u"E中ミ "},
        {"delete, No",
         {},
         {PromptAnswer::No},
         [](Rig& r) { r.box.ButtonClick(u"Del"); },
         {},
         {u"「abc」を削除してよろしいですか？"},
         u"abc",
         u"C中ド "},
        {"delete, Yes",
         {},
         {PromptAnswer::Yes},
         [](Rig& r) { r.box.ButtonClick(u"Del"); },
         {{"log/abc.ini", kGone}, {"Text/abc", kGone}, {"Text/abc/Type-A.txt", kGone}},
         {u"「abc」を削除してよろしいですか？"},
         u"xyz",
         u"D中レ "},
        // A line break in a header value is a blank.
        {"a comment with a line break stays one line",
         {},
         {},
         [](Rig& r) {
             r.host.fields.Body = u"x\r\nMusic=E中ミ\n[曲情報]";
             r.box.SaveM();
         },
         {{"log/abc.ini", Saved(u"abc", u"C中ド ", u"x Music=E中ミ [曲情報]")}},
         {},
         u"abc",
         u"C中ド "},
    });
}

TEST(SongFlows, LinksAndWindowsNames) {
    RunFlows({
        // A link is removed, never what it points to.
        {"delete a song whose Text folder is a link",
         [](Rig& r) {
             fs::remove_all(r.s.root / "Text/abc");
             r.s.Put("outside/keep/Type-A.txt", "theirs");
             fs::create_directory_symlink(r.s.root / "outside/keep", r.s.root / "Text/abc");
         },
         {PromptAnswer::Yes},
         [](Rig& r) { r.box.ButtonClick(u"Del"); },
         {{"log/abc.ini", kGone}, {"Text/abc", kGone}},
         {u"「abc」を削除してよろしいですか？"},
         u"xyz",
         u"D中レ "},
        {"save through a song file that is a link",
         [](Rig& r) {
             fs::remove(r.s.root / "log/abc.ini");
             r.s.Put("outside/abc.ini", SongText(u"abc", u"C中ド "));
             fs::create_symlink(r.s.root / "outside/abc.ini", r.s.root / "log/abc.ini");
         },
         {},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.box.SaveM();
         },
         {{"log/abc.ini", Saved(u"abc", u"E中ミ ")}},
         {},
         u"abc",
         u"E中ミ "},
        {"save into a Text folder that is a link",
         [](Rig& r) {
             fs::remove_all(r.s.root / "Text/abc");
             fs::create_directories(r.s.root / "outside/keep");
             fs::create_directory_symlink(r.s.root / "outside/keep", r.s.root / "Text/abc");
         },
         {},
         [](Rig& r) { r.box.SaveM(); },
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")}, {"Text/abc", "<dir>"}},
         {},
         u"abc",
         u"C中ド "},
        // A CP932 file name loads from where it was listed and gets a UTF-8 name.
        {"a Windows name loads and is saved under UTF-8",
         [](Rig& r) { r.s.Put("log/" + Cp932(u"曲") + ".ini", SongText(u"曲", u"G中ソ ")); },
         {},
         [](Rig& r) {
             Select(r, u"曲");
             r.box.Click();
             EXPECT_EQ(r.host.text, u"G中ソ ");
             r.box.SaveM();
         },
         {{"log/" + Cp932(u"曲") + ".ini", kGone},
          {"log/曲.ini",
           SongText(u"曲", u"G中ソ ", u"old", u"ふぉね", u"2026/12/12 10:05", u"", u"100", u"0")},
          {"Text/曲", "<dir>"}},
         {},
         u"曲",
         u"G中ソ "},
        {"a Windows name beside the same UTF-8 name keeps its own file",
         [](Rig& r) {
             r.s.Put("log/" + Cp932(u"曲") + ".ini", SongText(u"曲", u"G中ソ "));
             r.s.Put("log/曲.ini", SongText(u"曲", u"A中ラ "));
         },
         {},
         [](Rig& r) {
             for (int i = 0; i < r.host.RowCount(); ++i)
                 if (r.host.rows[static_cast<size_t>(i)].File.filename() == Cp932(u"曲") + ".ini") {
                     r.host.ClearSelection();
                     r.host.SelectRow(i, true);
                 }
             r.box.Click();
             EXPECT_EQ(r.host.text, u"G中ソ ");
             r.host.text = u"B中シ ";
             r.box.SaveM();
         },
         {{"log/" + Cp932(u"曲") + ".ini",
           SongText(u"曲", u"B中シ ", u"old", u"ふぉね", u"2026/12/12 10:05", u"", u"100", u"0")},
          {"Text/曲", "<dir>"}},
         {},
         u"曲",
         u"B中シ "},
    });
}

// Song files in any encoding, and with the bytes CP932 leaves undefined: a
// save changes only the lines it writes anew (From, Date, Tenpo, Music
// here), in the encoding the file was read in; names that differ in such
// bytes are songs of their own.
TEST(SongFlows, EncodingsAndUndefinedBytesAreKept) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::u16string wide = u"é😀𠮷한♫";
    // A song file in UTF-8, before and after the save below.
    auto utf8Song = [&](bool saved) {
        return ToUtf8(u"[曲情報]\r\nIcon=1\r\nKashu=" + wide + u"\r\nFrom=" + (saved ? u"ふぉね" : u"x") +
                      u"\r\nDate=" + (saved ? u"2026/12/12 10:05" : u"2001/01/01 00:00") +
                      u"\r\nJan=♫\r\nBody=" + wide + u"\r\nTenpo=" + (saved ? u"100" : u"120") +
                      u"\r\nNeiro=0\r\nName=u\r\nMusic=" + (saved ? u"E中ミ " : u"G中ソ ") + u"\r\n");
    };
    auto undefinedSong = [](bool saved) {
        return Cp932(u"[曲情報]\r\nIcon=1\r\nKashu=a") + "\x80" + Cp932(u"b\r\nFrom=") +
               Cp932(saved ? u"ふぉね" : u"x") +
               "\r\nDate=" + (saved ? "2026/12/12 10:05" : "2001/01/01 00:00") +
               "\r\nJan=\xfd\xfe\xff\r\nBody=\xa0\r\nTenpo=" + (saved ? "100" : "120") +
               "\r\nNeiro=0\r\nName=u\r\n; \x9f\r\nMusic=" + Cp932(saved ? u"E中ミ " : u"G中ソ ") + "\r\n";
    };
    auto openAndSave = [](Rig& r) {
        Select(r, u"u");
        r.box.Click();
        EXPECT_EQ(r.host.text, u"G中ソ ");
        r.host.text = u"E中ミ ";
        r.box.SaveM();
    };
    // The three names an old store may hold: "\x80z", "\xa0z" and "\xfez".
    const std::u16string n80 = u"\uEF80z", nA0 = u"\uEFA0z", nFE = u"\uEFFEz";
    auto threeNames = [=](Rig& r) {
        r.s.Put("log/\x80z.ini", SongText(n80, u"C中ド "));
        r.s.Put("log/\xa0z.ini", SongText(nA0, u"D中レ "));
        r.s.Put("log/\xfez.ini", SongText(nFE, u"E中ミ "));
    };
    RunFlows({
        {"CP932 with bytes it leaves undefined",
         [&](Rig& r) { r.s.Put("log/u.ini", undefinedSong(false)); },
         {},
         openAndSave,
         {{"log/u.ini", undefinedSong(true)}, {"Text/u", "<dir>"}},
         {},
         u"u",
         u"E中ミ "},
        {"UTF-8 without a mark",
         [&](Rig& r) { r.s.Put("log/u.ini", utf8Song(false)); },
         {},
         openAndSave,
         {{"log/u.ini", utf8Song(true)}, {"Text/u", "<dir>"}},
         {},
         u"u",
         u"E中ミ "},
        {"UTF-8 with a mark",
         [&](Rig& r) { r.s.Put("log/u.ini", bom + utf8Song(false)); },
         {},
         openAndSave,
         {{"log/u.ini", bom + utf8Song(true)}, {"Text/u", "<dir>"}},
         {},
         u"u",
         u"E中ミ "},
        {"a UTF-8 .fnl keeps its characters",
         [&](Rig& r) { r.s.Put("log/u.fnl", bom + ToUtf8(u"[曲情報]\r\nName=u\r\nBody=" + wide + u"\r\n")); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"u.fnl"), u"u"); },
         {{"log/u.fnl", kGone}, {"log/u.ini", bom + ToUtf8(u"[曲情報]\r\nName=u\r\nBody=" + wide + u"\r\n")}},
         {u"ダウンロードした「u」を読み込みました。"},
         u"u",
         u""},
        {"names that differ in undefined bytes open their own files",
         threeNames,
         {},
         [=](Rig& r) {
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", n80, nA0, nFE}));
             const std::pair<std::u16string, std::u16string> melodies[] = {
                 {n80, u"C中ド "}, {nA0, u"D中レ "}, {nFE, u"E中ミ "}, {nA0, u"D中レ "}};
             for (const auto& [name, music] : melodies) {
                 Select(r, name);
                 r.box.Click();
                 EXPECT_EQ(ToUtf8(r.host.text), ToUtf8(music)) << ToUtf8(name);
             }
             r.host.text = u"B中シ ";
             r.box.SaveM();
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", n80, nA0, nFE}));
         },
         // The name is kept, and so are its file's bytes; its Text folder
         // takes the same bytes.
         {{"log/\xa0z.ini",
           SongText(nA0, u"B中シ ", u"old", u"ふぉね", u"2026/12/12 10:05", u"", u"100", u"0")},
          {"Text/\xa0z", "<dir>"}},
         {},
         nA0,
         u"B中シ "},
        {"retitle and delete of such names leave the others",
         threeNames,
         {PromptAnswer::Yes},
         [=](Rig& r) {
             Select(r, n80);
             r.box.Click();
             r.host.dialogs = {{true, u"w", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
             Select(r, nFE);
             r.box.Click();
             r.box.ButtonClick(u"Del");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", u"w", nA0}));
         },
         {{"log/\x80z.ini", kGone},
          {"log/w.ini", SongText(u"w", u"C中ド ", u"old", u"x", u"2001/01/01 00:00", u"", u"100")},
          {"log/\xfez.ini", kGone}},
         // Asked as the list shows the name: the byte, not a glyph every
         // such byte shares.
         {u"「<FE>z」を削除してよろしいですか？"},
         nA0,
         u"D中レ "},
    });
}

// A song file in UTF-8 with a byte that is no part of a character (an
// editor's slip, a character cut short) is read with its melody and header,
// that byte kept; a save rewrites only its own lines, in UTF-8, keeps the
// mark and adds no second section. A song file no reading can be told to
// be (sections in both encodings, or none at all) is not opened and not
// written over; a .fnl like the first imports whole.
TEST(SongFlows, SongFilesWithBytesOfNoCharacterAreReadWhole) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::u16string wide = u"é😀𠮷한♫";
    auto straySong = [&](bool saved) {
        return ToUtf8(u"[曲情報]\r\nIcon=1\r\nKashu=" + wide) + "\xff" +
               ToUtf8(std::u16string(u"\r\nFrom=") + (saved ? u"ふぉね" : u"x") + u"\r\nDate=" +
                      (saved ? u"2026/12/12 10:05" : u"2001/01/01 00:00") + u"\r\nJan=♫") +
               "\xe3\x81" +
               ToUtf8(std::u16string(u"\r\nBody=") + wide + u"\r\nTenpo=" + (saved ? u"100" : u"120") +
                      u"\r\nNeiro=0\r\nName=u\r\nMusic=" + (saved ? u"E中ミ " : u"G中ソ ") + u"\r\n");
    };
    auto openAndSave = [](Rig& r) {
        Select(r, u"u");
        r.box.Click();
        EXPECT_EQ(r.host.fields.Kashu, u"é😀𠮷한♫\uEFFF");
        EXPECT_EQ(r.host.text, u"G中ソ ");
        r.host.text = u"E中ミ ";
        r.box.SaveM();
    };
    const std::string both =
        Cp932(u"[曲情報]\r\nName=u\r\nMusic=G中ソ \r\n") + ToUtf8(u"[設定]\r\n使用者=é\r\n");
    std::string utf16 = "\xff\xfe";
    for (char16_t c : std::u16string(u"[曲情報]\r\nName=u\r\nMusic=G中ソ \r\n")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    // Neither opened nor written over; a save goes to the song current.
    auto openFails = [](Rig& r) {
        Select(r, u"u");
        r.box.Click();
        r.box.SaveM();
    };
    const std::u16string notOpened = u"「u」を開けませんでした：文字コードを判別できません";
    RunFlows({
        {"UTF-8 with a mark",
         [&](Rig& r) { r.s.Put("log/u.ini", bom + straySong(false)); },
         {},
         openAndSave,
         {{"log/u.ini", bom + straySong(true)}, {"Text/u", "<dir>"}},
         {},
         u"u",
         u"E中ミ "},
        {"UTF-8 without a mark",
         [&](Rig& r) { r.s.Put("log/u.ini", straySong(false)); },
         {},
         openAndSave,
         {{"log/u.ini", straySong(true)}, {"Text/u", "<dir>"}},
         {},
         u"u",
         u"E中ミ "},
        {"sections in CP932 and in UTF-8",
         [&](Rig& r) { r.s.Put("log/u.ini", both); },
         {},
         openFails,
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")}},
         {notOpened},
         u"abc",
         u"C中ド "},
        {"UTF-16: no section in any reading",
         [&](Rig& r) { r.s.Put("log/u.ini", utf16); },
         {},
         openFails,
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")}},
         {notOpened},
         u"abc",
         u"C中ド "},
        // Its "[" once started a CP932 section: an empty song, saved over.
        {"UTF-16 without a mark",
         [&](Rig& r) { r.s.Put("log/u.ini", utf16.substr(2)); },
         {},
         openFails,
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")}},
         {notOpened},
         u"abc",
         u"C中ド "},
        {"a .fnl in UTF-8 with a mark",
         [&](Rig& r) { r.s.Put("log/u.fnl", bom + straySong(false)); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"u.fnl"), u"u"); },
         {{"log/u.fnl", kGone}, {"log/u.ini", bom + straySong(false)}},
         {u"ダウンロードした「u」を読み込みました。"},
         u"u",
         u"G中ソ "},
        {"a .fnl in both encodings is not taken in part",
         [&](Rig& r) { r.s.Put("log/u.fnl", both); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"u.fnl"), u""); },
         {{"log/u.fnl", kGone}},
         {u"「u.fnl」を読み込めませんでした。文字コードを判別できません。"},
         u"abc",
         u"C中ド "},
    });
}

// An old store's CP932 file name may be well-formed UTF-8 too (C3 B1 is
// "ﾃｱ" in CP932 and "ñ" in UTF-8, as unzipping gives it). Where the file's
// own Name reads back the file name under CP932, the song is that name: it
// is listed so, found by it, saved and deleted under it, and its file and
// Text folder keep their bytes. A save never writes "?" over a Name the
// file holds when the file cannot hold the listed name.
TEST(SongFlows, AnOldStoresCp932NameThatReadsAsUtf8KeepsItsName) {
    const std::string ta = "\xc3\xb1", e = "\xc3\xa9";  // ﾃｱ / ñ, ﾃｩ / é
    auto oldSong = [=](Rig& r) {
        r.s.Put("log/" + ta + ".ini", SongText(u"ﾃｱ", u"G中ソ "));
        r.s.Put("Text/" + ta + "/Type-A.txt", "keys\r\n");
    };
    RunFlows({
        {"a save after editing only the singer",
         oldSong,
         {},
         [](Rig& r) {
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", u"ﾃｱ"}));
             Select(r, u"ﾃｱ");
             r.box.Click();
             r.host.dialogs = {{true, u"ﾃｱ", u"new", u"", u""}};
             r.box.ButtonClick(u"Save");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", u"ﾃｱ"}));
             EXPECT_EQ(r.host.rows[2].Header.Kashu, u"new");
         },
         {{"log/" + ta + ".ini",
           SongText(u"ﾃｱ", u"G中ソ ", u"new", u"ふぉね", u"2026/12/12 10:05", u"", u"100")}},
         {},
         u"ﾃｱ",
         u"G中ソ "},
        {"a retitle keeping the name",
         oldSong,
         {},
         [](Rig& r) {
             Select(r, u"ﾃｱ");
             r.box.Click();
             r.host.dialogs = {{true, u"ﾃｱ", u"new", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {{"log/" + ta + ".ini", SongText(u"ﾃｱ", u"G中ソ ", u"new", u"x", u"2001/01/01 00:00", u"", u"100")}},
         {},
         u"ﾃｱ",
         u"G中ソ "},
        {"a received song of that name replaces it in its file",
         oldSong,
         {},
         [](Rig& r) {
             r.host.mnames = {{1, u""}};
             std::u16string n = u"ﾃｱ";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             r.host.text = u"A中ラ ";
             r.box.AddMusicBoxItem(n, u"", u"k", u"", u"cable", u"2026/12/12 11:00", u"120", u"0", 1);
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz", u"ﾃｱ"}));
         },
         {{"log/" + ta + ".ini", SongText(u"ﾃｱ", u"A中ラ ", u"k", u"cable", u"2026/12/12 11:00")}},
         {},
         u"ﾃｱ",
         u"A中ラ "},
        {"a delete takes its file and its Text folder",
         oldSong,
         {PromptAnswer::Yes},
         [](Rig& r) {
             Select(r, u"ﾃｱ");
             r.box.Click();
             r.box.ButtonClick(u"Del");
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"}));
         },
         {{"log/" + ta + ".ini", kGone}, {"Text/" + ta, kGone}, {"Text/" + ta + "/Type-A.txt", kGone}},
         {u"「ﾃｱ」を削除してよろしいですか？"},
         u"xyz",
         u"D中レ "},
        {"a Name that is not the file name's CP932 reading: listed as UTF-8, which the CP932 file "
         "cannot name, so a save under it is refused",
         [=](Rig& r) { r.s.Put("log/" + e + ".ini", SongText(u"other", u"G中ソ ")); },
         {},
         [](Rig& r) {
             Select(r, u"é");
             r.box.Click();
             r.host.dialogs = {{true, u"é", u"new", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {},
         {u"「é」を保存できませんでした。"},
         u"é",
         u"G中ソ "},
    });
}

// Song file names with bytes CP932 leaves undefined keep those bytes through
// every operation that writes the song under its own name, and the names of
// new songs holding such bytes are written with them (as the listing reads
// them back); the Text folder takes the same bytes. Every question names the
// song as the list shows it.
namespace {

// The name a copy of the song file is read in under when it is handed over
// to another store.
std::u16string HandedOverAs(const fs::path& file) {
    Store other;
    std::ifstream in(file, std::ios::binary);
    other.Put("log/copy.fnl", std::string(std::istreambuf_iterator<char>(in), {}));
    ScriptedPrompt p;
    return CopyDownloadMusic(SongStore(other.root), u"copy.fnl", p);
}

std::string Utf8Song(std::u16string_view name, std::u16string_view music) {
    return "\xEF\xBB\xBF" + ToUtf8(u"[曲情報]\r\nName=" + std::u16string(name) + u"\r\nMusic=" +
                                   std::u16string(music) + u"\r\n");
}

struct NameCase {
    const char* what;
    std::function<void(Rig&)> setup;  // files before the fill
    std::deque<PromptAnswer> answers;
    std::function<void(Rig&)> act;
    std::vector<std::u16string> asked;  // every text shown (its first line), in order
    std::u16string cause;               // the rest of the last text shown
    std::vector<std::u16string> rows;   // the list after
    // The setup left songs as an earlier version named them ("あ〜.ini"
    // reading あ～): a song file the case left as it was is not asked to
    // name its song as listed.
    bool earlier = false;
};

// After each case every listed song's file names it: a copy handed over is
// read in under the name the list shows.
void RunNameCases(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.Standard();
        if (c.setup) c.setup(r);
        r.box.LvwSet();
        r.prompt.asked.clear();
        r.prompt.answers = c.answers;
        const Snapshot before = r.s.Take();
        c.act(r);
        const Snapshot after = r.s.Take();
        std::vector<std::string> asked, wantAsked;
        for (auto& t : r.Asked()) asked.push_back(ToUtf8(t.substr(0, t.find(u'\n'))));
        for (auto& t : c.asked) wantAsked.push_back(ToUtf8(t));
        EXPECT_EQ(asked, wantAsked);
        if (!c.cause.empty() && !r.Asked().empty()) {
            const std::u16string last = r.Asked().back();
            EXPECT_EQ(ToUtf8(last.substr(last.find(u'\n') + 1)), ToUtf8(c.cause));
        }
        std::vector<std::string> rows, wantRows;
        for (auto& n : r.RowNames()) rows.push_back(ToUtf8(n));
        for (auto& n : c.rows) wantRows.push_back(ToUtf8(n));
        EXPECT_EQ(rows, wantRows);
        for (const SongRow& row : r.host.rows) {
            const fs::path file = row.File.empty() ? r.box.Store().SongPath(row.Name) : row.File;
            if (const std::string rel = fs::relative(file, r.s.root).string();
                c.earlier && before.count(rel) && after.count(rel) && before.at(rel) == after.at(rel))
                continue;
            EXPECT_EQ(ToUtf8(HandedOverAs(file)), ToUtf8(row.Name)) << ToUtf8(ShownPath(file));
        }
        // A second start lists the same songs.
        Rig again;
        again.s.root.swap(r.s.root);
        MusicBox box(again.host, SongStore(again.s.root), again.prompt);
        box.LvwSet();
        std::vector<std::u16string> first = r.RowNames(), second = again.RowNames();
        std::sort(first.begin(), first.end());
        std::sort(second.begin(), second.end());
        EXPECT_EQ(second, first);
        again.s.root.swap(r.s.root);
    }
}

}  // namespace

// A song's file always names the song as the list shows it: a name the file
// cannot hold in its encoding (a CP932 file: é, 😀) is refused by every
// operation that would write it, and stored where the file can hold it (a
// UTF-8 file). Read back through the hand-over.
TEST(SongFlows, ASongFilesOwnNameReadsBackAsListed) {
    const std::u16string zoe = u"Zoé😀ｱｲｳ";
    auto cp932Song = [](std::u16string name) {
        return [name](Rig& r) { r.s.Put("log/" + ToUtf8(name) + ".ini", SongText(name, u"G中ソ ")); };
    };
    auto retitle = [](std::u16string from, std::u16string to) {
        return [from, to](Rig& r) {
            Select(r, from);
            r.box.Click();
            r.host.dialogs = {{true, to, u"old", u"", u""}};
            r.box.ButtonClick(u"Open");
        };
    };
    RunNameCases({
        {"a retitle of a CP932 song to a name with é and 😀",
         cp932Song(u"Zoe2"),
         {},
         retitle(u"Zoe2", zoe),
         {u"「" + zoe + u"」に変更できませんでした。"},
         u"曲名に保存できない文字があります：é😀",
         {u"abc", u"xyz", u"Zoe2"}},
        {"a retitle of a CP932 song to a name with 😀",
         cp932Song(u"Happy"),
         {},
         retitle(u"Happy", u"Happy😀"),
         {u"「Happy😀」に変更できませんでした。"},
         u"曲名に保存できない文字があります：😀",
         {u"abc", u"Happy", u"xyz"}},
        {"a retitle of a UTF-8 song to that name",
         [](Rig& r) { r.s.Put("log/Zoe2.ini", Utf8Song(u"Zoe2", u"G中ソ ")); },
         {},
         retitle(u"Zoe2", zoe),
         {},
         u"",
         {u"abc", u"xyz", zoe}},
        {"a save of a UTF-8 song under such a name",
         [=](Rig& r) { r.s.Put("log/" + ToUtf8(zoe) + ".ini", Utf8Song(zoe, u"G中ソ ")); },
         {},
         [=](Rig& r) {
             Select(r, zoe);
             r.box.Click();
             r.host.text = u"A中ラ ";
             r.host.dialogs = {{true, zoe, u"k", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {},
         u"",
         {u"abc", u"xyz", zoe}},
        {"a new song with such a name",
         {},
         {},
         [=](Rig& r) {
             r.host.dialogs = {{true, zoe, u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {u"「" + zoe + u"」を保存できませんでした。"},
         u"曲名に保存できない文字があります：é😀",
         {u"abc", u"xyz"}},
        {"a save under such a name",
         {},
         {},
         [](Rig& r) {
             r.host.dialogs = {{true, u"Happy😀", u"", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {u"「Happy😀」を保存できませんでした。"},
         u"曲名に保存できない文字があります：😀",
         {u"abc", u"xyz"}},
        {"a received song with such a name is asked for another",
         {},
         {},
         [](Rig& r) {
             r.host.mnames = {{2, u"Happy😁"}, {2, u"Happy"}};
             std::u16string n = u"Happy😀";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             EXPECT_EQ(ToUtf8(n), "Happy");
             ASSERT_EQ(r.host.questions.size(), 2u);
             EXPECT_EQ(ToUtf8(r.host.questions[0].unfit), "😀");
             EXPECT_EQ(r.host.questions[0].replaces, u"");
             EXPECT_EQ(ToUtf8(r.host.questions[0].whyNot(u" Zoé ")),
                       ToUtf8(Cp932UnfitMessage(u"曲名", u"é")));
             EXPECT_EQ(ToUtf8(r.host.questions[1].unfit), "😁");
             r.host.text = u"A中ラ ";
             r.box.AddMusicBoxItem(n, u"", u"k", u"", u"mail", u"2026/12/12 11:00", u"120", u"0", 1);
         },
         {},
         u"",
         {u"abc", u"Happy", u"xyz"}},
        {"a received part with such a name is not stored",
         {},
         {},
         [](Rig& r) {
             r.host.text = u"A中ラ ";
             EXPECT_FALSE(r.box.AddMusicBoxItem(u"Happy😀-Sub1", u"", u"k", u"", u"cable", u"2026/12/12 11:00",
                                                u"120", u"0", 1));
         },
         {u"「Happy😀-Sub1」を保存できませんでした。"},
         u"曲名に保存できない文字があります：😀",
         {u"abc", u"xyz"}},
        {"a CP932 song file handed over under such a file name",
         [](Rig& r) { r.s.Put("log/Happy😀.fnl", Cp932(u"[曲情報]\r\nMusic=A中ラ \r\n")); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"Happy😀.fnl"), u""); },
         {u"「Happy😀.fnl」を読み込めませんでした。"},
         u"曲名に保存できない文字があります：😀",
         {u"abc", u"xyz"}},
        {"a UTF-8 song file handed over with such a name",
         [=](Rig& r) { r.s.Put("log/h.fnl", Utf8Song(zoe, u"A中ラ ")); },
         {},
         [=](Rig& r) { EXPECT_EQ(ToUtf8(r.box.ImportOutside(u"h.fnl")), ToUtf8(zoe)); },
         {u"ダウンロードした「" + zoe + u"」を読み込みました。"},
         u"",
         {u"abc", u"xyz", zoe}},
    });
}

// A name given with a character a CP932 song file writes as one of its own
// (〜, what an input method types, for ～; ¥, which would come back as "\")
// is taken in the form the file reads back, wherever it is given: the list,
// the file's name and its Name agree, so the song's own file handed back in
// is that song, asked about before it replaces it. A UTF-8 file keeps the
// name as typed.
TEST(SongFlows, ALookAlikeIsTakenAsItsFileReadsItBack) {
    auto handBack = [](Rig& r, std::u16string_view listed) {
        std::ifstream in(r.box.Store().SongPath(listed), std::ios::binary);
        r.s.Put("log/back.fnl", std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(r.box.ImportOutside(u"back.fnl"), u"");
    };
    auto newSong = [=](std::u16string typed, std::u16string listed) {
        return [=](Rig& r) {
            r.host.dialogs = {{true, typed, u"", u"", u""}};
            r.box.ButtonClick(u"New");
            handBack(r, listed);
        };
    };
    const std::u16string typed = u"a−b—c‖d¢£¬‾", taken = u"a－b―c∥d￠￡￢￣";
    RunNameCases({
        {"a new song typed with 〜",
         {},
         {PromptAnswer::No},
         newSong(u"あ〜", u"あ～"),
         {DownloadOverwriteQuestion(u"あ～")},
         u"",
         {u"abc", u"xyz", u"あ～"}},
        {"a new song typed with ¥",
         {},
         {PromptAnswer::No},
         newSong(u"¥100", u"￥100"),
         {DownloadOverwriteQuestion(u"￥100")},
         u"",
         {u"abc", u"xyz", u"￥100"}},
        {"a save under a name of every other look-alike",
         {},
         {PromptAnswer::No},
         [=](Rig& r) {
             r.host.dialogs = {{true, typed, u"", u"", u""}};
             r.box.ButtonClick(u"Save");
             handBack(r, taken);
         },
         {DownloadOverwriteQuestion(taken)},
         u"",
         {u"abc", taken, u"xyz"}},
        {"a retitle to a name with 〜",
         {},
         {PromptAnswer::No},
         [=](Rig& r) {
             Select(r, u"xyz");
             r.box.Click();
             r.host.dialogs = {{true, u"x〜y", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
             handBack(r, u"x～y");
         },
         {DownloadOverwriteQuestion(u"x～y")},
         u"",
         {u"abc", u"x～y"}},
        {"a new song typed as another listed in its file's form is that song",
         [](Rig& r) { r.s.Put("log/あ～.ini", SongText(u"あ～", u"G中ソ ")); },
         {PromptAnswer::No},
         [](Rig& r) {
             r.host.dialogs = {{true, u"あ〜", u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {u"「あ～」が既に存在します。上書きしてよろしいですか？"},
         u"",
         {u"abc", u"xyz", u"あ～"}},
        {"a received name with 〜, received twice",
         {},
         {},
         [](Rig& r) {
             std::u16string n = u"あ〜";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             EXPECT_EQ(ToUtf8(n), ToUtf8(u"あ～"));
             r.host.text = u"A中ラ ";
             EXPECT_TRUE(
                 r.box.AddMusicBoxItem(n, u"", u"k", u"", u"mail", u"2026/12/12 11:00", u"120", u"0", 1));
             // The same name again meets that song.
             std::u16string again = u"あ〜";
             EXPECT_FALSE(r.box.ChkMusicName(again));
             ASSERT_EQ(r.host.questions.size(), 1u);
             EXPECT_EQ(ToUtf8(r.host.questions[0].replaces), ToUtf8(u"あ～"));
         },
         {},
         u"",
         {u"abc", u"xyz", u"あ～"}},
        {"a received name as long as can be, longer in its file's form, is cut as stored",
         {},
         {},
         [](Rig& r) {
             std::u16string n = std::u16string(117, u'¢');
             ASSERT_TRUE(r.box.ChkMusicName(n));
             EXPECT_EQ(ToUtf8(n), ToUtf8(std::u16string(78, u'￠')));
             r.host.text = u"A中ラ ";
             EXPECT_TRUE(
                 r.box.AddMusicBoxItem(n, u"", u"k", u"", u"mail", u"2026/12/12 11:00", u"120", u"0", 1));
         },
         {},
         u"",
         {u"abc", u"xyz", std::u16string(78, u'￠')}},
        {"a UTF-8 song file keeps 〜",
         [](Rig& r) { r.s.Put("log/u.ini", Utf8Song(u"u", u"G中ソ ")); },
         {},
         [](Rig& r) {
             Select(r, u"u");
             r.box.Click();
             r.host.dialogs = {{true, u"u〜¥", u"", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {},
         u"",
         {u"abc", u"u〜¥", u"xyz"}},
        {"a CP932 song file handed over under a file name with 〜",
         [](Rig& r) { r.s.Put("log/え〜.fnl", Cp932(u"[曲情報]\r\nMusic=A中ラ \r\n")); },
         {},
         [](Rig& r) { EXPECT_EQ(ToUtf8(r.box.ImportOutside(u"え〜.fnl")), ToUtf8(u"え～")); },
         {DownloadLoadedMessage(u"え～")},
         u"",
         {u"abc", u"xyz", u"え～"}},
        {"a CP932 song file handed over under a file name as long as can be, longer in its file's form",
         [](Rig& r) {
             r.s.Put("log/" + ToUtf8(std::u16string(117, u'¢')) + ".fnl",
                     Cp932(u"[曲情報]\r\nMusic=A中ラ \r\n"));
         },
         {},
         [](Rig& r) {
             EXPECT_EQ(ToUtf8(r.box.ImportOutside(std::u16string(117, u'¢') + u".fnl")),
                       ToUtf8(std::u16string(78, u'￠')));
         },
         {DownloadLoadedMessage(std::u16string(78, u'￠'))},
         u"",
         {u"abc", u"xyz", std::u16string(78, u'￠')}},
        {"a new song typed with é and 〜, a UTF-8 song of its form listed, is that song",
         [](Rig& r) { r.s.Put("log/é～.ini", Utf8Song(u"é～", u"G中ソ ")); },
         {PromptAnswer::No},
         [](Rig& r) {
             // What the song dialog asks of the name it refuses or takes.
             EXPECT_TRUE(r.box.NameFor(PropertyMode::New, u"é〜").Fits());
             r.host.dialogs = {{true, u"é〜", u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {OverwriteQuestion(u"é～")},
         u"",
         {u"abc", u"xyz", u"é～"}},
        {"変更 F7 of a UTF-8 song to a name with 〜, a UTF-8 song of its form listed, renames it",
         [](Rig& r) { test::WriteHandedOverUtf8Songs(r.s.root); },
         {},
         [](Rig& r) {
             // Its file holds the name as spelled, and so does the other's:
             // no song of that name is stored.
             Select(r, u"éX");
             r.box.Click();
             r.host.dialogs = {{true, u"é〜", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
             EXPECT_EQ(ToUtf8(r.host.name), "é〜");
             EXPECT_FALSE(fs::exists(r.s.root / "log/éX.ini"));
             const fs::path renamed = r.s.root / "log/é〜.ini";
             EXPECT_EQ(ToUtf8(IniFile::ReadValue(renamed, kSongSection, u"Name")), "é〜");
             EXPECT_EQ(ToUtf8(IniFile::ReadValue(renamed, kSongSection, u"Music")), "C中ド");
             EXPECT_EQ(ToUtf8(IniFile::ReadValue(r.s.root / "log/é～.ini", kSongSection, u"Music")), "D中レ");
         },
         {},
         u"",
         {u"abc", u"u〜", u"v～", u"w～", u"xyz", u"é〜", u"é～", u"￥abc"}},
        {"a received name with é and 〜, a UTF-8 song of its form listed, is that song",
         [](Rig& r) { r.s.Put("log/é～.ini", Utf8Song(u"é～", u"G中ソ ")); },
         {},
         [](Rig& r) {
             std::u16string n = u"é〜";
             EXPECT_FALSE(r.box.ChkMusicName(n));
             ASSERT_EQ(r.host.questions.size(), 1u);
             EXPECT_EQ(ToUtf8(r.host.questions[0].replaces), ToUtf8(u"é～"));
             EXPECT_EQ(r.host.questions[0].unfit, u"");
         },
         {},
         u"",
         {u"abc", u"xyz", u"é～"}},
    });
}

// A song stored under a name its file cannot hold (a CP932 file listed as
// 「大好き♡」, as earlier versions made them) is refused by every save under
// that name, and the message says how to go on; the file stays as it was.
TEST(SongFlows, ASongStoredUnderANameItsFileCannotHoldSaysHowToGoOn) {
    const std::u16string listed = u"大好き♡";
    Rig r;
    r.Standard();
    r.s.Put("log/" + ToUtf8(listed) + ".ini", SongText(u"大好き?", u"G中ソ "));
    r.box.LvwSet();
    Select(r, listed);
    r.box.Click();
    ASSERT_EQ(ToUtf8(r.host.name), ToUtf8(listed));
    const Snapshot before = r.s.Take();
    const std::u16string refused = u"「" + listed +
                                   u"」を保存できませんでした。\n曲名に保存できない文字があります：♡\n" +
                                   std::u16string(kNameWayForward);
    // The save question of a row change.
    r.host.text = u"A中ラ ";
    Select(r, u"abc");
    r.prompt.answers = {PromptAnswer::Yes};
    r.prompt.asked.clear();
    r.box.Click();
    EXPECT_EQ(ToUtf8(r.host.name), ToUtf8(listed)) << "the song stays open";
    ASSERT_EQ(r.Asked().size(), 2u);
    EXPECT_EQ(ToUtf8(r.Asked()[1]), ToUtf8(refused));
    EXPECT_TRUE(r.s.Take() == before) << Describe(before, r.s.Take());
    // 保存 F8 under the name as listed.
    Select(r, listed);
    r.host.dialogs = {{true, listed, u"old", u"", u""}};
    r.prompt.asked.clear();
    r.box.ButtonClick(u"Save");
    ASSERT_EQ(r.Asked().size(), 1u);
    EXPECT_EQ(ToUtf8(r.Asked()[0]), ToUtf8(refused));
    EXPECT_TRUE(r.s.Take() == before) << Describe(before, r.s.Take());
}

namespace {

// A store as the version before this one left it: a name typed with a
// look-alike kept its typed spelling in the file's name while its CP932
// file reads its Name in its own form ("あ〜.ini" reading あ～ from the
// bytes 82 A0 81 60; "¥100.ini" reading \100), with its key texts in the
// Text folder of the typed spelling.
void EarlierLookAlikes(Rig& r) {
    r.s.Put("log/あ〜.ini", SongText(u"あ～", u"G中ソ "));
    r.s.Put("log/¥100.ini", SongText(u"\\100", u"F "));
    r.s.Put("Text/あ〜/Type-A.txt", "keys\r\n");
}

// Opens the listed song, changes its melody and answers Yes to the save
// question of a row change to abc.
void ChangeAndSave(Rig& r, std::u16string_view listed) {
    Select(r, listed);
    r.box.Click();
    r.host.text = u"A中ラ ";
    Select(r, u"abc");
    r.box.Click();
}

// The song file a name is stored under, and its Music, as read back.
std::string MusicOf(Rig& r, std::u16string_view name) {
    return ToUtf8(IniFile::ReadValue(r.s.root / "log" / (ToUtf8(name) + ".ini"), kSongSection, u"Music"));
}

}  // namespace

// A song the version before this one named with a look-alike (〜 typed by an
// input method, ¥) is that song whichever spelling names it: its ordinary
// saves store it as 保存 F8 does (renamed to its file's form, one row, its
// key texts along), and a new, saved-as, received or handed-over song of
// either spelling is asked about before it replaces it, never made a second
// song. Each listed song's file then names it.
TEST(SongFlows, ASongAnEarlierVersionNamedWithALookAlikeIsThatSong) {
    const std::u16string a = u"あ〜", aForm = u"あ～";
    auto received = [](std::u16string given, std::u16string replaces, std::u16string stored) {
        return [=](Rig& r) {
            r.host.mnames = {{1, u""}};
            std::u16string n = given;
            ASSERT_TRUE(r.box.ChkMusicName(n));
            ASSERT_EQ(r.host.questions.size(), 1u);
            EXPECT_EQ(ToUtf8(r.host.questions[0].replaces), ToUtf8(replaces));
            EXPECT_EQ(r.host.questions[0].unfit, u"");
            EXPECT_EQ(ToUtf8(n), ToUtf8(stored));
            r.host.text = u"A中ラ ";
            EXPECT_TRUE(
                r.box.AddMusicBoxItem(n, u"", u"k", u"", u"mail", u"2026/12/12 11:00", u"120", u"0", 1));
            EXPECT_EQ(MusicOf(r, stored), "A中ラ");
        };
    };
    auto newSong = [](std::u16string typed) {
        return [=](Rig& r) {
            r.host.dialogs = {{true, typed, u"", u"", u""}};
            r.box.ButtonClick(u"New");
        };
    };
    RunNameCases({
        {"a change, saved at a row change: renamed to its file's form with its key texts",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         [&](Rig& r) {
             ChangeAndSave(r, a);
             EXPECT_EQ(ToUtf8(r.host.name), "abc");
             EXPECT_EQ(MusicOf(r, aForm), "A中ラ");
             EXPECT_FALSE(fs::exists(r.s.root / "log/あ〜.ini"));
             EXPECT_TRUE(fs::exists(r.s.root / "Text/あ～/Type-A.txt"));
             EXPECT_FALSE(fs::exists(r.s.root / "Text/あ〜"));
         },
         {SaveQuestion(a)},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"¥100 saved the same way",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         [](Rig& r) {
             ChangeAndSave(r, u"¥100");
             EXPECT_EQ(MusicOf(r, u"￥100"), "A中ラ");
             EXPECT_FALSE(fs::exists(r.s.root / "log/¥100.ini"));
         },
         {SaveQuestion(u"¥100")},
         u"",
         {u"abc", u"xyz", u"￥100", u"あ〜"},  // a renamed row keeps its place until the next sort
         true},
        {"the save when the window closes",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         [&](Rig& r) {
             Select(r, a);
             r.box.Click();
             r.host.text = u"A中ラ ";
             EXPECT_TRUE(r.box.OfferSave());
             EXPECT_EQ(ToUtf8(r.host.name), ToUtf8(aForm));
             EXPECT_EQ(MusicOf(r, aForm), "A中ラ");
         },
         {SaveQuestion(a)},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"新規 of the name as listed is asked, and replaces it",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         newSong(a),
         {OverwriteQuestion(a)},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"新規 of its file's form is asked, and declined changes nothing",
         EarlierLookAlikes,
         {PromptAnswer::No},
         newSong(aForm),
         {OverwriteQuestion(a)},
         u"",
         {u"abc", u"xyz", u"¥100", a},
         true},
        {"新規 of ￥100 is asked about ¥100",
         EarlierLookAlikes,
         {PromptAnswer::No},
         newSong(u"￥100"),
         {OverwriteQuestion(u"¥100")},
         u"",
         {u"abc", u"xyz", u"¥100", a},
         true},
        {"a save under the name as listed is asked, and replaces it",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         [&](Rig& r) {
             r.host.text = u"A中ラ ";
             r.host.dialogs = {{true, a, u"", u"", u""}};
             r.box.ButtonClick(u"Save");
             EXPECT_EQ(MusicOf(r, aForm), "A中ラ");
         },
         {OverwriteQuestion(a)},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"変更 F7 of another song to that name is refused",
         EarlierLookAlikes,
         {},
         [&](Rig& r) {
             Select(r, u"xyz");
             r.box.Click();
             r.host.dialogs = {{true, aForm, u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {std::u16string(kMsgNameExists)},
         u"",
         {u"abc", u"xyz", u"¥100", a},
         true},
        {"変更 F7 of the song to the name as listed renames it to its file's form",
         EarlierLookAlikes,
         {},
         [&](Rig& r) {
             Select(r, a);
             r.box.Click();
             r.host.dialogs = {{true, a, u"new", u"", u""}};
             r.box.ButtonClick(u"Open");
             EXPECT_EQ(MusicOf(r, aForm), "G中ソ");
         },
         {},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"a received name as listed is asked, and overwrites it",
         EarlierLookAlikes,
         {},
         received(a, a, aForm),
         {},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"a received name in its file's form is asked too",
         EarlierLookAlikes,
         {},
         received(aForm, a, aForm),
         {},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
        {"a received ¥100",
         EarlierLookAlikes,
         {},
         received(u"¥100", u"¥100", u"￥100"),
         {},
         u"",
         {u"abc", u"xyz", a, u"￥100"},
         true},
        {"the song's own file handed over is asked about, and replaces it",
         EarlierLookAlikes,
         {PromptAnswer::Yes},
         [](Rig& r) {
             std::ifstream in(r.s.root / "log/あ〜.ini", std::ios::binary);
             r.s.Put("log/back.fnl", std::string(std::istreambuf_iterator<char>(in), {}));
             EXPECT_EQ(ToUtf8(r.box.ImportOutside(u"back.fnl")), "あ～");
         },
         {DownloadOverwriteQuestion(aForm)},
         u"",
         {u"abc", u"xyz", u"¥100", aForm},
         true},
    });
}

// With both 「あ〜」 (an earlier version's file reading あ～) and 「あ～」
// stored, a save of the first under its own name would store it as the
// second: that is said as it is, with how to go on, and nothing changes;
// nothing says a character cannot be saved. The other song is named as its
// row shows it (「￥abc」 for 「¥ABC」), and each look-alike where the names
// differ carries its code, for 〜 and ～ draw alike.
TEST(SongFlows, ALookAlikesFormThatIsAnotherSongsNameIsSaidAsItIs) {
    const struct {
        std::u16string title, why;
    } songs[] = {
        {u"あ〜",
         u"「あ〜（U+301C）」は、曲のファイルには「あ～（U+FF5E）」として保存されます。「あ～（U+"
         u"FF5E）」という別の曲が既にあります。"},
        {u"¥ABC",
         u"「¥（U+00A5）ABC」は、曲のファイルには「￥（U+FFE5）ABC」として保存されます。「￥（U+"
         u"FFE5）abc」という別の曲が既にあります。"},
    };
    const struct {
        const char* what;
        std::function<void(Rig&, const std::u16string&)> act;
        std::u16string said;  // after the name
    } cases[] = {
        {"a row change's save",
         [](Rig& r, const std::u16string&) {
             r.prompt.answers = {PromptAnswer::Yes};
             Select(r, u"abc");
             r.box.Click();
         },
         u"」を保存できませんでした。"},
        {"保存 F8 under its own name",
         [](Rig& r, const std::u16string& title) {
             r.host.dialogs = {{true, title, u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         u"」を保存できませんでした。"},
        {"変更 F7 to its own name",
         [](Rig& r, const std::u16string& title) {
             r.host.dialogs = {{true, title, u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         u"」の曲名を変更できませんでした。"},
    };
    for (const auto& song : songs)
        for (const auto& c : cases) {
            SCOPED_TRACE(ToUtf8(song.title) + ": " + c.what);
            Rig r;
            r.Standard();
            test::WriteBothSpellingsStored(r.s.root);
            r.box.LvwSet();
            Select(r, song.title);
            r.box.Click();
            r.host.text = u"A中ラ ";
            const Snapshot before = r.s.Take();
            r.prompt.asked.clear();
            c.act(r, song.title);
            const std::vector<std::u16string> asked = r.Asked();
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(ToUtf8(asked.back()), ToUtf8(u"「" + song.title + c.said + u"\n" + song.why + u"\n" +
                                                   std::u16string(kNameWayForward)));
            for (const std::u16string& t : asked)
                EXPECT_EQ(t.find(u"保存できない文字"), std::u16string::npos) << ToUtf8(t);
            EXPECT_TRUE(r.s.Take() == before) << Describe(before, r.s.Take());
            EXPECT_EQ(ToUtf8(r.host.name), ToUtf8(song.title));
            EXPECT_EQ(r.RowNames(),
                      (std::vector<std::u16string>{u"abc", u"xyz", u"¥ABC", u"あ〜", u"あ～", u"￥abc"}));
        }
}

// Deleting a song takes its own key texts only: a folder of another
// spelling of its form is the key texts of the song whose file has that
// spelling (an earlier version stored both 「あ〜」 and 「あ～」, and only the
// first has key texts).
TEST(SongFlows, ADeleteTakesOnlyItsOwnSongsKeyTexts) {
    const auto bothStored = [](Rig& r) { test::WriteBothSpellingsStored(r.s.root); };
    const auto del = [](std::u16string name) {
        return [=](Rig& r) {
            Select(r, name);
            r.box.Click();
            r.box.ButtonClick(u"Del");
        };
    };
    RunFlows({
        {"あ～ goes, あ〜 keeps its key texts",
         bothStored,
         {PromptAnswer::Yes},
         del(u"あ～"),
         {{"log/あ～.ini", kGone}},
         {u"「あ～」を削除してよろしいですか？"},
         u"￥abc",
         u"A中ラ "},
        {"あ〜 goes with its key texts, あ～ stays",
         bothStored,
         {PromptAnswer::Yes},
         del(u"あ〜"),
         {{"log/あ〜.ini", kGone},
          {"Text/あ〜", kGone},
          {"Text/あ〜/Type-A.txt", kGone},
          {"Text/あ〜/MacType-A.txt", kGone}},
         {u"「あ〜」を削除してよろしいですか？"},
         u"あ～",
         u"D中レ "},
    });
}

// Which song a name denotes, on a store the version before that one left
// (look-alikes in the typed spelling, an old CP932 name that reads as UTF-8
// too, another letter case) and songs the version before this one handed
// over in UTF-8 files and saved in CP932 ones: the song file found, the
// name it is listed under and the name a save under the given one stores.
// A UTF-8 file holds its name as spelled, so only its own spelling, in any
// letter case, finds it.
TEST(SongFlows, EveryNameFindsTheSongItDenotes) {
    Rig r;
    r.Standard();
    EarlierLookAlikes(r);
    r.s.Put("log/\xc3\xb1.ini", SongText(u"ﾃｱ", u"C中ド "));  // ﾃｱ in CP932, ñ in UTF-8
    r.s.Put("log/Up.ini", SongText(u"Up", u"C中ド "));
    test::WriteHandedOverUtf8Songs(r.s.root);
    // One name in two files, one of each kind.
    r.s.Put("log/x～.ini", Utf8Song(u"x～", u"C中ド "));
    r.s.Put("log/X～.ini", SongText(u"X～", u"C中ド "));
    const SongStore& store = r.box.Store();
    // Each song is read as the version that wrote it left it.
    r.box.LvwSet();
    EXPECT_EQ(r.RowNames(),
              (std::vector<std::u16string>{u"abc", u"Up", u"u〜", u"v～", u"w～", u"xyz", u"X～", u"x～",
                                           u"¥100", u"éX", u"é～", u"あ〜", u"ﾃｱ", u"￥abc"}));
    for (const auto& [name, music] :
         std::vector<std::pair<std::u16string, std::u16string>>{{u"éX", u"C中ド "},
                                                                {u"é～", u"D中レ "},
                                                                {u"v～", u"E中ミ "},
                                                                {u"u〜", u"F中ファ "},
                                                                {u"w～", u"G中ソ "},
                                                                {u"￥abc", u"A中ラ "}})
        EXPECT_EQ(ToUtf8(store.LoadMusic(name)), ToUtf8(music)) << ToUtf8(name);
    const struct {
        std::u16string given;
        std::string file;  // under log/; "" none
        std::u16string listed, stored;
        bool otherForm;
    } cases[] = {
        {u"あ〜", "あ〜.ini", u"あ〜", u"あ～", false},
        {u"あ～", "あ〜.ini", u"あ〜", u"あ～", true},
        {u"¥100", "¥100.ini", u"¥100", u"￥100", false},
        {u"￥100", "¥100.ini", u"¥100", u"￥100", true},
        {u"ﾃｱ", "\xc3\xb1.ini", u"ﾃｱ", u"ﾃｱ", false},
        {u"up", "Up.ini", u"Up", u"up", false},
        {u"u〜", "u〜.ini", u"u〜", u"u〜", false},
        {u"U〜", "u〜.ini", u"u〜", u"U〜", false},
        {u"u～", "", u"", u"u～", false},  // a UTF-8 file holds 〜 as itself: another song
        {u"v～", "v～.ini", u"v～", u"v～", false},
        // A UTF-8 file holds ～ as itself too: 〜 is another song, which a
        // new CP932 file would store as ～, that song's name.
        {u"v〜", "", u"", u"v～", false},
        {u"éX", "éX.ini", u"éX", u"éX", false},
        {u"é～", "é～.ini", u"é～", u"é～", false},
        {u"é〜", "", u"", u"é～", false},
        {u"w〜", "w～.ini", u"w～", u"w～", true},  // a CP932 file holds 〜 as ～
        {u"W〜", "w～.ini", u"w～", u"W～", true},
        {u"¥ABC", "￥abc.ini", u"￥abc", u"￥ABC", true},
        {u"x～", "x～.ini", u"x～", u"x～", false},
        {u"X～", "X～.ini", u"X～", u"X～", false},
        {u"x〜", "X～.ini", u"X～", u"x～", true},
        {u"zz〜", "", u"", u"zz～", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.given));
        bool otherForm = false;
        const fs::path found = store.SongPath(c.given, &otherForm);
        EXPECT_EQ(store.SongExists(c.given), !c.file.empty());
        if (!c.file.empty()) {
            EXPECT_EQ(found, r.s.root / "log" / c.file);
            // Found by another spelling of its form: a save under the name
            // gives the file the name's own spelling.
            EXPECT_EQ(otherForm, c.otherForm);
        }
        EXPECT_EQ(ToUtf8(store.ListedName(c.given)), ToUtf8(c.listed));
        const SongNameAnswer in = store.NameIn(c.given);
        EXPECT_EQ(ToUtf8(in.name), ToUtf8(c.stored));
        EXPECT_TRUE(in.Fits()) << ToUtf8(in.Why());
    }
    // A song's key texts are found by either spelling.
    EXPECT_EQ(store.TextFolder(u"あ～"), r.s.root / "Text/あ〜");
    // A save under a name found by another spelling of its form gives the
    // song file, and its key texts, the name's own spelling: one song.
    ASSERT_TRUE(store.SaveSong(u"あ～", u"1", {}, u"A中ラ ", {}, DefaultFamilyTextMaker()).ok());
    EXPECT_FALSE(fs::exists(r.s.root / "log/あ〜.ini"));
    EXPECT_EQ(ToUtf8(IniFile::ReadValue(r.s.root / "log/あ～.ini", kSongSection, u"Name")), "あ～");
    EXPECT_TRUE(fs::exists(r.s.root / "Text/あ～/Type-A.txt"));
    EXPECT_FALSE(fs::exists(r.s.root / "Text/あ〜"));
}

// An old store's CP932 name that reads as UTF-8 too ("C3 B1": ﾃｱ in CP932,
// ñ in UTF-8) is named as the list shows it by every question, and an
// answer that is only the other reading of its file name is that song.
TEST(SongFlows, AnotherReadingOfAListedSongsFileNameIsThatSong) {
    const std::string ta = "\xc3\xb1";
    auto oldSong = [=](Rig& r) {
        r.s.Put("log/" + ta + ".ini", SongText(u"ﾃｱ", u"G中ソ "));
        r.s.Put("log/hand_a.ini", SongText(u"hand_a", u"G中ソ "));
    };
    const std::vector<std::u16string> listed{u"abc", u"hand_a", u"xyz", u"ﾃｱ"};
    auto newSong = [](std::u16string name) {
        return [name](Rig& r) {
            r.host.dialogs = {{true, name, u"", u"", u""}};
            r.box.ButtonClick(u"New");
        };
    };
    auto saveAs = [](std::u16string name) {
        return [name](Rig& r) {
            r.host.dialogs = {{true, name, u"", u"", u""}};
            r.box.ButtonClick(u"Save");
        };
    };
    const std::u16string overwriteTa = u"「ﾃｱ」が既に存在します。上書きしてよろしいですか？";
    RunNameCases({
        {"a new song ﾃｱ, declined", oldSong, {PromptAnswer::No}, newSong(u"ﾃｱ"), {overwriteTa}, u"", listed},
        {"a new song ﾃｱ over it", oldSong, {PromptAnswer::Yes}, newSong(u"ﾃｱ"), {overwriteTa}, u"", listed},
        {"a new song ñ: its file cannot hold that reading",
         oldSong,
         {PromptAnswer::Yes},
         newSong(u"ñ"),
         {u"「ñ」を保存できませんでした。"},
         u"曲名に保存できない文字があります：ñ",
         listed},
        {"a save as ﾃｱ", oldSong, {PromptAnswer::Yes}, saveAs(u"ﾃｱ"), {overwriteTa}, u"", listed},
        {"a save as ñ",
         oldSong,
         {PromptAnswer::Yes},
         saveAs(u"ñ"),
         {u"「ñ」を保存できませんでした。"},
         u"曲名に保存できない文字があります：ñ",
         listed},
        {"a received song ñ overwrites ﾃｱ, named so",
         oldSong,
         {},
         [](Rig& r) {
             r.host.mnames = {{1, u""}};
             std::u16string n = u"ñ";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             EXPECT_EQ(ToUtf8(n), "ﾃｱ");
             ASSERT_EQ(r.host.questions.size(), 1u);
             EXPECT_EQ(ToUtf8(r.host.questions[0].replaces), "ﾃｱ");
             EXPECT_EQ(r.host.questions[0].unfit, u"");
             r.host.text = u"A中ラ ";
             ASSERT_TRUE(
                 r.box.AddMusicBoxItem(n, u"", u"k", u"", u"mail", u"2026/12/12 11:00", u"120", u"0", 1));
             EXPECT_EQ(ToUtf8(r.box.Store().LoadMusic(u"ﾃｱ")), "A中ラ ");
             EXPECT_EQ(ToUtf8(r.host.name), "ﾃｱ");
         },
         {},
         u"",
         listed},
        {"a song handed over as ñ names ﾃｱ, which it replaces",
         [=](Rig& r) {
             oldSong(r);
             r.s.Put("log/h.fnl", Utf8Song(u"ñ", u"A中ラ "));
         },
         {PromptAnswer::Yes},
         [](Rig& r) { EXPECT_EQ(ToUtf8(r.box.ImportOutside(u"h.fnl")), "ñ"); },
         {u"ダウンロードした「ñ」は、既に存在します。上書きしてよろしいですか？"},
         u"上書きされる曲：「ﾃｱ」",
         {u"abc", u"hand_a", u"xyz", u"ñ"}},
        {"a received song HAND_A is asked about hand_a",
         oldSong,
         {},
         [](Rig& r) {
             r.host.mnames = {{0, u""}};
             std::u16string n = u"HAND_A";
             EXPECT_FALSE(r.box.ChkMusicName(n));
             ASSERT_EQ(r.host.questions.size(), 1u);
             EXPECT_EQ(ToUtf8(r.host.questions[0].replaces), "hand_a");
         },
         {},
         u"",
         listed},
    });
}

TEST(SongFlows, NamesWithUndefinedBytesKeepTheirBytes) {
    const std::u16string n80 = u"\uEF80z";
    auto song80 = [=](Rig& r) { r.s.Put("log/\x80z.ini", SongText(n80, u"C中ド ")); };
    RunFlows({
        {"a save through the toolbar",
         song80,
         {},
         [=](Rig& r) {
             Select(r, n80);
             r.box.Click();
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, n80, u"old", u"", u""}};
             r.box.ButtonClick(u"Save");
         },
         {{"log/\x80z.ini", Saved(n80, u"E中ミ ")}, {"Text/\x80z", "<dir>"}},
         {},
         n80,
         u"E中ミ "},
        {"a retitle keeping the name",
         song80,
         {},
         [=](Rig& r) {
             Select(r, n80);
             r.box.Click();
             r.host.dialogs = {{true, n80, u"new", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {{"log/\x80z.ini", SongText(n80, u"C中ド ", u"new", u"x", u"2001/01/01 00:00", u"", u"100")}},
         {},
         n80,
         u"C中ド "},
        {"a retitle to other letters",
         song80,
         {},
         [=](Rig& r) {
             Select(r, n80);
             r.box.Click();
             r.host.dialogs = {{true, u"\uEF80Z", u"old", u"", u""}};
             r.box.ButtonClick(u"Open");
         },
         {{"log/\x80z.ini", kGone},
          {"log/\x80Z.ini", SongText(u"\uEF80Z", u"C中ド ", u"old", u"x", u"2001/01/01 00:00", u"", u"100")}},
         {},
         u"\uEF80Z",
         u"C中ド "},
        {"a received song over it, and a new one",
         song80,
         {},
         [=](Rig& r) {
             r.host.text = u"A中ラ ";
             r.box.AddMusicBoxItem(n80, u"", u"k", u"", u"cable", u"2026/12/12 11:00", u"120", u"0", 1);
             r.host.text = u"B中シ ";
             r.box.AddMusicBoxItem(u"\uEFFEq", u"", u"k", u"", u"cable", u"2026/12/12 11:00", u"120", u"0",
                                   1);
         },
         {{"log/\x80z.ini", SongText(n80, u"A中ラ ", u"k", u"cable", u"2026/12/12 11:00")},
          {"Text/\x80z", "<dir>"},
          {"log/\xfeq.ini", SongText(u"\uEFFEq", u"B中シ ", u"k", u"cable", u"2026/12/12 11:00")},
          {"Text/\xfeq", "<dir>"}},
         {},
         u"\uEFFEq",
         u"B中シ "},
        {"a song handed over",
         [](Rig& r) {
             r.s.Put("log/h.fnl", "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=\xa0q\r\nMusic=A\x92\x86\x83\x89 \r\n");
         },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"h.fnl"), u"\uEFA0q"); },
         {{"log/h.fnl", kGone},
          {"log/\xa0q.ini", "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=\xa0q\r\nMusic=A\x92\x86\x83\x89 \r\n"}},
         {u"ダウンロードした「<A0>q」を読み込みました。"},
         u"\uEFA0q",
         u"A中ラ "},
        {"the questions name it as the list shows it",
         song80,
         {PromptAnswer::Cancel, PromptAnswer::No, PromptAnswer::No},
         [=](Rig& r) {
             Select(r, n80);
             r.box.Click();
             r.host.text = u"E中ミ ";
             Select(r, u"abc");
             r.box.Click();  // the save question, cancelled
             r.host.dialogs = {{true, n80, u"", u"", u""}};
             r.box.ButtonClick(u"New");  // the song is changed: the save question first
             r.box.ButtonClick(u"Del");
         },
         {},
         {u"「<80>z」を保存しますか？", u"「<80>z」を保存しますか？",
          u"「<80>z」が既に存在します。上書きしてよろしいですか？", u"「<80>z」を削除してよろしいですか？"},
         n80,
         u"E中ミ "},
    });
}

// The song dialog refuses only what the file its OK writes cannot hold: a
// song read from UTF-8 keeps characters CP932 lacks, a new file is CP932.
TEST(SongFlows, TheDialogRefusesOnlyWhatTheFileCannotHold) {
    Rig r;
    r.Standard();
    r.s.Put("log/u.ini", ToUtf8(u"[曲情報]\r\nName=u\r\nBody=é\r\nMusic=C中ド \r\n"));
    r.box.LvwSet();
    const struct {
        const char* what;
        std::u16string current;  // the song opened
        PropertyMode mode;
        std::u16string name;  // in the dialog
        bool holds;           // "é♫" may be written
    } cases[] = {
        {"a change of a UTF-8 song", u"u", PropertyMode::Change, u"v", true},
        {"a save of a UTF-8 song under its name", u"u", PropertyMode::Save, u"U", true},
        {"a save of a UTF-8 song as a new song", u"u", PropertyMode::Save, u"new", false},
        {"a save of a UTF-8 song over a CP932 one", u"u", PropertyMode::Save, u"abc", false},
        {"a new song", u"u", PropertyMode::New, u"new", false},
        {"a new song over a UTF-8 one", u"abc", PropertyMode::New, u"u", true},
        {"a change of a CP932 song", u"abc", PropertyMode::Change, u"abc", false},
    };
    for (const auto& c : cases) {
        Select(r, c.current);
        r.box.Click();
        ASSERT_EQ(r.host.name, c.current) << c.what;
        EXPECT_EQ(r.box.UnfitFor(c.mode, c.name, u"aé♫"), c.holds ? u"" : u"é♫") << c.what;
        EXPECT_EQ(r.box.UnfitFor(c.mode, c.name, u"aソ"), u"") << c.what;
    }
}

TEST(SongFlows, SongsFromOutside) {
    const std::u16string kLoaded = u"ダウンロードした「a：b」を読み込みました。";
    const std::u16string kOverAbc = u"ダウンロードした「abc」は、既に存在します。上書きしてよろしいですか？";
    const std::string fnlAbc = Cp932(u"[曲情報]\r\nName=abc\r\nMusic=A中ラ \r\n");
    RunFlows({
        // The name the second copy gave the file is the name imported.
        {"a:b.fnl imports",
         [](Rig& r) { r.s.Put("log/a:b.fnl", Cp932(u"[曲情報]\r\nName=a:b\r\nMusic=F中ファ \r\n")); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"/somewhere/log/a:b.fnl"), u"a：b"); },
         {{"log/a:b.fnl", kGone}, {"log/a：b.ini", Cp932(u"[曲情報]\r\nName=a：b\r\nMusic=F中ファ \r\n")}},
         {kLoaded},
         u"a：b",
         u"F中ファ "},
        {"a file that is no song says so and goes",
         [](Rig& r) { r.s.Put("log/bad.fnl", "text"); },
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"bad.fnl"), u""); },
         {{"log/bad.fnl", kGone}},
         {u"「bad.fnl」は曲のファイルではありません。"},
         u"abc",
         u"C中ド "},
        {"a missing file says so",
         {},
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"none.fnl"), u""); },
         {},
         {u"「none.fnl」を読み込めませんでした。"},
         u"abc",
         u"C中ド "},
        {"declined overwrite leaves nothing in log",
         [&](Rig& r) { r.s.Put("log/x.fnl", fnlAbc); },
         {PromptAnswer::No},
         [](Rig& r) { r.box.ImportOutside(u"x.fnl"); },
         {{"log/x.fnl", kGone}},
         {kOverAbc},
         u"abc",
         u"C中ド "},
        // The open song's edits are offered for saving first.
        {"import over the edited open song, Yes then Yes",
         [&](Rig& r) { r.s.Put("log/x.fnl", fnlAbc); },
         {PromptAnswer::Yes, PromptAnswer::Yes},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.box.ImportOutside(u"x.fnl");
         },
         {{"log/x.fnl", kGone}, {"log/abc.ini", fnlAbc}},
         {kSaveAbc, kOverAbc},
         u"abc",
         u"A中ラ "},
        {"import over the edited open song, Yes then No keeps the edits saved",
         [&](Rig& r) { r.s.Put("log/x.fnl", fnlAbc); },
         {PromptAnswer::Yes, PromptAnswer::No},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.box.ImportOutside(u"x.fnl");
         },
         {{"log/x.fnl", kGone}, {"log/abc.ini", Saved(u"abc", u"E中ミ ")}},
         {kSaveAbc, kOverAbc},
         u"abc",
         u"E中ミ "},
        {"import with edits, Cancel changes nothing",
         [&](Rig& r) { r.s.Put("log/x.fnl", fnlAbc); },
         {PromptAnswer::Cancel},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.box.ImportOutside(u"x.fnl");
         },
         {{"log/x.fnl", kGone}},
         {kSaveAbc, u"「x.fnl」の読み込みを取り止めました。"},
         u"abc",
         u"E中ミ "},
        // No temporary name can hit a song.
        {"a song named like the old temporary name survives",
         [](Rig& r) {
             r.s.Put("log/tmptmpxtmptmp.ini", SongText(u"tmptmpxtmptmp", u"B中シ "));
             r.s.Put("log/x.fnl", Cp932(u"[曲情報]\r\nName=q\r\nMusic=A中ラ \r\n"));
         },
         {},
         [](Rig& r) { r.box.ImportOutside(u"x.fnl"); },
         {{"log/x.fnl", kGone}, {"log/q.ini", Cp932(u"[曲情報]\r\nName=q\r\nMusic=A中ラ \r\n")}},
         {u"ダウンロードした「q」を読み込みました。"},
         u"q",
         u"A中ラ "},
        {"an import never takes a song file's name as its source",
         {},
         {},
         [](Rig& r) { EXPECT_EQ(r.box.ImportOutside(u"abc.ini"), u""); },
         {},
         {u"「abc.ini」を読み込めませんでした。"},
         u"abc",
         u"C中ド "},
        // A hand-over while playing waits for the stop.
        {"hand-over while playing comes in after the stop",
         [&](Rig& r) { r.s.Put("log/x.fnl", fnlAbc); },
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.playing = true;
             r.box.ImportOutside(u"x.fnl");
             EXPECT_TRUE(fs::exists(r.s.root / "log/x.fnl"));
             EXPECT_EQ(r.host.name, u"abc");
             r.host.playing = false;
             r.box.PlaybackStopped();
         },
         {{"log/x.fnl", kGone}, {"log/abc.ini", fnlAbc}},
         {kOverAbc},
         u"abc",
         u"A中ラ "},
    });
}

TEST(SongFlows, ReceivedSongs) {
    RunFlows({
        {"a clash renamed by the user is stored under the new name",
         {},
         {},
         [](Rig& r) {
             r.host.mnames = {{2, u"abc2"}};
             std::u16string n = u"ABC";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             EXPECT_EQ(n, u"abc2");
             r.host.text = u"G中ソ ";
             r.box.AddMusicBoxItem(n, u"b\nc", u"k", u"演歌", u"cable", u"2026/12/12 11:00", u"120", u"66",
                                   1);
         },
         {{"log/abc2.ini",
           Cp932(u"[曲情報]\r\nIcon=1\r\nKashu=k\r\nFrom=cable\r\nDate=2026/12/12 11:00\r\n"
                 u"Jan=演歌\r\nBody=b c\r\nTenpo=120\r\nNeiro=66\r\nName=abc2\r\nMusic=G中ソ \r\n")},
          {"Text/abc2", "<dir>"}},
         {},
         u"abc2",
         u"G中ソ "},
        {"a clash the user discards writes nothing",
         {},
         {},
         [](Rig& r) {
             r.host.mnames = {{0, u""}};
             std::u16string n = u"xyz";
             EXPECT_FALSE(r.box.ChkMusicName(n));
         },
         {},
         {},
         u"abc",
         u"C中ド "},
        {"a clash the user overwrites replaces that song only",
         {},
         {},
         [](Rig& r) {
             r.host.mnames = {{1, u""}};
             std::u16string n = u"xyz";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             r.host.text = u"G中ソ ";
             r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1);
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"}));
         },
         {{"log/xyz.ini", SongText(u"xyz", u"G中ソ ", u"", u"cable", u"2026/12/12 11:00", u"", u"", u"7")},
          {"Text/xyz", "<dir>"}},
         {},
         u"xyz",
         u"G中ソ "},
    });
}

// The song open in the editor, 「Song」, is replaced by a part of a read
// that a later part then makes the read take back. Where the take-back
// writes the song back, the editor is as before. Where it cannot (a "log"
// that can no longer be written), the song's file holds the read's part,
// whatever of the song it shares (its melody, every value but the timbre,
// its name in another letter case): the editor keeps the song's own values,
// a Cancel of the song dialog puts those back, and the song counts as
// changed until a save writes them, or until the changes are discarded.
TEST(SongFlows, ASongItsFileNoLongerHoldsKeepsItsOwnValuesAsAChange) {
    const std::u16string music = u"B低ソ ";
    const SongHeader own{u"歌手K", u"自作", u"2026/01/02 03:04", u"ジャンルJ", u"本文B", u"97", u"10"};
    const SongHeader part{u"", u"Type-AD", u"2026/12/12 11:00", u"", u"", u"150", u"10"};
    SongHeader ownButTimbre = own;
    ownButTimbre.Neiro = u"66";
    const struct {
        const char* what;
        bool writtenBack;  // else "log" is read-only when the read is taken back
        std::u16string name, music;
        SongHeader header;
        std::u16string listed;  // the song's name in the list and the editor after
    } cases[] = {
        {"written back", true, u"Song", u"C中ド ", part, u"Song"},
        {"not written back, another melody", false, u"Song", u"C中ド ", part, u"Song"},
        {"not written back, the song's melody", false, u"Song", music, part, u"Song"},
        {"not written back, the song's melody and values but its timbre", false, u"Song", music, ownButTimbre,
         u"Song"},
        {"not written back, the song's melody in another letter case", false, u"SONG", music, part, u"SONG"},
    };
    for (const auto& c : cases) {
        for (const bool save : {true, false}) {
            if (c.writtenBack && !save) continue;
            SCOPED_TRACE(std::string(c.what) + (save ? ", then saved" : ", then discarded"));
            Rig r;
            const SongStore store(r.s.root);
            ASSERT_TRUE(store.SaveSong(u"Song", u"1", own, music, {}, DefaultFamilyTextMaker()).songWritten);
            r.box.LvwSet();
            ASSERT_EQ(r.host.name, u"Song");
            MusicBox::OpenSong before = r.box.Opened();
            ReceivedTakeBack undo(r.box.Store());
            undo.Before(c.name);
            r.host.text = c.music;
            ASSERT_TRUE(r.box.AddMusicBoxItem(c.name, c.header.Body, c.header.Kashu, c.header.Jan,
                                              c.header.From, c.header.Date, c.header.Tenpo, c.header.Neiro,
                                              1));
            undo.Stored();
            {
                std::optional<test::NoFileOverride> asUser;
                if (!c.writtenBack) {
                    fs::permissions(r.s.root / "log", fs::perms::owner_read | fs::perms::owner_exec);
                    asUser.emplace();
                }
                EXPECT_EQ(undo.TakeBack({}, DefaultFamilyTextMaker()).size(), c.writtenBack ? 0u : 1u);
            }
            fs::permissions(r.s.root / "log", fs::perms::owner_all);
            before.file = undo.NowAt(before.file);
            r.box.PutBack(before);

            EXPECT_EQ(r.host.name, c.listed);
            EXPECT_EQ(r.host.text, music);
            EXPECT_EQ(r.box.Changed(), !c.writtenBack);
            EXPECT_EQ(r.host.fields.Kashu, u"歌手K");
            EXPECT_EQ(r.host.fields.Jan, u"ジャンルJ");
            EXPECT_EQ(r.host.fields.Body, u"本文B");
            EXPECT_EQ(r.host.fields.Program, 10);
            const std::optional<SongRow> values = r.box.SongValues();
            ASSERT_TRUE(values);
            SongRow ownRow;
            ownRow.Header = own;
            for (int col : {kColKashu, kColJan, kColBody, kColTenpo, kColNeiro})
                EXPECT_EQ(ToUtf8(values->Column(col)), ToUtf8(ownRow.Column(col))) << col;
            if (c.writtenBack) continue;

            const fs::path file = store.SongPath(c.listed);
            if (save) {
                r.prompt.asked.clear();
                EXPECT_TRUE(r.box.SaveM());
                EXPECT_TRUE(r.prompt.asked.empty());
                EXPECT_FALSE(r.box.Changed());
                for (const auto& [key, value] :
                     {std::pair{u"Kashu", u"歌手K"}, std::pair{u"Jan", u"ジャンルJ"},
                      std::pair{u"Body", u"本文B"}, std::pair{u"Neiro", u"10"},
                      std::pair{u"Music", u"B低ソ"}})
                    EXPECT_EQ(ToUtf8(IniFile::ReadValue(file, kSongSection, key)), ToUtf8(value))
                        << ToUtf8(key);
                // The row shows what was saved, and so does a Cancel.
                const int row = r.box.FindRow(c.listed);
                ASSERT_GE(row, 0);
                EXPECT_EQ(r.host.rows[static_cast<size_t>(row)].Header.Kashu, u"歌手K");
                ASSERT_TRUE(r.box.SongValues());
                EXPECT_EQ(r.box.SongValues()->Header.Body, u"本文B");
            } else {
                // The song as stored: the read's part.
                r.box.Revert();
                EXPECT_FALSE(r.box.Changed());
                EXPECT_EQ(r.host.text, c.music);
                EXPECT_EQ(r.host.fields.Kashu, c.header.Kashu);
                EXPECT_EQ(r.host.fields.Body, c.header.Body);
                ASSERT_TRUE(r.box.SongValues());
                EXPECT_EQ(r.box.SongValues()->Header.Tenpo, c.header.Tenpo);
                EXPECT_EQ(ToUtf8(IniFile::ReadValue(file, kSongSection, u"Kashu")), ToUtf8(c.header.Kashu));
            }
        }
    }
}

namespace {

// A song file of more than 1 MB: its melody alone passes the limit.
std::string BigSong(std::u16string_view name) {
    const std::string note = Cp932(u"C中ド ");
    std::string music;
    while (music.size() <= kMaxStoreFileBytes) music += note;
    return Cp932(u"[曲情報]\r\nIcon=1\r\nName=" + std::u16string(name) + u"\r\nMusic=") + music + "\r\n";
}

const std::u16string kBigNotRead = u"「big」を開けませんでした：ファイルが大きすぎます（1 MB まで）";

}  // namespace

// A song that could not be read never becomes current as an empty song, and
// no save replaces a file that was not read.
TEST(SongFlows, ASongThatCannotBeReadNeverBecomesCurrent) {
    const auto big = [](Rig& r) { r.s.Put("log/big.ini", BigSong(u"big")); };
    RunFlows({
        {"a song file over 1 MB is not opened",
         big,
         {},
         [](Rig& r) {
             Select(r, u"big");
             r.box.Click();
         },
         {},
         {kBigNotRead},
         u"abc",
         u"C中ド "},
        {"edits stay in the editor and nothing is asked but the message",
         big,
         {},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             Select(r, u"big");
             r.box.Click();
         },
         {},
         {kBigNotRead},
         u"abc",
         u"E中ミ "},
        {"a save afterwards writes the song that stayed current",
         big,
         {},
         [](Rig& r) {
             Select(r, u"big");
             r.box.Click();
             EXPECT_TRUE(r.box.SaveM());
         },
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")}},
         {kBigNotRead},
         u"abc",
         u"C中ド "},
        {"Down onto it goes back",
         big,
         {},
         [](Rig& r) {
             r.box.Step(1);
             EXPECT_EQ(r.host.rows[static_cast<size_t>(r.host.current)].Name, u"abc");
         },
         {},
         {kBigNotRead},
         u"abc",
         u"C中ド "},
        {"a new song of its name does not replace it",
         big,
         {PromptAnswer::Yes},
         [](Rig& r) {
             r.host.dialogs = {{true, u"big", u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {},
         {u"「big」が既に存在します。上書きしてよろしいですか？", u"「big」を保存できませんでした。"},
         u"abc",
         u"C中ド "},
        {"a received song of its name does not replace it",
         big,
         {},
         [](Rig& r) {
             r.host.mnames = {{1, u""}};
             std::u16string n = u"big";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             r.host.text = u"G中ソ ";
             EXPECT_FALSE(
                 r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1));
             EXPECT_NE(r.box.LastFailure().find(u"大きすぎます"), std::u16string::npos)
                 << ToUtf8(r.box.LastFailure());
         },
         {},
         {u"「big」を保存できませんでした。"},
         u"abc",
         u"C中ド "},
    });
    // The first row cannot be read: the fill says so and no song is current,
    // so nothing can be saved over it.
    Rig r;
    r.s.Put("log/big.ini", BigSong(u"big"));
    r.s.Put("log/xyz.ini", SongText(u"xyz", u"D中レ "));
    const Snapshot before = r.s.Take();
    r.box.LvwSet();
    EXPECT_EQ(r.Asked(), std::vector<std::u16string>{kBigNotRead});
    EXPECT_EQ(r.host.name, u"");
    EXPECT_EQ(r.host.text, u"");
    EXPECT_FALSE(r.box.SaveM());
    EXPECT_TRUE(r.s.Take() == before) << Describe(before, r.s.Take());
}

// Every name the safe-name rule gives can be saved: the song file, its
// temporary file and the Text folder fit the 255-byte file-name limit.
TEST(SongFlows, EveryNameTheRuleGivesCanBeSaved) {
    const std::u16string names[] = {
        std::u16string(80, u'曲'),  // 240 bytes: with the temporary suffix, near the limit
        std::u16string(300, u'a'),
        std::u16string(100, u':'),  // each becomes a three-byte full-width colon
        [] {
            std::u16string s;
            for (int i = 0; i < 70; ++i) s += u"\U0001D11E";  // four bytes each
            return s;
        }(),
        [] {
            std::u16string s;
            for (int i = 0; i < 60; ++i) s += u"ab曲";
            return s;
        }(),
    };
    for (const std::u16string& raw : names) {
        SCOPED_TRACE(ToUtf8(raw).substr(0, 12));
        if (!Cp932Unfit(raw).empty()) {
            // A name a CP932 song file cannot hold is a UTF-8 song's only:
            // received, it is asked for another; a new song is refused.
            Rig r;
            r.Standard();
            r.s.Put("log/u.ini", Utf8Song(u"u", u"C中ド "));
            r.box.LvwSet();
            std::u16string n = raw;
            EXPECT_FALSE(r.box.ChkMusicName(n));
            ASSERT_EQ(r.host.questions.size(), 1u);
            EXPECT_NE(r.host.questions[0].unfit, u"");
            r.host.dialogs = {{true, raw, u"", u"", u""}};
            r.box.ButtonClick(u"New");
            ASSERT_EQ(r.prompt.asked.size(), 1u);
            EXPECT_NE(r.prompt.asked[0].text.find(u"を保存できませんでした。"), std::u16string::npos);
            // A UTF-8 song retitled to it fits the file-name limit.
            Select(r, u"u");
            r.box.Click();
            r.host.dialogs = {{true, raw, u"", u"", u""}};
            r.box.ButtonClick(u"Open");
            EXPECT_EQ(r.prompt.asked.size(), 1u);
            n = ToSafeFileName(raw);
            EXPECT_LE(ToUtf8(n).size() + 4 + kTempSuffixMaxBytes, 255u);
            EXPECT_TRUE(fs::is_regular_file(r.s.root / "log" / (ToUtf8(n) + ".ini")));
            EXPECT_EQ(r.host.name, n);
            continue;
        }
        // Received.
        {
            Rig r;
            r.Standard();
            r.box.LvwSet();
            std::u16string n = raw;
            ASSERT_TRUE(r.box.ChkMusicName(n));
            EXPECT_LE(ToUtf8(n).size() + 4 + kTempSuffixMaxBytes, 255u);
            r.host.text = u"G中ソ ";
            EXPECT_TRUE(r.box.AddMusicBoxItem(n, u"", u"", u"", u"mail", u"2026/12/12", u"", u"", 3))
                << ToUtf8(r.box.LastFailure());
            EXPECT_TRUE(fs::is_regular_file(r.s.root / "log" / (ToUtf8(n) + ".ini")));
            EXPECT_TRUE(fs::is_directory(r.s.root / "Text" / ToUtf8(n)));
            EXPECT_EQ(r.host.name, n);
            EXPECT_EQ(r.box.FindRow(n), r.host.current);
        }
        // A new song, then saved.
        {
            Rig r;
            r.Standard();
            r.box.LvwSet();
            r.host.dialogs = {{true, raw, u"", u"", u""}};
            r.box.ButtonClick(u"New");
            r.host.text = u"E中ミ ";
            EXPECT_TRUE(r.box.SaveM());
            EXPECT_EQ(r.prompt.asked.size(), 0u) << ToUtf8(r.Asked().empty() ? u"" : r.Asked()[0]);
        }
        // From outside.
        {
            Rig r;
            r.Standard();
            r.box.LvwSet();
            if (!Cp932Unfit(raw).empty()) continue;  // a song file holds CP932 text
            r.s.Put("log/x.fnl", Cp932(u"[曲情報]\r\nMusic=A中ラ \r\nName=" + raw + u"\r\n"));
            const std::u16string got = r.box.ImportOutside(u"x.fnl");
            EXPECT_EQ(got, ToSafeFileName(raw));
            EXPECT_TRUE(fs::is_regular_file(r.s.root / "log" / (ToUtf8(got) + ".ini")));
        }
    }
}

// A save that fails leaves no folder behind and reports nothing stored.
TEST(SongFlows, AFailedSaveLeavesNothingBehind) {
    // A folder where the song file goes: nothing can be written there.
    const auto blocked = [](Rig& r) { fs::create_directories(r.s.root / "log/blocked.ini"); };
    RunFlows({
        {"a received song whose file cannot be written",
         blocked,
         {},
         [](Rig& r) {
             std::u16string n = u"blocked";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             r.host.text = u"G中ソ ";
             EXPECT_FALSE(
                 r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1));
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"}));
             EXPECT_FALSE(r.box.LastFailure().empty());
         },
         {},
         {u"「blocked」を保存できませんでした。"},
         u"abc",
         u"C中ド "},
        {"a new song whose file cannot be written",
         blocked,
         {},
         [](Rig& r) {
             r.host.dialogs = {{true, u"blocked", u"", u"", u""}};
             r.box.ButtonClick(u"New");
         },
         {},
         {u"「blocked」を保存できませんでした。"},
         u"abc",
         u"C中ド "},
        {"save as a name whose file cannot be written",
         blocked,
         {},
         [](Rig& r) {
             r.host.text = u"E中ミ ";
             r.host.dialogs = {{true, u"blocked", u"", u"", u""}};
             r.box.ButtonClick(u"Save");
             // No row for the song that was not stored; the melody stays,
             // unsaved, with the song it came from.
             EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"}));
             EXPECT_TRUE(r.box.Changed());
         },
         {},
         {u"「blocked」を保存できませんでした。"},
         u"abc",
         u"E中ミ "},
        {"a received song without a name is not stored",
         {},
         {},
         [](Rig& r) {
             r.host.text = u"G中ソ ";
             EXPECT_FALSE(r.box.AddMusicBoxItem(u"", u"", u"", u"", u"cable", u"", u"", u"", 1));
         },
         {},
         {},
         u"abc",
         u"C中ド "},
    });
}

namespace {

// How a write fails: "log" cannot be written, or the disk is full (files can
// be made, renamed and removed, but nothing goes into them: a file size limit
// of nothing stands in for it).
enum class WriteFault { ReadOnlyLog, DiskFull };

class FailingWrites {
public:
    FailingWrites(WriteFault fault, const fs::path& root) : fault_(fault), log_(root / "log") {
        if (fault_ == WriteFault::ReadOnlyLog) {
            fs::permissions(log_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        } else {
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            rlimit none = saved_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        }
    }
    ~FailingWrites() {
        if (fault_ == WriteFault::ReadOnlyLog) {
            fs::permissions(log_, fs::perms::owner_all, fs::perm_options::replace);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, oldSignal_);
        }
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    WriteFault fault_;
    fs::path log_;
    rlimit saved_{};
    void (*oldSignal_)(int) = SIG_DFL;
    test::NoFileOverride asUser_;
};

}  // namespace

// Replacing another song (saved under its name, a new song over it, a song
// received over it) writes the new song file first: when that write fails,
// the other song keeps its file, its spelling and its key texts, its row
// stays, and the editor keeps what it held.
TEST(SongFlows, AFailedWriteLeavesTheSongItWouldReplace) {
    const std::u16string kNotSaved = u"を保存できませんでした。";
    auto receive = [](std::u16string name) {
        return [name](Rig& r) {
            r.host.mnames = {{1, u""}};
            std::u16string n = name;
            ASSERT_TRUE(r.box.ChkMusicName(n));
            r.host.text = u"G中ソ ";
            EXPECT_FALSE(r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1));
        };
    };
    auto saveAs = [](std::u16string name) {
        return [name](Rig& r) {
            r.host.text = u"E中ミ ";
            r.host.dialogs = {{true, name, u"old", u"", u""}};
            r.box.ButtonClick(u"Save");
            EXPECT_TRUE(r.box.Changed()) << "the melody stays unsaved";
        };
    };
    auto add = [](std::u16string name) {
        return [name](Rig& r) {
            r.host.dialogs = {{true, name, u"", u"", u""}};
            r.box.ButtonClick(u"New");
        };
    };
    struct Case {
        const char* what;
        std::function<void(Rig&)> act;
        std::vector<std::u16string> asked;
        std::u16string text;  // the editor after
    };
    const std::vector<Case> cases = {
        {"save as another song's name",
         saveAs(u"xyz"),
         {OverwriteQuestion(u"xyz"), u"「xyz」" + kNotSaved},
         u"E中ミ "},
        {"save as another song's name in other letters",
         saveAs(u"XYZ"),
         {OverwriteQuestion(u"xyz"), u"「XYZ」" + kNotSaved},
         u"E中ミ "},
        {"a new song over another",
         add(u"xyz"),
         {OverwriteQuestion(u"xyz"), u"「xyz」" + kNotSaved},
         u"C中ド "},
        {"a new song over another in other letters",
         add(u"XYZ"),
         {OverwriteQuestion(u"xyz"), u"「XYZ」" + kNotSaved},
         u"C中ド "},
        {"a received song over another", receive(u"xyz"), {u"「xyz」" + kNotSaved}, u"C中ド "},
        {"a received song over another in other letters",
         receive(u"XYZ"),
         {u"「XYZ」" + kNotSaved},
         u"C中ド "},
    };
    for (WriteFault fault : {WriteFault::ReadOnlyLog, WriteFault::DiskFull}) {
        for (const Case& c : cases) {
            const std::string what =
                std::string(c.what) + (fault == WriteFault::ReadOnlyLog ? ", log read-only" : ", disk full");
            Rig r;
            r.Standard();
            r.s.Put("Text/xyz/Type-A.txt", "xyz keys\r\n");
            r.box.LvwSet();
            const Snapshot before = r.s.Take();
            r.prompt.answers = {PromptAnswer::Yes};
            {
                FailingWrites failing(fault, r.s.root);
                c.act(r);
            }
            const Snapshot after = r.s.Take();
            EXPECT_TRUE(after == before) << what << "\n" << Describe(before, after);
            std::vector<std::string> asked, wantAsked;
            for (auto& t : r.Asked()) asked.push_back(ToUtf8(t.substr(0, t.find(u'\n'))));
            for (auto& t : c.asked) wantAsked.push_back(ToUtf8(t));
            EXPECT_EQ(asked, wantAsked) << what;
            EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"abc", u"xyz"})) << what;
            EXPECT_EQ(ToUtf8(r.host.name), "abc") << what;
            EXPECT_EQ(ToUtf8(r.host.text), ToUtf8(c.text)) << what;
        }
    }
}

// A received song in another letter case replaces the song of that name:
// file and folder take the received spelling together.
TEST(SongFlows, OneSongKeepsOneSpelling) {
    const auto receiveABC = [](Rig& r) {
        r.host.mnames = {{1, u""}};
        std::u16string n = u"ABC";
        ASSERT_TRUE(r.box.ChkMusicName(n));
        EXPECT_EQ(n, u"ABC");
        r.host.text = u"G中ソ ";
        EXPECT_TRUE(r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1));
        EXPECT_EQ(r.RowNames(), (std::vector<std::u16string>{u"ABC", u"xyz"}));
    };
    const std::string abcReceived =
        SongText(u"ABC", u"G中ソ ", u"", u"cable", u"2026/12/12 11:00", u"", u"", u"7");
    RunFlows({
        {"received ABC over abc with its Text folder",
         {},
         {},
         receiveABC,
         {{"log/abc.ini", kGone},
          {"log/ABC.ini", abcReceived},
          {"Text/abc", kGone},
          {"Text/abc/Type-A.txt", kGone},
          {"Text/ABC", "<dir>"},
          {"Text/ABC/Type-A.txt", "keys\r\n"}},
         {},
         u"ABC",
         u"G中ソ "},
        {"received ABC over an abc that cannot be read changes nothing",
         [](Rig& r) { r.s.Put("log/abc.ini", BigSong(u"abc")); },
         {},
         [](Rig& r) {
             r.host.mnames = {{1, u""}};
             std::u16string n = u"ABC";
             ASSERT_TRUE(r.box.ChkMusicName(n));
             r.host.text = u"G中ソ ";
             EXPECT_FALSE(
                 r.box.AddMusicBoxItem(n, u"", u"", u"", u"cable", u"2026/12/12 11:00", u"", u"", 1));
         },
         {},
         {u"「ABC」を保存できませんでした。"},
         u"",
         u""},
        {"received ABC over abc without a Text folder",
         [](Rig& r) { fs::remove_all(r.s.root / "Text/abc"); },
         {},
         receiveABC,
         {{"log/abc.ini", kGone}, {"log/ABC.ini", abcReceived}, {"Text/ABC", "<dir>"}},
         {},
         u"ABC",
         u"G中ソ "},
        {"a save gives the folder the file's spelling",
         [](Rig& r) { fs::rename(r.s.root / "Text/abc", r.s.root / "Text/ABC"); },
         {},
         [](Rig& r) { EXPECT_TRUE(r.box.SaveM()); },
         {{"log/abc.ini", Saved(u"abc", u"C中ド ")},
          {"Text/ABC", kGone},
          {"Text/ABC/Type-A.txt", kGone},
          {"Text/abc", "<dir>"},
          {"Text/abc/Type-A.txt", "keys\r\n"}},
         {},
         u"abc",
         u"C中ド "},
    });
}

namespace {

// The received-mail parser's host over the music box, as the window's.
struct BoxRecvHost : RecvMailHost {
    BoxRecvHost(Rig& rig, int t) : r(rig), type(t) {}
    int SelectedMailType() override { return type; }
    bool EditorModified() override { return r.box.Changed(); }
    std::u16string CurrentSongName() override { return r.host.name; }
    UserPrompt& Prompt() override { return r.prompt; }
    bool SaveCurrent() override { return r.box.SaveM(); }
    void RevertEditor() override { r.box.Revert(); }
    bool ChkMusicName(std::u16string& name) override { return r.box.ChkMusicName(name); }
    bool AddSong(const RecvSong& s, std::u16string& why) override {
        r.host.text = s.noteText;
        const bool ok = r.box.AddMusicBoxItem(s.name, s.header.Body, s.header.Kashu, s.header.Jan,
                                              s.header.From, s.header.Date, u"120", u"5", s.icon);
        if (!ok) why = r.box.LastFailure();
        return ok;
    }
    Rig& r;
    int type;
};

std::u16string MldMail(std::u16string subject, const std::vector<std::u16string>& parts) {
    return test::AsRetrieved(BuildMailText(test::MailOf(2, std::move(subject), u"", parts, 120),
                                           u"me@example.com", u"you@example.com",
                                           LocalDateTime{2026, 12, 12, 9, 5, 30}));
}

}  // namespace

// A multi-part mail asks about unsaved edits as every other path does, also
// after songs of an earlier mail of the same run.
TEST(SongFlows, ReceivedMultiPartMailAsksBeforeReplacingEdits) {
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
        Rig r;
        r.Standard();
        r.box.LvwSet();
        BoxRecvHost host(r, 2);
        int partCount = 0;
        std::u16string first = MldMail(u"Duo", {u"C中ド ", u"D中レ "});
        ASSERT_EQ(ParseRecvMail(first, host, partCount).stored, 2);
        ASSERT_EQ(partCount, 2);
        ASSERT_EQ(r.host.name, u"Duo-Sub1");
        r.host.text = u"E中ミ ";  // edited while the run goes on
        const Snapshot before = r.s.Take();
        r.prompt.asked.clear();
        r.prompt.answers = {answer};
        std::u16string second = MldMail(u"Trio", {u"C中ミ ", u"C中ソ "});
        const RecvMailResult got = ParseRecvMail(second, host, partCount);
        EXPECT_EQ(got.stored, 2) << ToUtf8(got.message);
        EXPECT_EQ(r.Asked(), std::vector<std::u16string>{u"現在編集中の「Duo-Sub1」を保存しますか？"});
        const Snapshot after = r.s.Take();
        for (auto& [path, bytes] : before) {
            if (path == "log/Duo-Sub1.ini" && answer == PromptAnswer::Yes) {
                IniFile f(r.s.root / path);
                ASSERT_TRUE(f.Load());
                EXPECT_EQ(f.Get(kSongSection, u"Music"), u"E中ミ") << "the edits were saved";
                continue;
            }
            EXPECT_EQ(after.at(path), bytes) << path;
        }
        EXPECT_EQ(after.size(), before.size() + 4) << "Trio and Trio-Sub1 with their folders";
        EXPECT_EQ(r.host.name, u"Trio-Sub1");
    }
}

// The tempo a chord part plays is a number.
TEST(SongFlows, ChordPartsReadTheTempoAsANumber) {
    Rig r;
    r.Standard();
    r.s.Put("log/t1.ini", SongText(u"t1", u"C中ド ", u"", u"", u"", u"", u"37.5"));
    r.s.Put("log/t2.ini", SongText(u"t2", u"C中ド ", u"", u"", u"", u"", u"120 v1 @5"));
    r.s.Put("log/t3.ini", SongText(u"t3", u"C中ド ", u"", u"", u"", u"", u""));
    r.box.LvwSet();
    r.host.text = u"E中ミ ";  // unsaved edit of the current song abc
    for (int i = 0; i < r.host.RowCount(); ++i) r.host.selected[static_cast<size_t>(i)] = true;
    const auto parts = r.box.ChordParts({});
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].noteText, u"E中ミ ") << "the current song as edited";
    const double tempos[] = {120, 37.5, 120, 120, 120};
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].tempo, tempos[i]) << i;
    EXPECT_EQ(MakeChordPartLine(parts[2]).find("v1 @5"), std::string::npos);
}

// Adding, saving and deleting a song cost the same with 20 songs as with
// 400: the model knows the listed names and the store knows its folders, so
// neither reads the whole folder nor every row.
TEST(SongFlows, AddSaveDeleteDoNotGrowWithTheStore) {
    struct Cost {
        int folderReads;
        long rowReads;
    };
    auto run = [](int songs) {
        Rig r;
        r.Standard();
        for (int i = 0; i < songs; ++i) {
            const std::string n = "s" + std::to_string(10000 + i);
            r.s.Put("log/" + n + ".ini", SongText(FromUtf8(n), u"E中ミ "));
        }
        r.box.LvwSet();
        const int reads = r.box.Store().FolderReads();
        r.host.rowReads = 0;
        r.host.dialogs.push_back({true, u"New1", u"k", u"", u""});
        r.box.ButtonClick(u"New");
        r.host.text = u"C中ド D中レ ";
        EXPECT_TRUE(r.box.SaveM()) << songs;
        r.host.dialogs.push_back({true, u"New1", u"k", u"", u""});
        r.box.ButtonClick(u"Save");
        r.prompt.answers = {PromptAnswer::Yes};
        r.box.ButtonClick(u"Del");
        EXPECT_FALSE(fs::exists(r.s.root / "log/New1.ini")) << songs;
        // A second new song finds the folders known.
        r.host.dialogs.push_back({true, u"New2", u"k", u"", u""});
        r.box.ButtonClick(u"New");
        EXPECT_TRUE(r.box.SaveM()) << songs;
        EXPECT_TRUE(fs::exists(r.s.root / "log/New2.ini")) << songs;
        EXPECT_EQ(static_cast<int>(r.host.rows.size()), songs + 3) << songs;
        return Cost{r.box.Store().FolderReads() - reads, r.host.rowReads};
    };
    const Cost small = run(20), large = run(400);
    EXPECT_EQ(small.folderReads, 0) << "both folders are known from the listing";
    EXPECT_EQ(large.folderReads, small.folderReads);
    EXPECT_EQ(large.rowReads, small.rowReads);
}

// A song file put into the store by someone else after the list was filled
// is still found in its own spelling (the folder's time tells the index),
// and a new song of that name in other letters asks about it by that
// spelling.
TEST(SongFlows, StoreIndexSeesFilesAddedFromOutside) {
    Rig r;
    r.Standard();
    r.box.LvwSet();
    EXPECT_EQ(r.box.Store().SongPath(u"new2"), r.s.root / "log/new2.ini");
    const auto listed = fs::last_write_time(r.s.root / "log");
    r.s.Put("log/NEW2.ini", SongText(u"NEW2", u"G中ソ "));
    // Folder times are coarse: the outside change comes a second later.
    fs::last_write_time(r.s.root / "log", listed + std::chrono::seconds(1));
    r.host.dialogs.push_back({true, u"new2", u"", u"", u""});
    r.prompt.answers = {PromptAnswer::No};
    r.box.ButtonClick(u"New");
    EXPECT_EQ(r.Asked(), (std::vector<std::u16string>{OverwriteQuestion(u"NEW2")}));
    EXPECT_TRUE(fs::exists(r.s.root / "log/NEW2.ini"));
    EXPECT_FALSE(fs::exists(r.s.root / "log/new2.ini"));
}

TEST(SongFile, OneLineAndUnfitCharacters) {
    EXPECT_EQ(OneLine(u"a\r\nb\rc\nd\te\u2028f"), u"a b c d e f");
    EXPECT_EQ(Cp932Unfit(u"aç🎵ça♪"), u"ç🎵");
    EXPECT_EQ(Cp932Unfit(u"歌手 ｶﾅ ①"), u"");
    EXPECT_EQ(Cp932UnfitMessage(u"コメント", u"ç"), u"コメントに保存できない文字があります：ç");
    EXPECT_EQ(DecodeFileName(Cp932(u"曲")), u"曲");
    EXPECT_EQ(DecodeFileName("曲"), u"曲");
    struct Case {
        const char16_t* text;
        double want;
    } cases[] = {{u"120", 120}, {u" 37.5 ", 37.5}, {u"", 0},    {u"0", 0},
                 {u"-5", 0},    {u"1e3", 0},       {u"12a", 0}, {u".", 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseTempo(c.text).value_or(0), c.want) << ToUtf8(c.text);
}

// What a name becomes in the file that will hold it, as written and read
// back: a CP932 file takes each look-alike in its own form (¥ and ‾ in
// their full-width ones, never "\" or "~"), names what it cannot hold, and
// counts the length of the form it takes; a UTF-8 file holds the name as
// given. SetName writes only a name the file reads back as it is.
TEST(SongFile, ANameIsTakenInTheFormItsFileReadsBack) {
    IniFile utf8;
    utf8.LoadFromBytes(Bytes{0xEF, 0xBB, 0xBF, '[', 'x', ']', '\r', '\n'});
    ASSERT_EQ(utf8.Encoding(), TextEncoding::Utf8);
    const std::u16string cents(117, u'¢');  // 234 bytes, 351 as ￠
    const struct {
        const char* what;
        const IniFile* file;  // nullptr: a new file
        std::u16string given, name, turned, unfit;
        bool tooLong;
    } cases[] = {
        {"plain", nullptr, u"曲 ｱ", u"曲 ｱ", u"", u"", false},
        {"〜 and ～", nullptr, u"あ〜～", u"あ～～", u"〜", u"", false},
        {"¥ and ‾", nullptr, u"¥1‾", u"￥1￣", u"¥‾", u"", false},
        {"every other look-alike", nullptr, u"−—‖¢£¬", u"－―∥￠￡￢", u"−—‖¢£¬", u"", false},
        {"what CP932 lacks", nullptr, u"é〜♡", u"é～♡", u"〜", u"é♡", false},
        {"unsafe characters made safe", nullptr, u"a:b", u"a：b", u"", u"", false},
        {"longer in the file's form", nullptr, cents, std::u16string(117, u'￠'), u"¢", u"", true},
        {"a UTF-8 file", &utf8, u"é〜¥‾♡", u"é〜¥‾♡", u"", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile fresh;
        const IniFile& f = c.file ? *c.file : fresh;
        const SongNameAnswer a = SongNameIn(c.given, f);
        EXPECT_EQ(ToUtf8(a.name), ToUtf8(c.name));
        EXPECT_EQ(ToUtf8(a.turned), ToUtf8(c.turned));
        EXPECT_EQ(ToUtf8(a.unfit), ToUtf8(c.unfit));
        EXPECT_EQ(a.tooLong, c.tooLong);
        EXPECT_EQ(SongNameIn(a.name, f).name, a.name);  // taken once
        // Written and read back: the name taken comes back as it is, the
        // name given only when nothing was turned.
        for (const std::u16string& n : {c.given, a.name}) {
            IniFile w;
            w.LoadFromBytes(f.ToBytes());
            w.Set(kSongSection, u"Name", u"old");
            const bool set = SetName(w, n);
            EXPECT_EQ(set, SongNameIn(n, f).Holds());
            IniFile back;
            back.LoadFromBytes(w.ToBytes());
            EXPECT_EQ(ToUtf8(back.Get(kSongSection, u"Name")), ToUtf8(set ? n : u"old"));
        }
        EXPECT_EQ(ToUtf8(DecodeFileName(FileNameBytes(a.name + u".ini"))), ToUtf8(a.name + u".ini"));
    }
}

// The length refused is said as it is counted: bytes of the file name, with
// how many characters of each width; a name taken in its file's form is
// counted in that form, and the message says which characters took it.
TEST(SongFile, TheLengthRefusedIsSaidAsCounted) {
    EXPECT_TRUE(SongNameFits(std::u16string(78, u'ｱ')));
    EXPECT_FALSE(SongNameFits(std::u16string(79, u'ｱ')));
    const struct {
        std::u16string name, turned, said;
    } cases[] = {
        {std::u16string(100, u'ｱ'), u"",
         u"曲名が長すぎます（300バイト）。234バイトまでにして下さい。\n数え方：3バイトの文字（かな・漢字・全"
         u"角の文字・"
         u"半角カナ）100字。"},
        {std::u16string(79, u'Ａ'), u"",
         u"曲名が長すぎます（237バイト）。234バイトまでにして下さい。\n数え方：3バイトの文字（かな・漢字・全"
         u"角の文字・"
         u"半角カナ）79字。"},
        {u"ab" + std::u16string(116, u'é') + u"😀", u"",
         u"曲名が長すぎます（238バイト）。234バイトまでにして下さい。\n数え方：1バイトの文字（半角の英数字・"
         u"記号）2字、"
         u"2バイトの文字（é など）116字、4バイトの文字（絵文字など）1字。"},
        {std::u16string(77, u'曲') + u"￥1", u"¥",
         u"曲名が長すぎます（235バイト）。234バイトまでにして下さい。\n数え方：1バイトの文字（半角の英数字・"
         u"記号）1字、"
         u"3バイトの文字（かな・漢字・全角の文字・半角カナ）78字。\n「¥」は「￥」として保存されるため、その形"
         u"で数えています。"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(SongNameTooLongText(c.name, c.turned)), ToUtf8(c.said));
}

// The look-alikes a name is taken without are exactly what CP932 makes of
// them: a character it writes as the bytes of another it reads back (〜 as
// ～), and ¥ and ‾, which it would write as "\" and "~", in full width.
TEST(SongFile, TheLookAlikesAreWhatCp932MakesOfThem) {
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const char16_t ch = static_cast<char16_t>(c);
        char16_t want = ch;
        if (ch == u'¥') {
            want = u'￥';
        } else if (ch == u'‾') {
            want = u'￣';
        } else if (!IsKeptByte(ch) && Cp932CanEncode(std::u16string_view(&ch, 1))) {
            const Bytes b = Cp932Encode(std::u16string_view(&ch, 1));
            const std::u16string back = Cp932DecodeKeep(b.data(), b.size());
            if (back.size() == 1) want = back[0];
        }
        ASSERT_EQ(static_cast<int>(Cp932FormOf(ch)), static_cast<int>(want))
            << std::hex << static_cast<int>(c);
        ASSERT_EQ(HasLookAlike(std::u16string_view(&ch, 1)), want != ch) << std::hex << static_cast<int>(c);
    }
}

// The bytes a name is stored under read back as the name: UTF-8, except
// for a name holding bytes CP932 leaves undefined, whose CP932 bytes keep
// them (where they read back so). A UTF-8 file name is taken as an old
// store's CP932 name only where the file's Name says so.
TEST(SongFile, FileNameBytesAndCp932Names) {
    const struct {
        std::u16string name;
        std::string bytes;
    } names[] = {
        {u"abc", "abc"},
        {u"曲", "\xe6\x9b\xb2"},
        {u"ﾃｱ", "\xef\xbe\x83\xef\xbd\xb1"},
        {u"\uEF80z", "\x80z"},
        {u"\uEFA0\uEFFD\uEFFE\uEFFF", "\xa0\xfd\xfe\xff"},
        {u"曲\uEF82", "\x8b\xc8\x82"},  // a lead byte at the end
        {u"\uEF82z", "\x82z"},          // 82 7A is no character
        {u"\uEF82a",
         "\xee\xbe\x82"
         "a"},                                 // 82 61 would read as "Ｂ"
        {u"é\uEF80", "\xc3\xa9\xee\xbe\x80"},  // CP932 has no é
    };
    for (const auto& n : names) {
        EXPECT_EQ(FileNameBytes(n.name), n.bytes) << ToUtf8(n.name);
        EXPECT_EQ(DecodeFileName(n.bytes), n.name) << ToUtf8(n.name);
    }
    EXPECT_EQ(Cp932NameOf("\xc3\xb1", u"ﾃｱ"), u"ﾃｱ");
    EXPECT_EQ(Cp932NameOf("\xc3\xb1", u"ñ"), std::nullopt);
    EXPECT_EQ(Cp932NameOf("\xc3\xb1", u""), std::nullopt);
    EXPECT_EQ(Cp932NameOf("abc", u"abc"), std::nullopt);      // one reading
    EXPECT_EQ(Cp932NameOf("\x8b\xc8", u"曲"), std::nullopt);  // no UTF-8: read as CP932 anyway
}

// Every message that names a song, or a song file, shows a kept byte as
// the list does.
TEST(SongFile, KeptBytesAreNamedAsTheListShowsThem) {
    const std::u16string name = u"\uEF80a\uEFFF";
    EXPECT_EQ(ShownName(name), u"<80>a<FF>");
    EXPECT_EQ(ShownName(u"曲 <x>"), u"曲 <x>");
    EXPECT_EQ(ShownPath(std::string("/ふ/log/\x80") + "a\xff.ini"), u"/ふ/log/<80>a<FF>.ini");
    EXPECT_EQ(ShownPath("log/" + Cp932(u"曲") + ".ini"), u"log/曲.ini");
    const std::u16string texts[] = {
        SaveQuestion(name),
        OverwriteQuestion(name),
        NotOpenedText(name, ReadError::TooLarge),
        DownloadOverwriteQuestion(name),
        DownloadLoadedMessage(name),
        OldFoldersKeptMessage({name}),
        UnlistedSongFilesText({name + u".ini"}),
    };
    for (const std::u16string& t : texts) {
        EXPECT_NE(t.find(u"「<80>a<FF>"), std::u16string::npos) << ToUtf8(t);
        EXPECT_EQ(std::count_if(t.begin(), t.end(), IsKeptByte), 0) << ToUtf8(t);
    }
}

// Names one message shows side by side carry the code of each look-alike
// where they differ, and only there; other characters (a kept byte
// included) are shown as everywhere else.
TEST(SongFile, LookAlikesSideBySideCarryTheirCodes) {
    const struct {
        std::vector<std::u16string_view> names;
        std::vector<std::u16string> shown;
    } cases[] = {
        {{u"あ〜", u"あ～", u"あ～"}, {u"あ〜（U+301C）", u"あ～（U+FF5E）", u"あ～（U+FF5E）"}},
        {{u"a—b", u"a―b", u"A―B"}, {u"a—（U+2014）b", u"a―（U+2015）b", u"A―（U+2015）B"}},
        {{u"～x〜", u"～x～"}, {u"～x〜（U+301C）", u"～x～（U+FF5E）"}},
        {{u"\uEF80¥", u"\uEF80￥"}, {u"<80>¥（U+00A5）", u"<80>￥（U+FFE5）"}},
        {{u"あ〜", u"あ〜x"}, {u"あ〜", u"あ〜x"}},
        {{u"abc", u"ABC"}, {u"abc", u"ABC"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::u16string> got = ShownApart(c.names);
        ASSERT_EQ(got.size(), c.shown.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(ToUtf8(got[i]), ToUtf8(c.shown[i]));
    }
}
