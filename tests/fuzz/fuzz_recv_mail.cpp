// Any mail text, read as each mail type: the parser never crashes, hands on
// only note text of the grammar, and every name it stores is a safe file
// name. The first byte picks the mail type and the editor state.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/FormatCommon.h"
#include "mail/RecvMailParser.h"
#include "platform/Cp932.h"
#include "songstore/SongFile.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace {

struct CheckingHost : fonel::RecvMailHost {
    int type = 0;
    bool modified = false;
    fonel::ScriptedPrompt prompt;
    int SelectedMailType() override { return type; }
    bool EditorModified() override { return modified; }
    std::u16string CurrentSongName() override { return u"cur"; }
    fonel::UserPrompt& Prompt() override { return prompt; }
    bool SaveCurrent() override {
        modified = false;
        return true;
    }
    void RevertEditor() override { modified = false; }
    // As the music box's check: a clash (here by length) or no name is
    // asked about, and the answer renames it.
    bool ChkMusicName(std::u16string& name) override {
        return fonel::CheckReceivedName(
            name, [](std::u16string_view n) { return n.size() % 3 == 2; },
            [](std::u16string_view) {
                return fonel::MNameAnswer{2, u"renamed"};
            });
    }
    bool AddSong(const fonel::RecvSong& s, std::u16string& /*why*/) override {
        if (s.name.empty() || fonel::ToSafeFileName(s.name) != s.name) std::abort();
        if (s.name.find(u'/') != std::u16string::npos || s.name == u"." || s.name == u"..") std::abort();
        if (!fonel::IsFormatNoteText(s.noteText)) std::abort();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    CheckingHost host;
    host.type = data[0] % 5;
    host.modified = data[0] & 0x80;
    std::u16string mail = fonel::Cp932Decode(data + 1, size - 1);
    int partCount = data[0] & 0x40 ? 2 : 0;
    const fonel::RecvMailResult r = fonel::ParseRecvMail(mail, host, partCount);
    if (r.stored < 0 || r.stored > 4 || (r.stored > 0 && !r.taken)) std::abort();
    return 0;
}
