// The import dialog on the real main window, offscreen: every kind into the
// music box, the save question, the family setting, and no file left behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <deque>
#include <map>

#include "Controls.h"
#include "formats/MidiImport.h"
#include "formats/Mld.h"
#include "formats/Smd.h"
#include "formats/dlgImport.h"
#include "keyentry/MakeKeyText.h"
#include "keyread/KeyTextToOnpu.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongFile.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using fonel::PromptAnswer;

namespace {

std::string Bin(const fonel::Bytes& b) { return std::string(b.begin(), b.end()); }
std::string Cp932(std::u16string_view s) { return Bin(fonel::Cp932Encode(s)); }
std::string Utf8(std::u16string_view s) { return fonel::ToUtf8(s); }
QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const fs::path& root) {
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            s[rel] = "<dir>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            s[rel] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return s;
}

// Format 0, 480 a quarter, track name "AB", 100 bpm, 中ド and 中レ.
std::string TwoQuartersMidi() {
    const char bytes[] =
        "MThd\0\0\0\6\0\0\0\1\1\xE0"
        "MTrk\0\0\0\x23"
        "\0\xFF\3\2AB\0\xFF\x51\3\x09\x27\xC0"
        "\0\x90\x48\x64\x83\x60\x80\x48\x40\0\x90\x4A\x64\x83\x60\x80\x4A\x40\0\xFF\x2F\0";
    return std::string(bytes, sizeof bytes - 1);
}

class ImportDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(files.isValid());
    }

    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }
    fs::path Outside() const { return fs::path(QFile::encodeName(files.path()).toStdString()); }
    fs::path Put(const std::string& name, const std::string& bytes) const {
        const fs::path p = Outside() / fs::path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::u16string Music(const std::u16string& name) const {
        return fonel::MusicFromStored(
            fonel::IniFile::ReadValue(Root() / "log" / (Utf8(name) + ".ini"), fonel::kSongSection, u"Music"));
    }

    std::unique_ptr<frmFonel> MakeWindow() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        auto w = std::make_unique<frmFonel>(*ctx_);
        w->SetShowSplash(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Prefs().Families.fill(false);
        w->Prefs().Families[4] = true;  // Type-E
        w->Form_Load();
        AnswerSongDialogs(w.get());
        return w;
    }

    // Answers every showing of the song dialog from a queue: OK with the
    // name it proposes (or the given one), or Cancel; an empty queue cancels.
    // Records what each showing proposed.
    void AnswerSongDialogs(frmFonel* w) {
        auto* t = new QTimer(w);
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, w, [this, w] {
            dlgM* d = w->Box().PropertyDialog();
            if (!d || !d->isVisible()) return;
            proposed << Ctl<QLineEdit>(d, "txt", 0)->text();
            captions << d->windowTitle();
            singers << Ctl<QLineEdit>(d, "txt", 2)->text();
            tempos << Ctl<QComboBox>(d, "cmbTenpo")->currentText();
            const auto a = songAnswers.empty() ? std::pair<bool, QString>{false, {}} : songAnswers.front();
            if (!songAnswers.empty()) songAnswers.pop_front();
            if (!a.second.isEmpty()) Ctl<QLineEdit>(d, "txt", 0)->setText(a.second);
            Ctl<QPushButton>(d, "cmdEnd", a.first ? 0 : 1)->click();
        });
        t->start();
    }
    void AnswerSongDialog(frmFonel*, bool ok, const QString& name = {}) { songAnswers.push_back({ok, name}); }

    // The dialog as the user works it: a kind, a path, Import.
    void Import(frmFonel* w, int kind, const fs::path& file, int family = -1) {
        dlgImport* d = w->ImportWindow();
        ASSERT_NE(d, nullptr);
        Ctl<QRadioButton>(d, "opt", kind)->click();
        if (family >= 0) Ctl<QComboBox>(d, "cmb")->setCurrentIndex(family);
        Ctl<QLineEdit>(d, "txtFPath")->setText(QString::fromStdString(file.string()));
        Ctl<QPushButton>(d, "cmdLoad")->click();
    }

    static QStringList Rows(frmFonel* w) {
        QStringList l;
        for (int i = 0; i < w->Box().RowCount(); ++i) l << w->Box().RowText(i);
        return l;
    }

    QTemporaryDir home, files;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
    QStringList proposed, captions, singers, tempos;
    std::deque<std::pair<bool, QString>> songAnswers;
};

}  // namespace

