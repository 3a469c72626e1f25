// The song store in the shown main window, on a store of 0, 2,000, 8,000 and
// 20,000 songs on the build tree's disk (a memory file system would hide
// what syncing costs):
//  - adding a song, saving it, saving it again after one more note, and
//    deleting it, each step timed alone, with the key texts of every family
//    chosen (the settings' default);
//  - beside the saves, the song file alone (the store saving the same song
//    with no family chosen), so the rest of a save can be told apart from
//    the synced write the song file needs;
//  - beside the add and the delete, the store's own add and delete of
//    another song, so the window's part (the list, opening the song) can be
//    told apart from the file system's;
//  - the store alone as a session meets it after the start: listed as the
//    start lists it, then its first add (timed on its own: an add asks
//    whether its name is taken in "log" and "Text"), a second add and a
//    delete;
//  - the same add and delete with a list of that many songs over an empty
//    store: the window's part alone, beside the same window with an empty
//    list taking turns with it in the same run;
//  - filling the music box from the store (LvwSet), and the window's part
//    of it alone (the rows a listing gave put into the list and drawn).
//  - a received song stored (the store's calls a mail or cable receipt makes
//    for a new song, every family chosen) beside a plain writer of the same
//    files with the fewest calls the durability rules allow: the song file
//    to a new file, synced, renamed, its folder synced; the key texts each to
//    a new file renamed over its name.
// Add and delete are reported as ratios to the empty store of the same run
// (the sizes run in order, the empty store first): "_x" counters; the list's
// own add and delete as ratios to the empty list that takes turns with it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QTableView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "BenchFigures.h"
#include "BenchStore.h"
#include "BenchWindow.h"
#include "melody/NoteEntryPanel.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBox.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

// One store per size for the whole run, made when first asked for.
std::map<int, fs::path> gStores;
const fs::path& StoreWith(int songs) {
    auto it = gStores.find(songs);
    if (it != gStores.end()) return it->second;
    fs::path r = bench::FreshStoreRoot("songstore-" + std::to_string(songs));
    bench::FillStore(r, songs);
    return gStores[songs] = r;
}
void RemoveStores() {
    for (const auto& [songs, root] : gStores) bench::RemoveStore(root);
}

// How many rows the list shows at once (a row cut at the bottom counts).
double RowsInSight(frmFonel& w) {
    QTableView* list = w.Box().List();
    const int row =
        list->rowHeight(0) > 0 ? list->rowHeight(0) : list->verticalHeader()->defaultSectionSize();
    return row > 0 ? (list->viewport()->height() + row - 1) / row : 0;
}

// A figure, and beside it its ratio to the same figure of the empty store.
void Report(benchmark::State& state, int songs, const std::string& name, double ms) {
    static std::map<std::string, double> empty;
    if (songs == 0) empty[name] = ms;
    state.counters[name + "_ms"] = ms;
    const auto it = empty.find(name);
    state.counters[name + "_x"] = it != empty.end() && it->second > 0 ? ms / it->second : -1;
}

