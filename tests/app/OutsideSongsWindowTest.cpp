#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
#include "support/EventWait.h"
#include "support/FatImage.h"
#include "support/ScratchDir.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

class OutsideSongsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        fs::create_directories(Root() / "log");
        Put(Root() / "log" / "first.ini", u"[曲情報]\r\nName=first\r\nMusic=C中ド \r\n");
    }
    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }
    static void Put(const fs::path& p, std::u16string_view text) {
        fonel::Bytes b = fonel::Cp932Encode(text);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::unique_ptr<frmFonel> MakeWindow(const QString& commandLine) {
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        w->SetCommandLine(commandLine);
        w->Form_Load();
        return w;
    }
    QStringList Selected(frmFonel* w) {
        QStringList out;
        for (const auto& t : w->Box().SelectedTitles()) out << QString::fromStdU16String(t);
        return out;
    }
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

TEST_F(OutsideSongsWindow, CommandLineSongIsImportedAndSelected) {
    const fs::path fnl = Root() / "dl.FNL";
    Put(fnl, u"[曲情報]\r\nName=abc\r\nMusic=D中レ \r\n");
    auto w = MakeWindow(QString::fromStdString(fnl.string()));
    EXPECT_EQ(Selected(w.get()), QStringList{"abc"});
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("abc"));
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("D中レ "));
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back().text, u"ダウンロードした「abc」を読み込みました。");
}

TEST_F(OutsideSongsWindow, BadCommandLineIsReportedAndTheProgramStarts) {
    for (const QString& arg : {QString::fromStdString((Root() / "missing.fnl").string()),
                               QString::fromStdString((Root() / "log" / "first.ini").string() + "x")}) {
        prompt.asked.clear();
        auto w = MakeWindow(arg);
        EXPECT_EQ(w->Box().RowCount(), 1) << arg.toStdString();
        EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("first")) << arg.toStdString();
        ASSERT_FALSE(prompt.asked.empty()) << arg.toStdString();
        EXPECT_EQ(prompt.asked.front().buttons, fonel::PromptButtons::Ok);
    }
}

TEST_F(OutsideSongsWindow, HandedOverFileReplacesTheCurrentSongOnlyWhenAsked) {
    auto w = MakeWindow({});
    ASSERT_EQ(w->Box().NameLabel()->text(), QStringLiteral("first"));
    Put(Root() / "log" / "x.fnl", u"[曲情報]\r\nName=first\r\nMusic=E中ミ \r\n");
    prompt.answers = {fonel::PromptAnswer::No};
    w->Box().ImportHandedOver(QString::fromStdString((Root() / "log" / "x.fnl").string()));
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("C中ド "));
    EXPECT_FALSE(fs::exists(Root() / "log" / "tmptmpxtmptmp.ini")) << "no temporary song left";

    Put(Root() / "log" / "x.fnl", u"[曲情報]\r\nName=first\r\nMusic=E中ミ \r\n");
    prompt.answers = {fonel::PromptAnswer::Yes};
    w->Box().ImportHandedOver(QStringLiteral("/elsewhere/x.fnl"));  // only the name counts
    EXPECT_EQ(w->Entry().NoteText(), QStringLiteral("E中ミ "));
    EXPECT_EQ(Selected(w.get()), QStringList{"first"});
}

namespace {

// The program's message boxes are modal windows: this prompt shows one for
// each question and message it is given (whileUp runs while it is up, once),
// answers Yes to a save question and the default otherwise, and records
// each text with the song the editor held when it was asked and when it
// was answered.
class ModalPrompt : public fonel::UserPrompt {
public:
    struct Asked {
        std::u16string text;
        QString heldAsked, heldAnswered;
    };
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon) override {
        const QString held = songName ? songName() : QString();
        QDialog box;
        box.setModal(true);
        box.show();
        if (whileUp) std::exchange(whileUp, nullptr)();
        QCoreApplication::processEvents();
        box.hide();
        asked.push_back({std::u16string(text), held, songName ? songName() : QString()});
        if (buttons == fonel::PromptButtons::Ok) return fonel::PromptAnswer::Ok;
        return text.find(u"を保存しますか") != std::u16string_view::npos ? fonel::PromptAnswer::Yes
                                                                         : fonel::PromptAnswer::No;
    }
    std::function<QString()> songName;
    std::function<void()> whileUp;
    std::vector<Asked> asked;
};

