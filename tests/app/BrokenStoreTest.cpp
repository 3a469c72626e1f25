// A Fonel.ini that cannot be read or written: the window starts with the
// defaults and says so (no first-run wizard over an existing store), and
// every save of settings or layout that fails is said with its cause. A store
// folder that cannot be written is said as such at the start.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "Controls.h"
#include "platform/IniFile.h"
#include "songstore/SongStore.h"
#include "songstore/SongFile.h"
#include "keyentry/MakeKeyText.h"
#include "NoFileOverride.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "cable/frmComm.h"
#include "formats/dlgImport.h"
#include "mail/dlgMail.h"
#include "mail/dlgServer.h"
#include "shell/AppMain.h"
#include "shell/SettingsStore.h"
#include "shell/StoreMessages.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/dlgM.h"
#include "melody/NoteEntryPanel.h"
#include "shell/wizName.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BrokenStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    fs::path Ini() const { return fs::path(QFile::encodeName(home.path()).toStdString()) / "Fonel.ini"; }

    std::unique_ptr<frmFonel> Load(bool wizard = false) {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        auto w = std::make_unique<frmFonel>(*ctx_);
        w->SetShowSplash(false);
        if (wizard) w->SetShowWizard(true);
        frmFonel* p = w.get();
        w->SetLoadStep("OpenMidi", [p, this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        return w;
    }
    std::vector<std::u16string> Said() const {
        std::vector<std::u16string> out;
        for (const auto& a : prompt.asked) out.push_back(a.text);
        return out;
    }

    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx_;
};

}  // namespace

TEST_F(BrokenStore, UnreadableSettingsStartWithDefaultsAndSaySo) {
    fonel::Settings defaults;
    for (int tab = 0; tab <= 4; ++tab) fonel::SetDefaults(defaults, tab);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        fonel::ReadError error;
        int sysError = 0;  // the system's reason, said with it
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fonel::ReadError::NotAFile},
        {"a FIFO (opening it would wait for a writer)", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
         fonel::ReadError::NotAFile},
        {"far too large",
         [](const fs::path& p) {
             std::ofstream f(p, std::ios::binary);
             f << "[\x90\xdd\x92\xe8]\r\n";  // [設定]
             f << std::string(fonel::kMaxStoreFileBytes, ';');
         },
         fonel::ReadError::TooLarge},
        {"no permission to read it",
         [](const fs::path& p) {
             std::ofstream(p) << "[x]\r\n";
             fs::permissions(p, fs::perms::owner_write, fs::perm_options::replace);
         },
         fonel::ReadError::Unreadable, EACCES},
        // No reading can be told to be the section's: its own, or another
        // typed in UTF-8.
        {"one section in CP932 and in UTF-8",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "[\x90\xdd\x92\xe8]\r\n\x8e\x67\x97\x70\x8e\xd2=x\r\n"
                                                << "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nSMTP=y,\r\n";
         },
         fonel::ReadError::SectionTwice},
        {"UTF-16",
         [](const fs::path& p) {
             std::ofstream f(p, std::ios::binary);
             f << "\xff\xfe";
             for (char16_t c : std::u16string(u"[設定]\r\n使用者=x\r\n"))
                 f << static_cast<char>(c & 0xFF) << static_cast<char>(c >> 8);
         },
         fonel::ReadError::Encoding},
        {"UTF-16 without a mark",
         [](const fs::path& p) {
             std::ofstream f(p, std::ios::binary);
             for (char16_t c : std::u16string(u"[設定]\r\n使用者=x\r\n初期設定=済\r\n"))
                 f << static_cast<char>(c & 0xFF) << static_cast<char>(c >> 8);
         },
         fonel::ReadError::Encoding},
    };
    for (const auto& c : cases) {
        prompt.asked.clear();
        std::error_code ec;
        fs::remove_all(Ini(), ec);
        c.make(Ini());
        const std::string before = fs::is_regular_file(Ini()) ? FileText(Ini()) : std::string();
        // The wizard would run first; it must not come up over this store.
        bool wizard = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* wiz = qobject_cast<wizName*>(top); wiz && wiz->isVisible()) {
                    wizard = true;
                    wiz->done(QDialog::Rejected);
                }
        });
        watch.start(10);
        std::unique_ptr<frmFonel> w;
        {
            fonel::test::NoFileOverride asUser;
            ASSERT_NO_THROW(w = Load(true)) << c.what;
        }
        watch.stop();
        EXPECT_FALSE(wizard) << c.what;
        const auto said = Said();
        ASSERT_FALSE(said.empty()) << c.what;
        EXPECT_EQ(said.front(), fonel::SettingsNotReadText(c.error, c.sysError,
                                                           QFile::decodeName(Ini().c_str()).toStdU16String()))
            << c.what;
        if (c.sysError == EACCES) {
            EXPECT_NE(said.front().find(u"読み込みの権限がありません（Permission denied）"),
                      std::u16string::npos);
        }
        if (c.error == fonel::ReadError::SectionTwice) {
            EXPECT_NE(said.front().find(fonel::kSectionTwiceAdvice), std::u16string::npos) << "what to do";
        }
        for (size_t k = 0; k < fonel::kSettingsKeys.size(); ++k)
            EXPECT_EQ(fonel::SettingsValue(w->Prefs(), static_cast<int>(k)),
                      fonel::SettingsValue(defaults, static_cast<int>(k)))
                << c.what << " key " << k;
        w->Box().SetMusicSaved(w->Entry().NoteText());
        {
            fonel::test::NoFileOverride asUser;
            w->close();
        }
        if (c.error == fonel::ReadError::TooLarge) {
            EXPECT_GT(fs::file_size(Ini()), fonel::kMaxStoreFileBytes) << "a file not read is not replaced";
        }
        if (!before.empty() && c.sysError == 0) {
            EXPECT_TRUE(FileText(Ini()) == before) << c.what << ": a file not read is not replaced";
        }
    }
}