// Each kind through the dialog into the music box: proposed name, the song
// dialog's caption, the melody in the editor and in the song file.
TEST_F(ImportDialog, EveryKindIntoTheMusicBox) {
    const std::u16string melody = u"C中ド C中レ ";
    const std::u16string typeE = fonel::MakeKeyText(6, melody).text;
    struct Case {
        const char* name;
        int kind;
        int family;
        std::string file, bytes;
        QString typed;  // name typed in the song dialog; empty: as proposed
        QString proposed, singer, stored;
        std::u16string music;
    };
    const std::vector<Case> cases = {
        {"key text of Type-E", fonel::kImportKeyText, 4, "Type-E.txt", Utf8(typeE) + "\r\n", "打ち込み", "",
         "", "打ち込み", fonel::KeyTextToOnpu(6, typeE).noteText},
        {"KED", fonel::kImportKed, -1, "ked曲.ked", "C4D4\r\n", "", "ked曲", "", "ked曲", melody},
        {"code text", fonel::kImportCml, -1, "c.cml",
         Cp932(u"x\r\ny\r\nコード曲／歌い手\r\n[\"<d\", \">d\"]\r\n"), "", "コード曲", "歌い手", "コード曲",
         melody},
        {"MLD", fonel::kImportMld, -1, "m.mld",
         Bin(fonel::EncodeMld({{melody, 0}}, u"えむえるでぃ", 100, true).bytes), "", "えむえるでぃ", "",
         "えむえるでぃ", melody},
        {"MIDI", fonel::kImportMidi, -1, "two.midi", TwoQuartersMidi(), "", "AB", "", "AB", melody},
        {"SMD", fonel::kImportSmd, -1, "s.smd", Bin(fonel::EncodeSmd({melody}, u"えすえむ", 140)), "",
         "えすえむ", "", "えすえむ", melody},
    };
    auto w = MakeWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proposed.clear();
        captions.clear();
        singers.clear();
        AnswerSongDialog(w.get(), true, c.typed);
        Import(w.get(), c.kind, Put(c.file, c.bytes), c.family);
        EXPECT_TRUE(prompt.asked.empty()) << (prompt.asked.empty() ? "" : Utf8(prompt.asked[0].text));
        prompt.asked.clear();
        ASSERT_EQ(proposed, QStringList{c.proposed});
        EXPECT_EQ(captions, QStringList{"インポート曲の指定"});
        EXPECT_EQ(singers, QStringList{c.singer});
        EXPECT_TRUE(Rows(w.get()).contains(c.stored));
        EXPECT_EQ(w->Box().NameLabel()->text(), c.stored);
        EXPECT_EQ(w->Entry().NoteText(), Q(c.music));
        EXPECT_EQ(Music(c.stored.toStdU16String()), c.music);
    }
    EXPECT_EQ(tempos.last(), "140");
}

// A file of several parts: one showing of the song dialog per part with the
// "-Sub" names; a cancelled part is skipped and the next still offered.
TEST_F(ImportDialog, PartsBecomeSongsWithSubNames) {
    auto w = MakeWindow();
    const auto mld = fonel::EncodeMld({{u"C中ド ", 0}, {u"C中レ ", 0}, {u"C中ミ ", 0}}, u"", 120, true).bytes;
    const fs::path f = Put("three.mld", Bin(mld));
    songAnswers = {{true, {}}, {false, {}}, {true, {}}};
    Import(w.get(), fonel::kImportMld, f);
    EXPECT_EQ(proposed, QStringList({"three", "three-Sub1", "three-Sub2"}));
    EXPECT_EQ(Rows(w.get()), QStringList({"three", "three-Sub2"}));
    EXPECT_EQ(Music(u"three-Sub2"), u"C中ミ ");
}

