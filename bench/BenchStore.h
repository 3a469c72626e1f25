#pragma once
// Song stores for the benchmarks, on the disk the build tree is on (never a
// memory file system, which would hide what syncing a file costs): a store
// root under build/bench/stores with Fonel.ini set up and a given number of
// song files, written plainly and synced once, as a store that has been on
// disk a while.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/IniFile.h"
#include "platform/StorePaths.h"
#include "platform/Ustr.h"
#include "shell/SettingsStore.h"
#include "songstore/SongFile.h"

namespace bench {

namespace fs = std::filesystem;

// A fresh folder for one store under build/bench/stores.
inline fs::path FreshStoreRoot(const std::string& what) {
    const fs::path base = fs::path(FONEL_BENCH_DIR) / "stores";
    std::error_code ec;
    fs::create_directories(base, ec);
    fs::path root =
        base / (what + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);
    return root;
}

// The name of song i: Japanese words of a few lengths and a number.
inline std::u16string SongName(int i) {
    static const char16_t* words[] = {u"さくら",   u"夏の日",   u"星空ワルツ",
                                      u"Blue Sky", u"ふるさと", u"雨あがり"};
    return std::u16string(words[i % 6]) + u"-" + fonel::FromUtf8(std::to_string(100000 + i));
}

// A melody of about tokens tokens.
inline std::u16string SongMelody(int tokens) {
    const char16_t* pool[] = {u"C中ド ", u"D.高ミ ", u"E低ソ# ", u"H ",
                              u"C中レ ", u"D中フ ",  u"B高フ# ", u"C中シ "};
    std::u16string t;
    for (int i = 0; i < tokens; ++i) t += pool[i % 8];
    return t;
}

// The bytes of song file i as the program writes one.
inline fonel::Bytes SongFileBytes(int i) {
    fonel::IniFile f;
    f.Set(fonel::kSongSection, u"Icon", u"1");
    f.Set(fonel::kSongSection, u"Kashu", u"歌手" + fonel::FromUtf8(std::to_string(i % 97)));
    f.Set(fonel::kSongSection, u"From", u"ふぉね");
    f.Set(fonel::kSongSection, u"Date", u"2026/12/12 10:05");
    f.Set(fonel::kSongSection, u"Jan", i % 3 ? u"J-POP" : u"演歌");
    f.Set(fonel::kSongSection, u"Body", u"コメント");
    f.Set(fonel::kSongSection, u"Tenpo", u"120");
    f.Set(fonel::kSongSection, u"Neiro", u"7");
    f.Set(fonel::kSongSection, u"Name", SongName(i));
    f.Set(fonel::kSongSection, u"Music", SongMelody(40 + i % 80));
    return f.ToBytes();
}

inline void WritePlain(const fs::path& p, const fonel::Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Fonel.ini of a store that has been set up (no first-run wizard).
inline void WriteSetUpIni(const fs::path& root) {
    fonel::IniFile ini(fonel::IniPathIn(root));
    ini.Load();
    ini.Set(fonel::kSetSection, fonel::kSetupDoneKey, fonel::kSetupDoneValue);
    ini.Save();
}

// Makes the store's folders, Fonel.ini and songs song files, each with its
// Text folder holding the key text and macro of one family (as a user who
// chose one family has them), then syncs.
inline void FillStore(const fs::path& root, int songs) {
    std::error_code ec;
    fs::create_directories(root / "log", ec);
    fs::create_directories(root / "Text", ec);
    WriteSetUpIni(root);
    const std::string keys = "１　　　　２×３　　→　　　\r\n", macro = "1RR2XQ\r\n";
    for (int i = 0; i < songs; ++i) {
        const std::string name = fonel::ToUtf8(SongName(i));
        WritePlain(root / "log" / (name + ".ini"), SongFileBytes(i));
        fs::create_directories(root / "Text" / name, ec);
        WritePlain(root / "Text" / name / "Type-A.txt", fonel::Bytes(keys.begin(), keys.end()));
        WritePlain(root / "Text" / name / "MacType-A.txt", fonel::Bytes(macro.begin(), macro.end()));
    }
    ::sync();
}

// Removes a store; its writes are synced first, so the removal's own work
// does not spill into the next timed step.
inline void RemoveStore(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root, ec);
    ::sync();
}

}  // namespace bench