TEST_F(BrokenStore, FailedSettingsAndLayoutSavesAreSaid) {
    fs::create_directory(Ini());  // nothing can be written over a folder
    const std::u16string notRead =
        fonel::SettingsNotSavedText(fonel::NotReplacedText(fonel::ReadError::NotAFile));
    auto w = Load();
    prompt.asked.clear();
    w->Prefs().Families[0] = true;
    w->SettingsDialog()->cmdEnd_Click(0);  // OK
    EXPECT_EQ(Said(), std::vector<std::u16string>{notRead}) << "the settings dialog's save";
    prompt.asked.clear();
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
    EXPECT_EQ(Said(), std::vector<std::u16string>{notRead}) << "the layout's save at the close";
}

// While Fonel.ini is refused, the song-server settings, the cable window, the
// mail account and the import family say that they could not save, as the
// settings do, and leave the file.
TEST_F(BrokenStore, EveryWriterOfARefusedFonelIniSaysSo) {
    const std::string file =
        "[\x90\xdd\x92\xe8]\r\n\x8e\x67\x97\x70\x8e\xd2=x\r\n"  // [設定] 使用者=x
        "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nSMTP=y,\r\n";            // [設定] in UTF-8
    std::ofstream(Ini(), std::ios::binary) << file;
    auto w = Load();
    const std::u16string notSaved =
        fonel::SettingsNotSavedText(fonel::NotReplacedText(fonel::ReadError::SectionTwice));
    prompt.asked.clear();
    w->tbTop_ButtonClick("Server");
    ASSERT_NE(w->ServerWindow(), nullptr);
    Ctl<QLineEdit>(w->ServerWindow(), "txtUpAddr")->setText("up@example.test");
    w->ServerWindow()->close();
    EXPECT_EQ(Said(), std::vector<std::u16string>{notSaved}) << "the server settings' save at the close";
    prompt.asked.clear();
    {
        frmComm comm(Ini(), ctx_->secrets, prompt);
        comm.SaveCommSetting();
    }
    EXPECT_EQ(Said(), std::vector<std::u16string>{notSaved}) << "the cable window's save";
    // The mail account and the import family are written at their close.
    prompt.asked.clear();
    w->tbTop_ButtonClick("Mail");
    ASSERT_NE(w->MailWindow(), nullptr);
    w->MailWindow()->close();
    EXPECT_EQ(Said(), std::vector<std::u16string>{notSaved}) << "the mail account's save at the close";
    prompt.asked.clear();
    ASSERT_NE(w->ImportWindow(), nullptr);
    QTimer::singleShot(20, w.get(), [&] { w->ImportWindow()->cmdEnd_Click(); });
    w->tbTop_ButtonClick("Change");
    EXPECT_EQ(Said(), std::vector<std::u16string>{notSaved}) << "the import family's save at the close";
    EXPECT_EQ(FileText(Ini()), file);
    w->Box().SetMusicSaved(w->Entry().NoteText());
    prompt.asked.clear();
    w->close();
}