// A MIDI file around middle C comes in an octave up, and the status bar
// says so, over whatever the views wrote there during the import, until
// another import.
TEST_F(ImportDialog, MidiImportSaysHowFarItMoved) {
    auto w = MakeWindow();
    std::string midi = TwoQuartersMidi();
    for (std::size_t i = 0; i + 1 < midi.size(); ++i)
        if ((midi[i] == '\x90' || midi[i] == '\x80') && (midi[i + 1] == '\x48' || midi[i + 1] == '\x4A'))
            midi[i + 1] = static_cast<char>(midi[i + 1] - 12);  // C4 and D4
    songAnswers = {{true, {}}};
    Import(w.get(), fonel::kImportMidi, Put("low.mid", midi));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Music(u"AB"), u"C中ド C中レ ");
    EXPECT_EQ(w->StatusText(), "MIDIファイルの音を１オクターブ上げて読み込みました。");

    // The next import moves nothing: the line goes, and the bar shows again
    // what the view had put there (nothing, for the note text).
    const std::u16string typeE = fonel::MakeKeyText(6, u"C中ド ").text;
    songAnswers = {{true, QStringLiteral("鍵")}};
    Import(w.get(), fonel::kImportKeyText, Put("Type-E.txt", Utf8(typeE) + "\r\n"), 4);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(Music(u"鍵"), u"C中ド ");
    EXPECT_EQ(w->StatusText(), "");
}

// A file that gives no note: a message that names it and says why, no song
// dialog, nothing stored.
TEST_F(ImportDialog, FileWithoutNotesIsNamedInTheMessage) {
    auto w = MakeWindow();
    const auto before = Take(Root());
    const fs::path f = Put("midi.mld", TwoQuartersMidi());
    songAnswers = {{true, {}}};
    Import(w.get(), fonel::kImportMld, f);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, fonel::ImportNothingText(f, fonel::kImportNotMld));
    EXPECT_NE(prompt.asked[0].text.find(u"midi.mld"), std::u16string::npos);
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_TRUE(Rows(w.get()).isEmpty());
    EXPECT_EQ(Take(Root()), before);
}

// A MIDI file that cannot be imported says the same on every try: one
// message naming the file and why, never the bare read failure alone.
TEST_F(ImportDialog, EveryTryOfABadMidiFileNamesItAndWhy) {
    auto w = MakeWindow();
    std::string drums = TwoQuartersMidi();
    for (char& c : drums)
        if (c == '\x90' || c == '\x80') c = static_cast<char>(c | 9);  // channel 10
    struct Case {
        const char* name;
        std::string file, bytes;
        std::u16string_view why;
    };
    const std::vector<Case> cases = {
        {"cut short", "cut.mid", TwoQuartersMidi().substr(0, 30), fonel::kMidiBroken},
        {"drums only", "drums.mid", drums, fonel::kMidiNoNotes},
        {"no MIDI file", "text.mid", "hello\r\n", fonel::kMidiNotSmf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = Put(c.file, c.bytes);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(attempt);
            prompt.asked.clear();
            Import(w.get(), fonel::kImportMidi, f);
            ASSERT_EQ(prompt.asked.size(), 1u);
            const std::u16string& said = prompt.asked[0].text;
            EXPECT_NE(said.find(QString::fromStdString(c.file).toStdU16String()), std::u16string::npos)
                << Utf8(said);
            EXPECT_NE(said.find(c.why), std::u16string::npos) << Utf8(said);
            EXPECT_TRUE(proposed.isEmpty());
        }
    }
    EXPECT_TRUE(Rows(w.get()).isEmpty());
}

