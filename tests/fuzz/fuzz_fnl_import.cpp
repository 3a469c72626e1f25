// A .fnl file of any bytes from outside (command line, hand-over, download):
// the import never crashes and writes nothing outside the store's log/,
// whatever name the file gives its song, and the song keeps every value.
#include <fstream>

#include "FuzzIni.h"
#include "FuzzStore.h"
#include "platform/IniFile.h"
#include "platform/UserPrompt.h"
#include "shell/Startup.h"
#include "songstore/OutsideSongs.h"
#include "support/ScriptedPrompt.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    static fuzz::Sandbox box;
    box.Reset();
    SongStore store(box.Store());
    const auto src = box.In() / "song.fnl";
    {
        std::ofstream f(src, std::ios::binary);
        f.write(reinterpret_cast<const char*>(d), static_cast<std::streamsize>(n));
    }
    std::u16string error;
    const std::u16string file = CopyCommandFile(store, src, error);
    // A song section one reading alone finds makes the file a song.
    const Bytes given(d, d + n);
    const fuzz::Readings readings = fuzz::ReadingsOf(given);
    bool isSong = false;
    for (const fuzz::HeaderLine& h : fuzz::HeaderLines(given))
        isSong = isSong || (h.header && (readings.cp932 ? EqualsNoCase(h.cp932, kSongSection)
                                                        : EqualsNoCase(h.utf8, kSongSection)));
    if (isSong && readings.cp932 != readings.utf8 && !fuzz::LooksUtf16(given) && file.empty())
        fuzz::Fail("a song file from outside refused");
    if (!file.empty()) {
        ScriptedPrompt prompt;
        prompt.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        const std::u16string name = CopyDownloadMusic(store, file, prompt);
        if (!name.empty() && !store.SongExists(name)) fuzz::Fail("an imported song must be in the store");
        // The song holds every value of the file as it read there, its name
        // aside.
        IniFile fnl, song(store.SongPath(name));
        fnl.LoadFromBytes(Bytes(d, d + n));
        if (!name.empty() && fuzz::HeadersOf(ReadFileBytes(store.SongPath(name)).value_or(Bytes{}),
                                             kSongSection) != fuzz::HeadersOf(given, kSongSection))
            fuzz::Fail("an imported song holds another section");
        if (!name.empty() && song.Load()) {
            for (const std::u16string& s : fnl.Sections())
                for (const std::u16string& k : fnl.Keys(s))
                    if (!(EqualsNoCase(s, kSongSection) && EqualsNoCase(k, u"Name")) &&
                        song.Get(s, k) != fnl.Get(s, k))
                        fuzz::Fail("an imported song lost a value of its file");
        }
    }
    // The same bytes as a hand-over line from a second copy.
    const InstanceMessage m = DecodeMessage(std::string_view(reinterpret_cast<const char*>(d), n));
    if (m.kind == InstanceMessage::HandOver) IsHandOverFileIn(store.LogDir(), ToUtf8(m.file));
    box.Check({"in/song.fnl"});
    return 0;
}