// A save into a folder that cannot be written names that cause, not the disk.
TEST_F(BrokenStore, ASaveNamesItsRealCause) {
    auto w = Load();
    prompt.asked.clear();
    const fs::path root = Ini().parent_path();
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    {
        fonel::test::NoFileOverride asUser;
        w->Prefs().Families[0] = true;
        w->SettingsDialog()->cmdEnd_Click(0);  // OK
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(Said(),
              std::vector<std::u16string>{fonel::SettingsNotSavedText(fonel::SystemErrorText(EACCES))});
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
}

TEST_F(BrokenStore, FailedWizardSavesAreSaid) {
    fs::create_directory(Ini());
    wizName wiz(Ini(), &prompt);
    Ctl<QLineEdit>(&wiz, "txtName")->setText("ふぉね");
    wiz.cmd_Click(0);
    EXPECT_TRUE(Ctl<QWidget>(&wiz, "pic", 1)->isVisibleTo(&wiz)) << "the wizard goes on";
    Ctl<QListWidget>(&wiz, "lstT")->item(0)->setSelected(true);
    wiz.cmd_Click(0);
    const std::u16string notRead =
        fonel::SettingsNotSavedText(fonel::NotReplacedText(fonel::ReadError::NotAFile));
    EXPECT_EQ(Said(), (std::vector<std::u16string>{notRead, notRead}));
}

// A store folder that cannot be written is said as such, with the folder and
// the system's reason: never as another copy already running.
TEST_F(BrokenStore, AStoreThatCannotBeWrittenIsSaidAtTheStart) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;  // the store root
        int error;
    } cases[] = {
        {"a folder without write permission",
         [](const fs::path& d) {
             fs::create_directory(d / "ro");
             fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec,
                             fs::perm_options::replace);
             return d / "ro";
         },
         EACCES},
        {"a lock file kept from earlier in a folder now read-only",
         [](const fs::path& d) {
             fs::create_directory(d / "ro2");
             std::ofstream(d / "ro2" / "Fonel.lock") << "";
             fs::permissions(d / "ro2" / "Fonel.lock", fs::perms::owner_read | fs::perms::owner_write,
                             fs::perm_options::replace);
             fs::permissions(d / "ro2", fs::perms::owner_read | fs::perms::owner_exec,
                             fs::perm_options::replace);
             return d / "ro2";
         },
         EACCES},
        {"a file where the folder should be",
         [](const fs::path& d) {
             std::ofstream(d / "file") << "x";
             return d / "file";
         },
         ENOTDIR},
    };
    const QByteArray old = qgetenv("FONEL_HOME");
    for (const auto& c : cases) {
        prompt.asked.clear();
        const fs::path root = c.make(Ini().parent_path());
        qputenv("FONEL_HOME", QFile::encodeName(QString::fromStdString(root.string())));
        bool running = true;
        {
            fonel::test::NoFileOverride asUser;
            FonelStartup st;
            st.SetShowSplash(false);
            st.SetPrompt(&prompt);
            running = st.Main(QString());
            EXPECT_EQ(st.ExitCode(), 1) << c.what;
            EXPECT_EQ(st.Window(), nullptr) << c.what;
        }
        EXPECT_FALSE(running) << c.what;
        EXPECT_EQ(Said(), std::vector<std::u16string>{fonel::StoreNotWritableText(
                              QString::fromStdString(root.string()).toStdU16String(), c.error)})
            << c.what;
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    qputenv("FONEL_HOME", old);
}

