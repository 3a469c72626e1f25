#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "melody/NoteEntryPanel.h"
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
