// The song store on an exFAT stick (an image file mounted through FUSE,
// where every look at a name is a round trip to the driver) of 3,000 and
// 20,000 songs: what a name in another ASCII letter case costs beside the
// name as the folder lists it.
//  - first lookup: a store just made, as at a start, asked which song a
//    listed name denotes (this reads the index of "log"), beside a store
//    just made asked the same of another listed song in other letters
//    ("Blue Sky-100003" as "BLUE SKY-100003"). first_folded_x is the second
//    over the first: within 2, the folded name costs no more than the index
//    read.
//  - save and lookup: a listed song saved (one note longer each time, every
//    family chosen) and then asked for under its listed name, beside the
//    same save followed by the question in other letters. after_save_x is
//    the second over the first (within 2).
//  - beside those, for reference, the first lookup of a name the file
//    system folds beyond ASCII (ＡＢＣ for ａｂｃ): it asks about every
//    entry of the folder once, and is then known while the folder holds
//    (wide_first_ms, wide_again_ms after a save).
//  - twenty received songs stored, new ones or songs of the store received
//    again in other letters, on the stick and on the build tree's disk
//    (BM_ReceivedSongsOnExFat).
// Lookups go through the store's own question (ListedName), as the window's
// taken-name checks do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchStore.h"
#include "platform/Ustr.h"
#include "shell/Settings.h"
#include "songstore/SongStore.h"
#include "support/FatImage.h"

namespace fs = std::filesystem;
using namespace fonel;

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;

std::u16string Upper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// A store of songs song files (each with its Text folder) on an exFAT
// image, one per size for the whole run; ＡＢＣ is one of them.
struct Stick {
    explicit Stick(int songs)
        : dir{bench::FreshStoreRoot("exfat-" + std::to_string(songs))}, image(dir.path, 250) {
        if (image.root.empty()) return;
        root = image.root / "fonel";
        std::error_code ec;
        fs::create_directories(root / "log", ec);
        fs::create_directories(root / "Text", ec);
        bench::WriteSetUpIni(root);
        for (int i = 0; i < songs; ++i) {
            const std::string name = ToUtf8(bench::SongName(i));
            bench::WritePlain(root / "log" / (name + ".ini"), bench::SongFileBytes(i));
            fs::create_directories(root / "Text" / name, ec);
        }
        bench::WritePlain(root / "log" / "ＡＢＣ.ini", bench::SongFileBytes(songs));
    }
    // The image goes whole once unmounted (removing its files one by one
    // through FUSE takes longer than making them).
    struct Folder {
        fs::path path;
        ~Folder() { bench::RemoveStore(path); }
    } dir;
    test::ExFatImage image;
    fs::path root;
};

std::map<int, std::unique_ptr<Stick>> gSticks;
// Stores of as many songs on the build tree's disk.
std::map<int, fs::path> gPlainStores;
Stick& StickWith(int songs) {
    auto& s = gSticks[songs];
    if (!s) s = std::make_unique<Stick>(songs);
    return *s;
}

// The listed names of the songs the run uses, all with ASCII letters
// ("Blue Sky-…").
std::u16string Listed(int k) { return bench::SongName(6 * k + 3); }

// The header the run's songs are saved with.
SongHeader Header() {
    SongHeader h;
    h.Kashu = u"歌手";
    h.Tenpo = u"120";
    h.Neiro = u"7";
    return h;
}