// A start removes what a crash left half written: only the exact names the
// writers give their temporary files (and older versions gave them), and
// only files older than the start (a newer one may be a write still going
// on). A song is never removed, whatever it is called, nor a file of the
// user's whose name merely ends in ".tmp" and digits.
TEST_F(BrokenStore, StartRemovesTheTemporaryFilesOfACrash) {
    const fs::path root = Ini().parent_path();
    fs::create_directories(root / "log");
    fs::create_directories(root / "Text" / "曲");
    fs::create_directories(root / "Text" / "mix.fonel-tmp-2");
    const auto now = fs::file_time_type::clock::now();
    struct File {
        const char* path;
        bool left;
        fs::file_time_type written;
    } files[] = {
        {"Fonel.ini.fonel-tmp-42", false, now - std::chrono::hours(1)},
        {"Fonel.idx.fonel-tmp-idx", false, now - std::chrono::hours(1)},
        {"Fonel.lock.fonel-tmp-probe", false, now - std::chrono::hours(1)},
        {"log/曲.ini.fonel-tmp-7", false, now - std::chrono::hours(1)},
        {"log/曲.ini.tmp123", false, now - std::chrono::hours(1)},
        {"Fonel.ini.tmp5", false, now - std::chrono::hours(1)},
        {"log/dl.fnl.tmp6", false, now - std::chrono::hours(1)},
        {"Text/曲/Type-A.txt.tmp4", false, now - std::chrono::hours(1)},
        {"log/dl.fnl.fonel-tmp-handover", false, now - std::chrono::hours(1)},
        {"Text/曲/Type-A.txt.fonel-tmp-9", false, now - std::chrono::hours(1)},
        // Songs whose names hold the mark, and their key texts.
        {"log/曲.ini", true, now - std::chrono::hours(1)},
        {"log/mix.fonel-tmp-2.ini", true, now - std::chrono::hours(1)},
        {"log/a.ini.fonel-tmp-1.ini", true, now - std::chrono::hours(1)},
        {"log/b.fonel-tmp-99.INI", true, now - std::chrono::hours(1)},
        {"Text/mix.fonel-tmp-2/Type-A.txt", true, now - std::chrono::hours(1)},
        // Names no writer gives.
        {"Fonel.ini.fonel-tmp-x", true, now - std::chrono::hours(1)},
        {"log/notes.fonel-tmp-1234567", true, now - std::chrono::hours(1)},
        {"log/x.txt.fonel-tmp-handover", true, now - std::chrono::hours(1)},
        // The user's own files that end in ".tmp" and digits.
        {"memo.tmp1", true, now - std::chrono::hours(1)},
        {"backup.zip.tmp2024", true, now - std::chrono::hours(1)},
        {"log/notes.txt.tmp3", true, now - std::chrono::hours(1)},
        {"Text/曲/下書き.tmp3", true, now - std::chrono::hours(1)},
        {"Text/曲/notes.txt.tmp4", true, now - std::chrono::hours(1)},
        {"Text/曲/メモ.txt.tmp44", true, now - std::chrono::hours(1)},
        // The temporary file of a song file that is not there: maybe that
        // song's only copy, named, when it holds a melody; one that holds
        // none (a new song's header, a write cut short) goes.
        {"log/x.ini.tmp7", true, now - std::chrono::hours(1)},
        {"log/n60.ini.fonel-tmp-5", false, now - std::chrono::hours(1)},
        // Files at a mark's name that are no mark, or ask to change another
        // song: named.
        {"log/notes.fonel-keys", true, now - std::chrono::hours(1)},
        {"log/other.ini.fonel-delete", true, now - std::chrono::hours(1)},
        // A save's song file left between the two renames of a move to
        // other letters, which a song file of that name in other letters
        // keeps from its name: it stays with its mark, named.
        {"log/N07.ini.move", true, now - std::chrono::hours(1)},
        {"log/N07.ini.fonel-keys", true, now - std::chrono::hours(1)},
        {"log/n07.ini", true, now - std::chrono::hours(1)},
        // Written after the start began.
        {"log/曲.ini.fonel-tmp-8", true, now + std::chrono::hours(1)},
        {"Text/曲/Type-B.txt.fonel-tmp-3", true, now + std::chrono::hours(1)},
    };
    for (const File& f : files) {
        std::ofstream(root / f.path) << (std::string_view(f.path).ends_with(".ini") ? "[x]\r\n" : "x");
        fs::last_write_time(root / f.path, f.written);
    }
    std::ofstream(root / "log/other.ini.fonel-delete", std::ios::trunc) << "file 曲.ini\nfolder 曲\nend\n";
    std::ofstream(root / "log/N07.ini.fonel-keys", std::ios::trunc);  // a mark cut short
    std::ofstream(root / "log/x.ini.tmp7", std::ios::trunc) << "[曲情報]\r\nName=x\r\nMusic=C中ド \r\n";
    fs::last_write_time(root / "log/x.ini.tmp7", now - std::chrono::hours(1));
    // The program's start looks up the store root itself.
    const QByteArray old = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    FonelStartup st;
    st.SetShowSplash(false);
    st.SetPrompt(&prompt);
    const bool running = st.Main(QString());
    qputenv("FONEL_HOME", old);
    ASSERT_TRUE(running);
    EXPECT_TRUE(st.HoldsStore()) << "the running copy holds the store";
    st.WaitSwept();  // the song folders are swept behind the running window
    for (const File& f : files) EXPECT_EQ(fs::exists(root / f.path), f.left) << f.path;
    for (const char16_t* song : {u"曲", u"mix.fonel-tmp-2", u"a.ini.fonel-tmp-1", u"b.fonel-tmp-99"})
        EXPECT_GE(st.Window()->Box().Songs().FindRow(song), 0) << "listed: " << fonel::ToUtf8(song);
    // It holds no song's name: a name of its own, free, is told.
    const std::u16string left =
        fonel::SweepLeftText({u"x.ini.tmp7"}, {u"notes.fonel-keys", u"other.ini.fonel-delete"},
                             {{u"N07.ini.move", u"", u"N07(2).ini", true}});
    EXPECT_EQ(std::count_if(prompt.asked.begin(), prompt.asked.end(),
                            [&](const auto& a) { return a.text == left; }),
              1)
        << "what was left is named once";
    st.Window()->SetQuitOnUnload(false);
    st.Window()->close();
}

