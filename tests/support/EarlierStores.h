#pragma once
// Stores as earlier versions of the program wrote them the ordinary way,
// byte for byte (each was built from its commit and let write its store):
// fixtures for reading what an earlier rule wrote.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

namespace fonel::test {

struct StoredFile {
    const char* path;  // under the store's root
    std::string_view bytes;
};

inline void WriteStoredFiles(const std::filesystem::path& root, std::initializer_list<StoredFile> files) {
    for (const StoredFile& f : files) {
        const std::filesystem::path p = root / f.path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    }
}

// The version before this one: UTF-8 songs handed over as .fnl files
// (éX, é～, v～, u〜: each file holds its name as spelled, with no key
// texts), and CP932 songs saved with Type-A chosen (w～, ￥abc).
inline void WriteHandedOverUtf8Songs(const std::filesystem::path& root) {
    WriteStoredFiles(
        root,
        {
            {"Text/w～/MacType-A.txt", "0RR0RR0RR0R\r\n"},
            {"Text/w～/Type-A.txt",
             "\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80"
             "\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF"
             "\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n"},
            {"Text/￥abc/MacType-A.txt", "6RR0RR0RR0RR0RR0RR0RR0R\r\n"},
            {"Text/￥abc/Type-A.txt",
             "\xEF\xBC\x96\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80"
             "\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF"
             "\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80"
             "\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC"
             "\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3"
             "\x80\x80\xE3\x80\x80\r\n"},
            {"log/u〜.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=u\xE3\x80\x9C\r\nMusic="
             "F\xE4\xB8\xAD\xE3\x83\x95\xE3\x82\xA1 \r\n"},
            {"log/v～.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=v\xEF\xBD\x9E\r\nMusic="
             "E\xE4\xB8\xAD\xE3\x83\x9F \r\n"},
            {"log/w～.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=w\x81`\r\nMusic=G\x92\x86\x83\x5C \r\n"},
            {"log/éX.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\xA9X\r\nMusic="
             "C\xE4\xB8\xAD\xE3\x83\x89 \r\n"},
            {"log/é～.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\xA9\xEF\xBD\x9E\r\nMusic="
             "D\xE4\xB8\xAD\xE3\x83\xAC \r\n"},
            {"log/￥abc.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x81\x8F"
             "abc\r\nMusic=A\x92\x86\x83\x89 \r\n"},
        });
}

// A version that stored a look-alike as typed, with both spellings stored:
// 「あ〜」 saved (log/あ〜.ini, whose Name reads あ～, and Text/あ〜), 「あ～」
// handed over as a CP932 .fnl (no key texts), 「¥ABC」 saved (its Name reads
// \ABC) and 「￥abc」 saved.
inline void WriteBothSpellingsStored(const std::filesystem::path& root) {
    WriteStoredFiles(
        root, {
                  {"Text/¥ABC/MacType-A.txt", "0RR0RR0RR0RR0RR0RR0RR0R\r\n"},
                  {"Text/¥ABC/Type-A.txt",
                   "\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3"
                   "\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
                   "\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80"
                   "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3"
                   "\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80"
                   "\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n"},
                  {"Text/あ〜/MacType-A.txt", "0RR0RR0RR0R\r\n"},
                  {"Text/あ〜/Type-A.txt",
                   "\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3"
                   "\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
                   "\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n"},
                  {"Text/￥abc/MacType-A.txt", "6RR0RR0RR0RR0RR0RR0RR0R\r\n"},
                  {"Text/￥abc/Type-A.txt",
                   "\xEF\xBC\x96\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3"
                   "\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
                   "\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80"
                   "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3"
                   "\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80"
                   "\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n"},
                  {"log/¥ABC.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x5C"
                   "ABC\r\nMusic=F\x92\x86\x83t\x83@ \r\n"},
                  {"log/あ〜.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x82\xA0\x81`\r\nMusic="
                   "G\x92\x86\x83\x5C \r\n"},
                  {"log/あ～.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x82\xA0\x81`\r\nMusic=D\x92\x86\x83\x8C \r\n"},
                  {"log/￥abc.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x81\x8F"
                   "abc\r\nMusic=A\x92\x86\x83\x89 \r\n"},
              });
}

// The key texts a save with Type-A chosen writes for the one-note melodies
// of the two fixtures below (C中ド, D中レ, E中ミ, F中フ), byte for byte.
inline constexpr std::string_view kTypeADo =
    "\xEF\xBC\x91\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80"
    "\x80\xE3\x80\x80\r\n";
inline constexpr std::string_view kMacTypeADo = "1RR0R\r\n";
inline constexpr std::string_view kTypeARe =
    "\xEF\xBC\x92\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n";
inline constexpr std::string_view kMacTypeARe = "2R\r\n";
inline constexpr std::string_view kTypeAMi =
    "\xEF\xBC\x93\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n";
inline constexpr std::string_view kMacTypeAMi = "3R\r\n";
inline constexpr std::string_view kTypeAFa =
    "\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80"
    "\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3"
    "\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90"
    "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
    "\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n";
inline constexpr std::string_view kMacTypeAFa = "0RR0RR0RR0RR0RR0RR0RR0R\r\n";

// The version before this one on an exFAT stick, which folds ａ and Ａ, δ
// and Δ, é and É alike where that version told them apart: songs a1, b1
// (CP932, Type-A chosen) and c1 (UTF-8, handed over) retitled 「ａｂｃ」
// beside 「ＡＢＣ」, 「δ曲」 beside 「Δ曲」 and 「é～」 beside 「É～」. Each
// retitle's second rename failed and left the song file at
// "<new name>.ini.move", with no mark; their key texts stayed.
inline void WriteRetitlesLeftAtMoveNames(const std::filesystem::path& root) {
    WriteStoredFiles(
        root, {
                  {"Text/a1/MacType-A.txt", kMacTypeADo},
                  {"Text/a1/Type-A.txt", kTypeADo},
                  {"Text/b1/MacType-A.txt", kMacTypeAMi},
                  {"Text/b1/Type-A.txt", kTypeAMi},
                  {"Text/Δ曲/MacType-A.txt", kMacTypeAFa},
                  {"Text/Δ曲/Type-A.txt", kTypeAFa},
                  {"Text/ＡＢＣ/MacType-A.txt", kMacTypeARe},
                  {"Text/ＡＢＣ/Type-A.txt", kTypeARe},
                  {"log/É～.ini",
                   "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\x89\xEF\xBD\x9E\r\nMusic="
                   "G\xE4\xB8\xAD\xE3\x82\xBD \r\n"},
                  {"log/é～.ini.move",
                   "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=c1\r\nMusic="
                   "A\xE4\xB8\xAD\xE3\x83\xA9 \r\n"},
                  {"log/Δ曲.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x83\xA2\x8B\xC8\r\nMusic="
                   "F\x92\x86\x83t \r\n"},
                  {"log/δ曲.ini.move",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=b1\r\nMusic=E\x92\x86\x83~ \r\n"},
                  {"log/ＡＢＣ.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x82`\x82"
                   "a\x82"
                   "b\r\nMusic=D\x92\x86\x83\x8C \r\n"},
                  {"log/ａｂｃ.ini.move",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
                   "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=a1\r\nMusic=C\x92\x86\x83h \r\n"},
              });
}

// The version of WriteBothSpellingsStored's 「あ〜」, let save it with a
// singer, genre and comment (歌手, 演歌, コメント), Type-A chosen:
// log/あ〜.ini, whose Name reads あ～, and Text/あ〜.
inline void WriteSungLookAlikeStored(const std::filesystem::path& root) {
    WriteStoredFiles(
        root,
        {
            {"Text/あ〜/MacType-A.txt", "0RR0RR0RR0R\r\n"},
            {"Text/あ〜/Type-A.txt",
             "\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3"
             "\x80\x80\xE3\x80\x80\xE3\x80\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80"
             "\x80\xEF\xBC\x90\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80\r\n"},
            {"log/あ〜.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=\x89\xCC\x8E\xE8\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\x89\x89\x89\xCC\r\nBody=\x83\x52\x83\x81\x83\x93\x83\x67\r\n"
             "Tenpo=120\r\nNeiro=0\r\nName=\x82\xA0\x81`\r\nMusic=G\x92\x86\x83\x5C \r\n"},
        });
}

// The version before this one on an ordinary file system, which keeps
// names that differ only in letters beyond ASCII apart: 「ＡＢＣ」 and
// 「ａｂｃ」, 「Δ曲」 and 「δ曲」 saved (CP932, Type-A chosen), 「É～」 and
// 「é～」 handed over (UTF-8): six songs.
inline void WriteWideLetterCasesStored(const std::filesystem::path& root) {
    WriteStoredFiles(
        root,
        {
            {"Text/Δ曲/MacType-A.txt", kMacTypeAMi},
            {"Text/Δ曲/Type-A.txt", kTypeAMi},
            {"Text/δ曲/MacType-A.txt", kMacTypeAFa},
            {"Text/δ曲/Type-A.txt", kTypeAFa},
            {"Text/ＡＢＣ/MacType-A.txt", kMacTypeADo},
            {"Text/ＡＢＣ/Type-A.txt", kTypeADo},
            {"Text/ａｂｃ/MacType-A.txt", kMacTypeARe},
            {"Text/ａｂｃ/Type-A.txt", kTypeARe},
            {"log/É～.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\x89\xEF\xBD\x9E\r\nMusic="
             "G\xE4\xB8\xAD\xE3\x82\xBD \r\n"},
            {"log/é～.ini",
             "\xEF\xBB\xBF[\xE6\x9B\xB2\xE6\x83\x85\xE5\xA0\xB1]\r\nName=\xC3\xA9\xEF\xBD\x9E\r\nMusic="
             "A\xE4\xB8\xAD\xE3\x83\xA9 \r\n"},
            {"log/Δ曲.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x83\xA2\x8B\xC8\r\nMusic=E\x92\x86\x83~"
             " \r\n"},
            {"log/δ曲.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x83\xC2\x8B\xC8\r\nMusic="
             "F\x92\x86\x83t \r\n"},
            {"log/ＡＢＣ.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x82`\x82"
             "a\x82"
             "b\r\nMusic=C\x92\x86\x83h \r\n"},
            {"log/ａｂｃ.ini",
             "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=k\r\nFrom=x\r\nDate=2026/12/01 "
             "10:00\r\nJan=\r\nBody=\r\nTenpo=120\r\nNeiro=0\r\nName=\x82\x81\x82\x82\x82\x83\r\nMusic="
             "D\x92\x86\x83\x8C \r\n"},
        });
}

// The version before this one on an exFAT stick: 「ＡＢＣ」 saved, then a
// song file 「ａｂｃ」 (CP932) handed over and answered Yes, which wrote the
// handed-over name into the file listed as 「ＡＢＣ」: log/ＡＢＣ.ini holds
// Name=ａｂｃ; its Text folder is empty.
inline void WriteHandedOverUnderAFoldedName(const std::filesystem::path& root) {
    WriteStoredFiles(
        root, {{"log/ＡＢＣ.ini",
                "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nName=\x82\x81\x82\x82\x82\x83\r\nMusic=E\x92\x86\x83~ \r\n"}});
    std::filesystem::create_directories(root / "Text" / "ＡＢＣ");
}

// The version before this one on an exFAT stick: 「Song」 saved (Type-A
// chosen), then a song file 「song」 handed over (CP932, as a song server
// writes one) and answered Yes. The song file written from it was for a
// moment alike in bytes and time to the .fnl beside it, so its move to the
// handed-over spelling was refused: log/Song.ini holds Name=song, the mark
// of that move (log/song.ini.fonel-keys, dropping Song.ini) stayed, and
// Text/Song holds the key texts of the song replaced.
inline void WriteHandedOverInOtherLetters(const std::filesystem::path& root) {
    WriteStoredFiles(
        root, {
                  {"log/Song.ini",
                   "[\x8B\xC8\x8F\xEE\x95\xF1]\r\nIcon=1\r\nKashu=\x89\xCC\x8E\xE8\r\nName=song\r\nMusic=E"
                   "\x92\x86\x83~ \r\n"},
                  {"log/song.ini.fonel-keys", "drops Song.ini\nend\n"},
                  {"Text/Song/Type-A.txt", kTypeADo},
                  {"Text/Song/MacType-A.txt", kMacTypeADo},
              });
}

}  // namespace fonel::test