void BM_FoldedLookupOnExFat(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    Stick& stick = StickWith(songs);
    if (stick.root.empty()) {
        state.SkipWithError(("no exFAT image: " + stick.image.why).c_str());
        return;
    }
    const Settings prefs;
    const FamilyTextMaker& maker = DefaultFamilyTextMaker();
    const SongHeader h = Header();
    std::vector<double> firstListed, firstFolded, save, listedAfter, folded, wideFirst, wideAgain;
    int k = 0;
    bool wrong = false;
    const auto check = [&](const std::u16string& got, const std::u16string& want) {
        if (got != want) wrong = true;
    };
    for (auto _ : state) {
        const std::u16string a = Listed(k), b = Listed(k + 1);
        k += 2;
        {
            SongStore fresh(stick.root);
            auto t0 = Clock::now();
            check(fresh.ListedName(a), a);
            firstListed.push_back(Ms(t0));
        }
        {
            SongStore fresh(stick.root);
            auto t0 = Clock::now();
            check(fresh.ListedName(Upper(b)), b);
            firstFolded.push_back(Ms(t0));
        }
        SongStore store(stick.root);
        std::u16string melody = bench::SongMelody(60);
        // The indexes of "log" and "Text" are read by a first save, untimed.
        store.SaveSong(a, u"1", h, melody, prefs.Families, maker);
        for (int round = 0; round < 2; ++round) {
            melody += u"C中ド ";
            auto t0 = Clock::now();
            if (!store.SaveSong(a, u"1", h, melody, prefs.Families, maker).ok()) wrong = true;
            const double saved = Ms(t0);
            t0 = Clock::now();
            check(store.ListedName(a), a);
            const double asked = Ms(t0);
            save.push_back(saved);
            listedAfter.push_back(asked);

            melody += u"C中レ ";
            t0 = Clock::now();
            if (!store.SaveSong(a, u"1", h, melody, prefs.Families, maker).ok()) wrong = true;
            check(store.ListedName(Upper(a)), a);
            folded.push_back(Ms(t0));
        }
        // A fold beyond ASCII: the folder is asked once, then known.
        auto t0 = Clock::now();
        check(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
        wideFirst.push_back(Ms(t0));
        melody += u"C中ミ ";
        store.SaveSong(a, u"1", h, melody, prefs.Families, maker);
        t0 = Clock::now();
        check(store.ListedName(u"ａｂｃ"), u"ＡＢＣ");
        wideAgain.push_back(Ms(t0));
        state.SetIterationTime((firstListed.back() + firstFolded.back()) / 1000);
    }
    if (wrong) state.SkipWithError("a lookup gave another song, or a save failed");
    const double plain = Median(save) + Median(listedAfter);
    state.counters["songs"] = songs;
    state.counters["first_listed_ms"] = Median(firstListed);
    state.counters["first_folded_ms"] = Median(firstFolded);
    state.counters["first_folded_x"] = Median(firstFolded) / Median(firstListed);
    state.counters["save_ms"] = Median(save);
    state.counters["save_listed_ms"] = plain;
    state.counters["save_folded_ms"] = Median(folded);
    state.counters["after_save_x"] = Median(folded) / plain;
    state.counters["wide_first_ms"] = Median(wideFirst);
    state.counters["wide_again_ms"] = Median(wideAgain);
}
BENCHMARK(BM_FoldedLookupOnExFat)
    ->Arg(3000)
    ->Arg(20000)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Twenty songs received into the store, each through the store's calls a
// receipt makes (mail or cable: is it there, which song it replaces, the
// save with every family chosen, its spelling, its melody read back), on
// the exFAT stick and, beside it, on the build tree's disk with as many
// songs. received_ms is the twenty together.
void BM_ReceivedSongsOnExFat(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const bool stick = state.range(1) != 0, again = state.range(2) != 0;
    fs::path root;
    if (stick) {
        Stick& s = StickWith(songs);
        if (s.root.empty()) {
            state.SkipWithError(("no exFAT image: " + s.image.why).c_str());
            return;
        }
        root = s.root;
    } else {
        fs::path& plain = gPlainStores[songs];
        if (plain.empty()) {
            plain = bench::FreshStoreRoot("received-" + std::to_string(songs));
            bench::FillStore(plain, songs);
        }
        root = plain;
    }
    const Settings prefs;
    const FamilyTextMaker& maker = DefaultFamilyTextMaker();
    SongHeader h = Header();
    h.From = u"mail";
    const std::u16string melody = bench::SongMelody(120);
    std::vector<double> all;
    int n = 0;
    bool wrong = false;
    for (auto _ : state) {
        const SongStore store(root);
        store.ScanRows();  // as the start lists the store
        std::vector<std::u16string> names;
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i) {
            // again: a song of the store received once more, in other letters.
            const std::u16string name =
                again ? Upper(Listed(200 + n++)) : u"Received-" + FromUtf8(std::to_string(n++));
            if (!again) names.push_back(name);
            ReadError unread = ReadError::None;
            store.LoadMusic(name, {}, &unread);
            store.ListedName(name);
            const SaveResult r = store.SaveSong(name, u"1", h, melody, prefs.Families, maker);
            wrong = wrong || !r.ok();
            const fs::path file = store.Respell(name) ? store.SongPath(name) : r.file;
            store.LoadMusic(name, file);
        }
        all.push_back(Ms(t0));
        state.SetIterationTime(all.back() / 1000);
        state.PauseTiming();
        for (const std::u16string& name : names) store.DeleteSong(name);
        state.ResumeTiming();
    }
    if (wrong) state.SkipWithError("a song was not stored");
    state.SetLabel(std::string(stick ? "exFAT image" : "build tree's disk") +
                   (again ? ", songs of the store in other letters" : ", new songs"));
    state.counters["songs"] = songs;
    state.counters["received_ms"] = Median(all);
}
BENCHMARK(BM_ReceivedSongsOnExFat)
    ->Args({3000, 1, 0})
    ->Args({3000, 0, 0})
    ->Args({3000, 1, 1})
    ->Args({3000, 0, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    gSticks.clear();
    for (const auto& [songs, root] : gPlainStores) bench::RemoveStore(root);
    benchmark::Shutdown();
    return 0;
}