// A save cut short (killed while it made the key texts) leaves its mark
// beside the song file: the next start brings that song's key texts in line
// with its song file, for the families chosen, and clears what the save left.
// Other songs are not read for it.
TEST_F(BrokenStore, StartFinishesASaveThatWasCutShort) {
    const fs::path root = Ini().parent_path();
    {
        fonel::IniFile ini(Ini());
        ini.Set(fonel::kSetSection, u"携帯タイプ", u"Type-A,Type-E,");
        ASSERT_TRUE(ini.Save());
    }
    fs::create_directories(root / "log");
    const std::u16string melody = u"C中ド D中レ E中ミ ";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* song : {"cut", "whole"}) {
        fs::create_directories(root / "Text" / song);
        fonel::IniFile f(root / "log" / (std::string(song) + ".ini"));
        f.Set(fonel::kSongSection, u"Music", melody);
        ASSERT_TRUE(f.Save());
        std::ofstream(root / "Text" / song / "Type-A.txt") << "old";
    }
    std::ofstream(root / "Text" / "cut" / "Type-E.txt.fonel-tmp-12") << "half";
    fs::last_write_time(root / "Text" / "cut" / "Type-E.txt.fonel-tmp-12", old);
    std::ofstream(root / "log" / ("cut.ini" + std::string(fonel::kKeyTextsMark)));

    const QByteArray oldHome = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    FonelStartup st;
    st.SetShowSplash(false);
    st.SetPrompt(&prompt);
    const bool running = st.Main(QString());
    qputenv("FONEL_HOME", oldHome);
    ASSERT_TRUE(running);
    st.WaitSwept();
    auto text = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (int typeIndex : {2, 6}) {
        const fs::path p = root / "Text" / "cut" / fonel::ToUtf8(fonel::FamilyShortName(typeIndex) + u".txt");
        EXPECT_EQ(text(p), fonel::ToUtf8(fonel::MakeKeyText(typeIndex, melody).text) + "\r\n") << p;
    }
    EXPECT_FALSE(fs::exists(root / "Text" / "cut" / "Type-E.txt.fonel-tmp-12"));
    EXPECT_FALSE(fs::exists(root / "log" / ("cut.ini" + std::string(fonel::kKeyTextsMark))));
    EXPECT_EQ(text(root / "Text" / "whole" / "Type-A.txt"), "old") << "a song saved whole is not made again";
    EXPECT_FALSE(fs::exists(root / "Text" / "whole" / "Type-E.txt"));
    st.Window()->SetQuitOnUnload(false);
    st.Window()->close();
}

