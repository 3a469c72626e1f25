// The program as a new user starts it: no ~/.local/share yet, a store with a
// song folder of the old layout. The folder goes into the desktop trash, and
// nothing is written where the program was started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/EventWait.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const QString& dir) { return fs::path(QFile::encodeName(dir).toStdString()); }

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    return out;
}

}  // namespace

TEST(OldLayoutStart, MigratedFolderGoesToTheTrashNotTheCurrentFolder) {
    struct Case {
        const char* name;
        bool xdgDataHome;  // set to a folder whose parents do not exist yet
    } cases[] = {{"home trash under HOME", false}, {"home trash under XDG_DATA_HOME", true}};
    for (const Case& c : cases) {
        QTemporaryDir home, store, scratch, runtime, fresh;
        ASSERT_TRUE(home.isValid() && store.isValid() && scratch.isValid() && runtime.isValid() &&
                    fresh.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        const fs::path root = PathOf(store.path());
        // A store already set up (no first-run wizard) with one old song folder.
        std::ofstream(root / "Fonel.ini", std::ios::binary)
            << "[\x90\xdd\x92\xe8]\r\n\x8f\x89\x8a\xfa\x90\xdd\x92\xe8=\x8d\xcf\r\n";  // [設定] 初期設定=済
        fs::create_directories(root / "log" / "old1");
        std::ofstream(root / "log" / "old1" / "log.ini", std::ios::binary)
            << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=old1\r\n";  // [曲情報]
        std::ofstream(root / "log" / "old1" / "1.log", std::ios::binary) << "C\x92\x86\x83h \r\n";  // C中ド

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("FONEL_HOME", store.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const fs::path dataHome = PathOf(fresh.path()) / "not" / "yet" / "data";
        if (c.xdgDataHome)
            env.insert("XDG_DATA_HOME", QFile::decodeName(dataHome.c_str()));
        else
            env.remove("XDG_DATA_HOME");
        const fs::path trash =
            c.xdgDataHome ? dataHome / "Trash" : PathOf(home.path()) / ".local" / "share" / "Trash";

        QProcess fonel;
        fonel.setProcessEnvironment(env);
        fonel.setWorkingDirectory(scratch.path());
        fonel.start(FONEL_BIN, {});
        ASSERT_TRUE(fonel.waitForStarted(fonel::test::kEventWaitMs)) << c.name;
        // The migration runs before the window loads: the song file is
        // written, then the folder moves away in one step.
        const bool moved = QTest::qWaitFor(
            [&] {
                return (!fs::exists(root / "log" / "old1") && fs::exists(root / "log" / "old1.ini")) ||
                       fonel.state() == QProcess::NotRunning;
            },
            fonel::test::kEventWaitMs);
        fonel.kill();
        fonel.waitForFinished(fonel::test::kEventWaitMs);
        const std::string out = fonel.readAllStandardOutput().toStdString();
        ASSERT_TRUE(moved) << c.name << ": the folder never left the store\n" << out;
        EXPECT_TRUE(fs::exists(trash / "files" / "old1" / "1.log")) << c.name << "\n" << out;
        EXPECT_TRUE(fs::exists(trash / "files" / "old1" / "log.ini")) << c.name;
        EXPECT_EQ(Read(trash / "info" / "old1.trashinfo")
                      .rfind("[Trash Info]\nPath=" + (root / "log" / "old1").string() + "\nDeletionDate=", 0),
                  0u)
            << c.name << ": " << Read(trash / "info" / "old1.trashinfo");
        EXPECT_FALSE(fs::exists(root / "log" / "old1")) << c.name;
        EXPECT_TRUE(Entries(PathOf(scratch.path())).empty())
            << c.name << ": nothing in the folder it was started from";
        for (const fs::path& p : {PathOf(home.path()), root}) {
            EXPECT_FALSE(fs::exists(p / "files")) << c.name << " " << p;
            EXPECT_FALSE(fs::exists(p / "info")) << c.name << " " << p;
        }
        EXPECT_EQ(out.find("ごみ箱"), std::string::npos) << c.name << ": " << out;
    }
}