class HandOverWhileModal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        Start();
    }
    // A start of the program on a store holding the song "short", changed
    // in the editor and not saved, and two song files handed over.
    void Start() {
        w.reset();
        prompt.asked.clear();
        fs::remove_all(Root() / "log");
        fs::create_directories(Root() / "log");
        Put(Root() / "log" / "short.ini", u"[曲情報]\r\nName=short\r\nMusic=C中ド \r\n");
        ctx = fonel::test::MakeContext(home.path(), prompt);
        w = std::make_unique<frmFonel>(*ctx);
        w->SetShowSplash(false);
        w->Form_Load();
        prompt.songName = [this] { return w->Box().NameLabel()->text(); };
        ASSERT_EQ(w->Box().NameLabel()->text(), QStringLiteral("short"));
        // Changed and not saved.
        w->Entry().Txt()->setPlainText(QStringLiteral("C中ド D中レ "));
        for (const char* n : {"dup_a", "dup_b"})
            Put(Root() / "log" / (std::string(n) + ".fnl"),
                u"[曲情報]\r\nName=" + fonel::FromUtf8(n) + u"\r\nMusic=E中ミ \r\n");
    }
    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }
    static void Put(const fs::path& p, std::u16string_view text) {
        fonel::Bytes b = fonel::Cp932Encode(text);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    QString Fnl(const char* name) const { return QString::fromStdString((Root() / "log" / name).string()); }
    // What the user was asked, in order; a save question with the song the
    // editor held when it was asked and answered.
    QStringList Said() const {
        QStringList out;
        for (const auto& a : prompt.asked) {
            QString t = QString::fromStdU16String(a.text);
            if (t.contains(QStringLiteral("を保存しますか")))
                t += " [" + a.heldAsked + "/" + a.heldAnswered + "]";
            out << t;
        }
        return out;
    }
    // Both songs came in, in the order they were handed over, each question
    // about the song the editor held, and the user's edit kept in its song.
    void ExpectBothTakenInOrder(const std::string& name) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->HandedOver().size() == 2 && !QApplication::activeModalWidget(); },
                            fonel::test::kEventWaitMs))
            << name;
        EXPECT_EQ(w->HandedOver(), QStringList({Fnl("dup_a.fnl"), Fnl("dup_b.fnl")})) << name;
        EXPECT_EQ(Said(), QStringList({QStringLiteral("「short」を保存しますか？ [short/short]"),
                                       QStringLiteral("ダウンロードした「dup_a」を読み込みました。"),
                                       QStringLiteral("ダウンロードした「dup_b」を読み込みました。")}))
            << name;
        EXPECT_EQ(fonel::IniFile::ReadValue(Root() / "log" / "short.ini", u"曲情報", u"Music"),
                  u"C中ド D中レ")
            << name;
        EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("dup_b")) << name;
        EXPECT_FALSE(fs::exists(Root() / "log" / "dup_a.fnl") || fs::exists(Root() / "log" / "dup_b.fnl"))
            << name;
    }

    QTemporaryDir home;
    ModalPrompt prompt;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmFonel> w;
};

}  // namespace

// Two song files handed over while one of the program's modal windows is
// open: nothing is asked over it; once it has closed the files come in one
// after the other in the order they came, the save question about the song
// the editor holds first.
TEST_F(HandOverWhileModal, HandOversWaitForTheModalWindowAndComeInOrder) {
    const char* buttons[] = {"Set", "Mail", "Comm", "Change", "Server"};
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        if (std::string(button) != "Set") Start();  // each window in a fresh start
        bool modal = false;
        QStringList saidMeanwhile, takenMeanwhile;
        QTimer::singleShot(0, w.get(), [&] {
            modal = QApplication::activeModalWidget() != nullptr;
            w->HandOver(Fnl("dup_a.fnl"));
            w->HandOver(Fnl("dup_a.fnl"));  // the chord as well: one file, taken once
            w->HandOver(Fnl("dup_b.fnl"));
            QCoreApplication::processEvents();
            saidMeanwhile = Said();
            takenMeanwhile = w->HandedOver();
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
        });
        w->TopButton(button)->trigger();
        ExpectBothTakenInOrder(button);
        EXPECT_TRUE(modal) << "the window is modal";
        EXPECT_EQ(saidMeanwhile, QStringList()) << "nothing is asked over the window";
        EXPECT_EQ(takenMeanwhile, QStringList()) << "nothing is taken while it is open";
    }
}

// A hand-over that comes while the question of another is up waits for that
// one to end: the question is answered about the song it names.
TEST_F(HandOverWhileModal, AHandOverDuringAnotherOnesQuestionComesAfterIt) {
    prompt.whileUp = [this] {
        w->HandOver(Fnl("dup_b.fnl"));
        QCoreApplication::processEvents();
    };
    w->HandOver(Fnl("dup_a.fnl"));
    ExpectBothTakenInOrder("during the save question");
}