// A "log" that is no folder gave an empty music box and no word: the start
// says so, naming the folder and why.
TEST_F(BrokenStore, ASongFolderThatIsNoFolderIsSaidAtTheStart) {
    const fs::path root = Ini().parent_path();
    struct Case {
        const char* what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a file", [&] { std::ofstream(root / "log") << "x"; }, ENOTDIR},
        {"a link to nothing", [&] { fs::create_symlink(root / "gone", root / "log"); }, ENOENT},
    };
    const QByteArray oldHome = qgetenv("FONEL_HOME");
    qputenv("FONEL_HOME", QFile::encodeName(home.path()));
    for (const Case& c : cases) {
        prompt.asked.clear();
        std::error_code ec;
        fs::remove(root / "log", ec);
        c.make();
        FonelStartup st;
        st.SetShowSplash(false);
        st.SetPrompt(&prompt);
        ASSERT_TRUE(st.Main(QString())) << c.what;
        const std::u16string want = fonel::SongFolderUnusableText(
            QFile::decodeName((root / "log").c_str()).toStdU16String(), c.error);
        const auto said = Said();
        EXPECT_EQ(std::count(said.begin(), said.end(), want), 1) << c.what;
        st.Window()->SetQuitOnUnload(false);
        st.Window()->close();
    }
    qputenv("FONEL_HOME", oldHome);
}

// A song too large to open is refused when the music box opens it, and no
// song is current. A save then says that cause, with the file, beside the
// request for a name.
TEST_F(BrokenStore, ASaveWithNoSongOpenSaysWhy) {
    const fs::path root = Ini().parent_path();
    fs::create_directories(root / "log");
    {
        std::ofstream f(root / "log" / "big.ini", std::ios::binary);
        f << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nMusic=" << std::string(fonel::kMaxStoreFileBytes, ' ') << "C\r\n";
    }
    auto w = Load();
    const std::u16string notOpened = fonel::NotOpenedText(u"big", fonel::ReadError::TooLarge);
    ASSERT_EQ(Said(), std::vector<std::u16string>{notOpened});
    const std::u16string want = u"曲名は必ず入力して下さい。\n" + notOpened + u"\n" +
                                QFile::decodeName((root / "log" / "big.ini").c_str()).toStdU16String();

    prompt.asked.clear();
    EXPECT_FALSE(w->Box().Songs().SaveM());
    EXPECT_EQ(Said(), std::vector<std::u16string>{want}) << "the save key";

    // The toolbar's Save, its dialog confirmed without a name, then closed.
    prompt.asked.clear();
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (dlgM* d : w->findChildren<dlgM*>()) {
            if (!d->isVisible()) continue;
            answer.stop();
            Ctl<QLineEdit>(d, "txt", 0)->clear();
            Ctl<QPushButton>(d, "cmdEnd", 0)->click();
            Ctl<QPushButton>(d, "cmdEnd", 1)->click();
        }
    });
    answer.start();
    w->Box().tbM_ButtonClick(3);
    EXPECT_EQ(Said(), std::vector<std::u16string>{want}) << "the toolbar's Save";
    EXPECT_FALSE(fs::exists(root / "log" / ".ini"));
    w->close();
}