void BM_AddSaveDelete(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreWith(songs);
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(root.string()), prompt);
    frmFonel w(*ctx);
    bench::ShowWithSongs(w);
    if (w.Box().RowCount() != songs) state.SkipWithError("wrong row count");
    const QString melody = QString::fromStdU16String(bench::SongMelody(200));
    std::vector<double> add, save, resave, songFile, rest, del, storeAdd, storeDel, windowAdd, windowDel;
    int n = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("新曲%1").arg(n++);
        w.Box().NameLabel()->setText(name);
        auto t0 = Clock::now();
        w.Box().Songs().AddM();
        QApplication::processEvents();
        add.push_back(Ms(t0));

        w.Entry().Txt()->setPlainText(melody);
        t0 = Clock::now();
        w.Box().Songs().SaveM();
        QApplication::processEvents();
        save.push_back(Ms(t0));

        // One more note, saved again: what a user does over and over.
        w.Entry().Txt()->setPlainText(melody + QStringLiteral("C中ド "));
        t0 = Clock::now();
        w.Box().Songs().SaveM();
        QApplication::processEvents();
        resave.push_back(Ms(t0));

        // The same song saved by the store with no family chosen: the song
        // file alone, written as every save writes it (synced, renamed, its
        // folder synced).
        const std::u16string u = name.toStdU16String();
        const SongStore& store = w.Box().Songs().Store();
        const SongRow row = store.ReadRow(u);
        const std::array<bool, 39> none{};
        t0 = Clock::now();
        if (!store
                 .SaveSong(u, u"1", row.Header, (melody + QStringLiteral("C中ド ")).toStdU16String(), none,
                           {})
                 .ok())
            state.SkipWithError("the song file was not written");
        songFile.push_back(Ms(t0));
        rest.push_back(resave.back() - songFile.back());

        t0 = Clock::now();
        w.Box().Songs().DelM();
        QApplication::processEvents();
        del.push_back(Ms(t0));

        // The store alone adding and deleting a song of a store of this size.
        const std::u16string other = (QStringLiteral("別曲%1").arg(n)).toStdU16String();
        t0 = Clock::now();
        if (store.AddSong(other, row.Header, prompt) != StoreOutcome::Done)
            state.SkipWithError("the store did not add");
        storeAdd.push_back(Ms(t0));
        t0 = Clock::now();
        if (!store.DeleteSong(other)) state.SkipWithError("the store did not delete");
        storeDel.push_back(Ms(t0));
        windowAdd.push_back(add.back() - storeAdd.back());
        windowDel.push_back(del.back() - storeDel.back());
        state.SetIterationTime((add.back() + save.back() + resave.back() + del.back()) / 1000);
    }
    if (w.Box().RowCount() != songs || !prompt.asked.empty())
        state.SkipWithError("the flows did not add and delete quietly");
    w.SetAppEnding(true);
    state.counters["songs"] = songs;
    state.counters["save_new_ms"] = Median(save);
    state.counters["save_ms"] = Median(resave);
    state.counters["songfile_ms"] = Median(songFile);
    state.counters["save_rest_ms"] = Median(rest);
    Report(state, songs, "add", Median(add));
    Report(state, songs, "delete", Median(del));
    Report(state, songs, "store_add", Median(storeAdd));
    Report(state, songs, "store_delete", Median(storeDel));
    Report(state, songs, "window_add", Median(windowAdd));
    Report(state, songs, "window_delete", Median(windowDel));
}
BENCHMARK(BM_AddSaveDelete)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The store's own add and delete after the start's listing. The first add
// of a session is timed apart: an add that had to read the names of "Text"
// whole read 20,000 entries for 20,000 songs.
void BM_StoreAddAfterStart(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreWith(songs);
    ScriptedPrompt prompt;
    SongHeader h;
    h.Kashu = u"歌手";
    h.Tenpo = u"120";
    h.Neiro = u"7";
    std::vector<double> first, next, del;
    int reads = 0, n = 0;
    for (auto _ : state) {
        SongStore store(root);
        store.ScanRows();  // as the start lists the store
        const int listed = store.FolderReads();
        const std::u16string a = u"追加" + FromUtf8(std::to_string(n++)), b = a + u"-2";
        auto t0 = Clock::now();
        if (store.AddSong(a, h, prompt) != StoreOutcome::Done) state.SkipWithError("the store did not add");
        first.push_back(Ms(t0));
        t0 = Clock::now();
        if (store.AddSong(b, h, prompt) != StoreOutcome::Done) state.SkipWithError("the store did not add");
        next.push_back(Ms(t0));
        t0 = Clock::now();
        if (!store.DeleteSong(a)) state.SkipWithError("the store did not delete");
        del.push_back(Ms(t0));
        reads += store.FolderReads() - listed;
        store.DeleteSong(b);
        state.SetIterationTime((first.back() + next.back() + del.back()) / 1000);
    }
    if (!prompt.asked.empty()) state.SkipWithError("the store asked");
    state.counters["songs"] = songs;
    state.counters["folder_reads"] = reads;  // folders read whole by the adds and deletes
    Report(state, songs, "first_add", Median(first));
    Report(state, songs, "next_add", Median(next));
    Report(state, songs, "first_delete", Median(del));
}
BENCHMARK(BM_StoreAddAfterStart)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The music box filled from the store in the main window: rows, sort and the
// first song loaded.
void BM_LvwSet(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(StoreWith(songs).string()), prompt);
    frmFonel w(*ctx);
    w.Box().LoadDialogs();
    for (auto _ : state) {
        w.Box().NameLabel()->clear();
        w.Box().FillMusicBox();
        if (w.Box().RowCount() != songs) state.SkipWithError("wrong row count");
    }
    w.SetAppEnding(true);
    state.counters["songs"] = songs;
}
BENCHMARK(BM_LvwSet)->Arg(2000)->Arg(8000)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The plain writer: the bytes of a file to a new file beside it, renamed
// over it; synced when sync.
void PlainReplace(const fs::path& p, const Bytes& b, bool sync) {
    fs::path tmp = p;
    tmp += ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::perror("write");
    if (sync) ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), p.c_str());
}