// A song file handed over again after another one, while a modal window is
// open: the second copy names its copy in other letters, since the first
// still waits in log/ under its name. The song is taken once and the copy
// goes; a download of the same name with other bytes is another song and is
// taken too.
TEST_F(HandOverWhileModal, TheSameFileAgainAfterAnotherIsTakenOnce) {
    const fs::path downloads = Root() / "downloads";
    for (const bool same : {true, false}) {
        const std::string what = same ? "the same file" : "another file of that name";
        SCOPED_TRACE(what);
        Start();
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        if (same)
            fs::copy_file(Root() / "log" / "dup_a.fnl", downloads / "dup_a.fnl");
        else
            Put(downloads / "dup_a.fnl", u"[曲情報]\r\nName=dup_c\r\nMusic=G中ソ \r\n");
        QString again;
        QTimer::singleShot(0, w.get(), [&] {
            w->HandOver(Fnl("dup_a.fnl"));
            w->HandOver(Fnl("dup_b.fnl"));
            int error = 0;
            const fs::path copy =
                fonel::HandOverCopy(downloads / "dup_a.fnl", Root() / "log" / "dup_a.fnl", error);
            again = QString::fromStdString(copy.string());
            w->HandOver(again);
            QCoreApplication::processEvents();
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
        });
        w->TopButton("Set")->trigger();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->HandedOver().size() >= 2 && !QApplication::activeModalWidget(); },
                            fonel::test::kEventWaitMs));
        ASSERT_FALSE(again.isEmpty());
        EXPECT_NE(again, Fnl("dup_a.fnl")) << "the copy has a name of its own";
        QStringList taken = {Fnl("dup_a.fnl"), Fnl("dup_b.fnl")};
        QStringList said = {QStringLiteral("「short」を保存しますか？ [short/short]"),
                            QStringLiteral("ダウンロードした「dup_a」を読み込みました。"),
                            QStringLiteral("ダウンロードした「dup_b」を読み込みました。")};
        if (!same) {
            taken << again;
            said << QStringLiteral("ダウンロードした「dup_c」を読み込みました。");
        }
        EXPECT_EQ(w->HandedOver(), taken);
        EXPECT_EQ(Said(), said);
        EXPECT_FALSE(fs::exists(again.toStdString())) << "nothing is left in log/";
        EXPECT_EQ(fonel::IniFile::ReadValue(Root() / "log" / "dup_a.ini", u"曲情報", u"Music"), u"E中ミ");
    }
}

// On a store that ignores letter case (FAT through FUSE) a hand-over of
// "song.fnl" while "Song.fnl" waits names the one file that waits: it is
// taken once, and nothing removes it first.
TEST(HandOverOnFat, TheNameInOtherLettersIsTheFileThatWaits) {
    const fonel::test::ScratchDir scratch("fonel-handover-fat-");
    const fonel::test::FatImage fat(scratch.root);
    if (fat.root.empty()) GTEST_SKIP() << "no FAT file system through FUSE here: " << fat.why;
    const fs::path log = fat.root / "log";
    fs::create_directories(log);
    const fonel::Bytes song = fonel::Cp932Encode(u"[曲情報]\r\nName=dl\r\nMusic=E中ミ \r\n");
    std::ofstream(log / "Song.fnl", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    ModalPrompt prompt;
    auto ctx = fonel::test::MakeContext(QFile::decodeName(fat.root.c_str()), prompt);
    auto w = std::make_unique<frmFonel>(*ctx);
    w->SetShowSplash(false);
    w->Form_Load();
    const QString waiting = QFile::decodeName((log / "Song.fnl").c_str()),
                  again = QFile::decodeName((log / "song.fnl").c_str());
    QTimer::singleShot(0, w.get(), [&] {
        w->HandOver(waiting);
        w->HandOver(again);
        QCoreApplication::processEvents();
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    w->TopButton("Set")->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w->HandedOver().isEmpty() && !QApplication::activeModalWidget(); },
                        fonel::test::kEventWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->HandedOver(), QStringList{waiting});
    std::vector<std::u16string> said;
    for (const auto& a : prompt.asked) said.push_back(a.text);
    EXPECT_EQ(said, std::vector<std::u16string>{u"ダウンロードした「dl」を読み込みました。"});
    EXPECT_EQ(fonel::IniFile::ReadValue(log / "dl.ini", u"曲情報", u"Music"), u"E中ミ");
    EXPECT_EQ(w->Box().NameLabel()->text(), QStringLiteral("dl"));
    EXPECT_FALSE(fs::exists(log / "Song.fnl")) << "nothing is left in log/";
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w.reset();
}