// Unsaved edits: the save question first; Cancel leaves the editor, the
// music box and the store as they were, and shows no song dialog.
TEST_F(ImportDialog, CancelAtTheSaveQuestionChangesNothing) {
    auto w = MakeWindow();
    AnswerSongDialog(w.get(), true, "元の曲");
    Import(w.get(), fonel::kImportKed, Put("a.ked", "E8\r\n"));
    ASSERT_EQ(Rows(w.get()), QStringList{"元の曲"});
    w->Entry().Txt()->setPlainText("C中ド D中レ ");  // edited
    const auto before = Take(Root());
    proposed.clear();
    prompt.answers = {PromptAnswer::Cancel};
    bool shown = false;
    auto* watch = new QTimer(w.get());
    QObject::connect(watch, &QTimer::timeout, w.get(),
                     [&] { shown |= w->Box().PropertyDialog()->isVisible(); });
    watch->start(2);
    Import(w.get(), fonel::kImportKed, Put("b.ked", "C4\r\n"));
    watch->stop();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"「元の曲」を保存しますか？");
    EXPECT_FALSE(shown);
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_EQ(w->Entry().NoteText(), "C中ド D中レ ");
    EXPECT_EQ(w->Box().NameLabel()->text(), "元の曲");
    EXPECT_EQ(Rows(w.get()), QStringList{"元の曲"});
    EXPECT_EQ(Take(Root()), before);
}

// A name already in the music box: the rename dialog asks; a new name
// stores the import beside the old song, which stays as it was.
TEST_F(ImportDialog, TakenNameAsksBeforeAnythingIsReplaced) {
    auto w = MakeWindow();
    AnswerSongDialog(w.get(), true);
    Import(w.get(), fonel::kImportKed, Put("song.ked", "E8\r\n"));
    ASSERT_EQ(Rows(w.get()), QStringList{"song"});
    const std::u16string first = Music(u"song");

    QString asked;
    auto* t = new QTimer(w.get());
    QObject::connect(t, &QTimer::timeout, w.get(), [&] {
        for (dlgMName* d : w->findChildren<dlgMName*>()) {
            if (!d->isVisible()) continue;
            t->stop();
            asked = Ctl<QLineEdit>(d, "txtName")->text();
            Ctl<QLineEdit>(d, "txtName")->setText("song2");
            Ctl<QPushButton>(d, "cmdEnd", 2)->click();
        }
    });
    t->start(5);
    AnswerSongDialog(w.get(), true);
    Import(w.get(), fonel::kImportKed, Put("song.ked", "C4\r\n"));
    EXPECT_EQ(asked, "song");
    EXPECT_EQ(Rows(w.get()), QStringList({"song", "song2"}));
    EXPECT_EQ(Music(u"song"), first);
    EXPECT_EQ(Music(u"song2"), u"C中ド ");
    EXPECT_EQ(w->Box().NameLabel()->text(), "song2");
}