void BM_ReceivedSongStored(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreWith(songs);
    std::array<bool, 39> all;
    all.fill(true);
    const std::u16string melody = bench::SongMelody(120);
    SongHeader h;
    h.Kashu = u"歌手";
    h.From = u"mail";
    h.Date = u"2026/12/12 10:05";
    h.Tenpo = u"120";
    h.Neiro = u"7";
    // What the plain writer writes: the files one save made.
    std::vector<std::pair<std::string, Bytes>> keyTexts;
    Bytes songBytes;
    {
        const fs::path probe = bench::FreshStoreRoot("received-probe");
        SongStore s(probe);
        s.SaveSong(u"x", u"1", h, melody, all, DefaultFamilyTextMaker());
        songBytes = *ReadFileBytes(probe / "log" / "x.ini");
        for (const auto& e : fs::directory_iterator(probe / "Text" / "x"))
            keyTexts.emplace_back(e.path().filename().string(), *ReadFileBytes(e.path()));
        bench::RemoveStore(probe);
    }
    const SongStore store(root);
    store.ScanRows();  // as at the start: the folders' names are known
    // The plain writer writes beside the store, on the same disk: in the
    // store it would change the folders behind the store's back.
    const fs::path plainRoot = bench::FreshStoreRoot("received-plain");
    fs::create_directories(plainRoot / "log");
    fs::create_directories(plainRoot / "Text");
    std::vector<double> fonelMs, plainMs;
    int n = 0;
    for (auto _ : state) {
        const std::u16string name = u"受信" + FromUtf8(std::to_string(n++));
        auto t0 = Clock::now();
        if (store.SongExists(name)) state.SkipWithError("the song is there already");
        ReadError unread = ReadError::None;
        store.LoadMusic(name, {}, &unread);
        store.Respell(name);
        const SaveResult r = store.SaveSong(name, u"1", h, melody, all, DefaultFamilyTextMaker());
        store.LoadMusic(name, r.file);
        fonelMs.push_back(Ms(t0));
        if (!r.ok()) state.SkipWithError("the song was not stored");

        const fs::path file = plainRoot / "log" / ("plain" + std::to_string(n) + ".ini");
        const fs::path folder = plainRoot / "Text" / ("plain" + std::to_string(n));
        t0 = Clock::now();
        PlainReplace(file, songBytes, true);
        const int dir = ::open((plainRoot / "log").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
        ::mkdir(folder.c_str(), 0777);
        for (const auto& [f, b] : keyTexts) PlainReplace(folder / f, b, false);
        plainMs.push_back(Ms(t0));
        state.SetIterationTime(fonelMs.back() / 1000);
    }
    for (int i = 0; i < n; ++i) store.DeleteSong(u"受信" + FromUtf8(std::to_string(i)));
    bench::RemoveStore(plainRoot);
    state.counters["songs"] = songs;
    state.counters["files"] = static_cast<double>(keyTexts.size() + 1);
    state.counters["fonel_ms"] = Median(fonelMs);
    state.counters["plain_ms"] = Median(plainMs);
    state.counters["ratio"] = Median(plainMs) > 0 ? Median(fonelMs) / Median(plainMs) : -1;
}
BENCHMARK(BM_ReceivedSongStored)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window's part of an add and a delete: the list holds as many songs
// as a store of that size (rows as a listing gives them), while the song
// added and deleted goes to an empty store, so the file system does the
// same work at every size and only the list differs. Beside it, in the same
// run and taking turns with it, the same window with an empty list: "_x"
// are the ratios to that window, so a machine busier at one moment than at
// another moves both alike.
class ListWindow {
public:
    explicit ListWindow(int songs)
        : songs_(songs), root_(bench::FreshStoreRoot("list-" + std::to_string(songs))) {
        bench::FillStore(root_, 0);
        ctx_ = fonel::test::MakeContext(QString::fromStdString(root_.string()), prompt_);
        w_ = std::make_unique<frmFonel>(*ctx_);
        bench::ShowWithSongs(*w_);
        std::vector<SongRow> rows(static_cast<std::size_t>(songs));
        for (int i = 0; i < songs; ++i) {
            SongRow& r = rows[static_cast<std::size_t>(i)];
            r.Name = bench::SongName(i);
            r.Header = {u"歌手", u"ふぉね", u"2026/12/12 10:05", u"J-POP", u"コメント", u"120", u"7"};
        }
        SortRows(rows, 0, false);
        w_->Box().Songs().LvwSet(SongStore(root_), std::move(rows));
        QApplication::processEvents();
    }
    ~ListWindow() {
        w_->SetAppEnding(true);
        w_.reset();
        bench::RemoveStore(root_);
    }
    // A song added, the window drawn; the song deleted, the window drawn.
    void AddDelete() {
        w_->Box().NameLabel()->setText(QStringLiteral("新曲%1").arg(n_++));
        auto t0 = Clock::now();
        w_->Box().Songs().AddM();
        QApplication::processEvents();
        add.push_back(Ms(t0));
        t0 = Clock::now();
        w_->Box().Songs().DelM();
        QApplication::processEvents();
        del.push_back(Ms(t0));
    }
    bool Quiet() const { return w_->Box().RowCount() == songs_ && prompt_.asked.empty(); }
    double RowsShown() { return RowsInSight(*w_); }
    std::vector<double> add, del;

private:
    int songs_, n_ = 0;
    fs::path root_;
    ScriptedPrompt prompt_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<frmFonel> w_;
};

void BM_ListAddDelete(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    ListWindow list(songs), empty(0);
    bool listFirst = true;
    for (auto _ : state) {
        if (listFirst) list.AddDelete();
        empty.AddDelete();
        if (!listFirst) list.AddDelete();
        listFirst = !listFirst;
        state.SetIterationTime((list.add.back() + list.del.back()) / 1000);
    }
    if (!list.Quiet() || !empty.Quiet()) state.SkipWithError("the flows did not add and delete quietly");
    state.counters["songs"] = songs;
    state.counters["rows_in_sight"] = list.RowsShown();
    state.counters["list_add_ms"] = Median(list.add);
    state.counters["list_delete_ms"] = Median(list.del);
    state.counters["empty_add_ms"] = Median(empty.add);
    state.counters["empty_delete_ms"] = Median(empty.del);
    state.counters["list_add_x"] = Median(list.add) / Median(empty.add);
    state.counters["list_delete_x"] = Median(list.del) / Median(empty.del);
}
BENCHMARK(BM_ListAddDelete)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window's part of filling the music box at start-up: rows the store
// has listed (on another thread while the window is built) go into the
// list, the first song is opened and the window is drawn.
void BM_ListFill(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreWith(songs);
    ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(root.string()), prompt);
    frmFonel w(*ctx);
    bench::ShowWithSongs(w);
    // Listed and sorted as the start-up's listing thread leaves them.
    std::vector<SongRow> listed = SongStore(root).ScanRows();
    SortRows(listed, 0, false);
    std::vector<double> ms;
    for (auto _ : state) {
        std::vector<SongRow> rows = listed;
        SongStore scanned(root);
        // An empty list, as at start-up.
        w.Box().Songs().LvwSet(SongStore(root), {});
        QApplication::processEvents();
        w.Box().NameLabel()->clear();
        const auto t0 = Clock::now();
        w.Box().Songs().LvwSet(std::move(scanned), std::move(rows));
        QApplication::processEvents();
        ms.push_back(Ms(t0));
        state.SetIterationTime(ms.back() / 1000);
        if (w.Box().RowCount() != songs) state.SkipWithError("wrong row count");
    }
    w.SetAppEnding(true);
    state.counters["songs"] = songs;
    state.counters["fill_ms"] = Median(ms);
    state.counters["us_per_song"] = songs > 0 ? Median(ms) * 1000 / songs : 0;
}
BENCHMARK(BM_ListFill)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveStores();
    return 0;
}
