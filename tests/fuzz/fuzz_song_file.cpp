// A song file of any bytes in the store: the list, the row, the melody, a
// save and a retitle never crash and never write outside the store, and a
// save of what a save wrote changes nothing.
#include <fstream>

#include "FuzzIni.h"
#include "FuzzStore.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "shell/SettingsStore.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    static fuzz::Sandbox box;
    box.Reset();
    SongStore store(box.Store());
    store.EnsureFolders();
    {
        std::ofstream f(store.LogDir() / "x.ini", std::ios::binary);
        f.write(reinterpret_cast<const char*>(d), static_cast<std::streamsize>(n));
    }
    for (const SongRow& row : store.ScanRows()) {
        store.LoadMusic(row.Name);
        store.ReadRow(row.Name);
    }
    ReadError error = ReadError::None;
    const std::u16string music = store.LoadMusic(u"x", {}, &error);
    std::array<bool, 39> families{};
    families[0] = families[38] = true;
    // A save of what was read, then of what that save wrote: the second
    // changes no byte (a read and a save change only what was edited).
    const SaveResult first =
        store.SaveSong(u"x", u"1", store.ReadRow(u"x").Header, music, families, DefaultFamilyTextMaker());
    const auto saved = ReadFileBytes(store.SongPath(u"x"));
    // The song's section, under whichever reading holds it, is the one
    // written: a save adds none beside it, and one not read is not written.
    const Bytes given(d, d + n);
    const int had = fuzz::HeadersOf(given, kSongSection);
    if (error != ReadError::None && saved != given) fuzz::Fail("a song file not read was written over");
    if (saved && first.songWritten && fuzz::HeadersOf(*saved, kSongSection) != std::max(had, 1))
        fuzz::Fail("a save added a section the song file holds");
    store.SaveSong(u"x", u"1", store.ReadRow(u"x").Header, store.LoadMusic(u"x"), families,
                   DefaultFamilyTextMaker());
    if (saved && ReadFileBytes(store.SongPath(u"x")) != saved)
        fuzz::Fail("a save of what was read changed the file");
    ScriptedPrompt prompt;
    prompt.answers = {PromptAnswer::Yes};
    store.RetitleSong(u"x", u"y", SongHeader{}, false, prompt);
    // The same bytes as Fonel.ini.
    IniFile ini({}, IniReading::BySection);
    ini.LoadFromBytes(Bytes(d, d + n));
    Settings s;
    LoadSettings(ini, s);
    box.Check({});
    return 0;
}