// Through the toolbar: the button is enabled and opens the dialog; the import
// writes the song and nothing else, in the store or in the current folder.
TEST_F(ImportDialog, ToolbarOpensItAndNoFileIsLeftBehind) {
    QTemporaryDir cwd;
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    auto w = MakeWindow();
    QAction* change = w->TopButton("Change");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isEnabled());
    ASSERT_NE(w->ImportWindow(), nullptr);
    EXPECT_FALSE(w->ImportWindow()->isVisible());

    const fs::path f = Put("two.mid", TwoQuartersMidi());
    const auto storeBefore = Take(Root());
    const auto outsideBefore = Take(Outside());
    const auto cwdBefore = Take(fs::path(QFile::encodeName(cwd.path()).toStdString()));
    bool ran = false;
    QTimer::singleShot(20, w.get(), [&] {
        dlgImport* d = w->ImportWindow();
        ran = d->isVisible();
        EXPECT_EQ(d->windowTitle(), "インポート・・・機種変換／他ソフトデータのインポート");
        EXPECT_TRUE(Ctl<QRadioButton>(d, "opt", fonel::kImportMidi)->isChecked());
        Ctl<QLineEdit>(d, "txtFPath")->setText(QString::fromStdString(f.string()));
        AnswerSongDialog(w.get(), true);
        Ctl<QPushButton>(d, "cmdLoad")->click();
        Ctl<QPushButton>(d, "cmdEnd1")->click();
    });
    w->tbTop_ButtonClick("Change");
    EXPECT_TRUE(ran);
    EXPECT_FALSE(w->ImportWindow()->isVisible());
    EXPECT_EQ(Rows(w.get()), QStringList{"AB"});

    EXPECT_EQ(QDir::currentPath(), cwd.path());
    EXPECT_EQ(Take(fs::path(QFile::encodeName(cwd.path()).toStdString())), cwdBefore);
    EXPECT_EQ(Take(Outside()), outsideBefore);
    Snapshot after = Take(Root());
    for (const auto& [p, v] : storeBefore)
        if (p != "Fonel.ini") { EXPECT_EQ(after[p], v) << p; }
    std::vector<std::string> added;
    for (const auto& [p, v] : after)
        if (!storeBefore.count(p)) added.push_back(p);
    EXPECT_EQ(added, (std::vector<std::string>{"Text/AB", "Text/AB/MacType-E.txt", "Text/AB/MacType-E2.txt",
                                               "Text/AB/Type-E.txt", "log/AB.ini"}));
    QDir::setCurrent(started);
}

// The options and the file choice's filters; the family list follows the
// key-text option and is kept in "変換" / "携帯タイプ" when the dialog closes.
TEST_F(ImportDialog, OptionsFiltersAndTheFamilySetting) {
    {
        auto w = MakeWindow();
        dlgImport* d = w->ImportWindow();
        EXPECT_FALSE(Ctl<QRadioButton>(d, "opt", fonel::kImportOmd)->isEnabled());
        EXPECT_FALSE(Ctl<QComboBox>(d, "cmb")->isEnabled());
        EXPECT_EQ(Ctl<QComboBox>(d, "cmb")->count(), 39);
        EXPECT_EQ(d->FilterText(), "MIDIﾌｧｲﾙ(*.MID) (*.mid *.MID)");
        Ctl<QRadioButton>(d, "opt", fonel::kImportKeyText)->click();
        EXPECT_TRUE(Ctl<QComboBox>(d, "cmb")->isEnabled());
        EXPECT_EQ(d->FilterText(), "ﾃｷｽﾄﾌｧｲﾙ(*.TXT) (*.txt *.TXT);;全てのﾌｧｲﾙ(*.*) (*)");
        Ctl<QRadioButton>(d, "opt", fonel::kImportSmd)->click();
        EXPECT_FALSE(Ctl<QComboBox>(d, "cmb")->isEnabled());
        EXPECT_EQ(d->FilterText(), "J-PHONEのﾌｧｲﾙ(*.SMD) (*.smd *.SMD)");
        Ctl<QLineEdit>(d, "txtFPath")->setText(QString::fromStdString((Outside() / "x.smd").string()));
        EXPECT_EQ(d->LookDir(), QString::fromStdString(Outside().string()));

        Ctl<QComboBox>(d, "cmb")->setCurrentIndex(26);
        Ctl<QPushButton>(d, "cmdEnd1")->click();
        EXPECT_EQ(fonel::IniFile::ReadValue(w->IniPath(), u"変換", u"携帯タイプ"), u"26");
    }
    auto w = MakeWindow();
    EXPECT_EQ(Ctl<QComboBox>(w->ImportWindow(), "cmb")->currentIndex(), 26);

    // No file: the message, and the path box gets the focus back.
    prompt.asked.clear();
    Import(w.get(), fonel::kImportKed, Outside() / "none.ked");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, u"インポートするファイル名を正しく入力して下さい。");
}
