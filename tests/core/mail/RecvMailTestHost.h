#pragma once
// A receiving host for the tests: the songs go into a real song store under
// a temporary folder, the questions come from a script, and every call is
// recorded.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/Alpha5.h"
#include "formats/Cml.h"
#include "formats/Mld.h"
#include "formats/PmailDX.h"
#include "formats/Smd.h"
#include "mail/MailSession.h"
#include "mail/RecvMailParser.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace fonel::test {

struct StoreHost : RecvMailHost {
    explicit StoreHost(std::filesystem::path root, int type = 0) : store(std::move(root)), type(type) {
        store.EnsureFolders();
    }
    int SelectedMailType() override { return type; }
    bool EditorModified() override { return modified; }
    std::u16string CurrentSongName() override { return current; }
    UserPrompt& Prompt() override { return prompt; }
    bool SaveCurrent() override {
        ++saves;
        if (!saveSucceeds) return false;
        modified = false;
        return true;
    }
    void RevertEditor() override {
        ++reverts;
        modified = false;
    }
    bool ChkMusicName(std::u16string& name) override {
        checked.push_back(name);
        return CheckReceivedName(
            name, [&](std::u16string_view n) { return store.Taken(n); },
            [&](std::u16string_view n) {
                asked.emplace_back(n);
                return ask ? ask(n) : MNameAnswer{0, {}};
            });
    }
    bool AddSong(const RecvSong& s, std::u16string& why) override {
        SongHeader h = s.header;
        if (s.tempo) h.Tenpo = FromUtf8(std::to_string(*s.tempo));
        h.Neiro = s.program ? FromUtf8(std::to_string(*s.program)) : u"0";
        static const std::array<bool, 39> none{};
        const SaveResult r =
            store.SaveSong(s.name, FromUtf8(std::to_string(s.icon)), h, s.noteText, none, {});
        if (!r.songWritten) {
            why = r.why;
            return false;
        }
        added.push_back(s);
        modified = false;
        return true;
    }

    SongStore store;
    int type;
    bool modified = false;
    bool saveSucceeds = true;
    std::u16string current = u"編集中";
    ScriptedPrompt prompt;
    std::function<MNameAnswer(std::u16string_view)> ask;
    std::vector<std::u16string> checked, asked;
    std::vector<RecvSong> added;
    int saves = 0, reverts = 0;
};

// A mail of the given type as the composer fills it, with each format
// writer's melody data.
inline MailContent MailOf(int type, std::u16string subject, std::u16string kashu,
                          const std::vector<std::u16string>& parts, double tempo) {
    MailContent m;
    m.mailType = type;
    m.subject = std::move(subject);
    m.kashu = std::move(kashu);
    m.text = u"こんにちは\r\n.\r\n..two dots";
    m.userName = u"Taro";
    m.musicName = m.subject;
    m.jan = u"J-POP";
    m.iMailAddr = u"someone";
    switch (type) {
        case 0:
            m.alpha5Bin = EncodeAlpha5(parts[0], tempo, m.subject).bytes;
            m.melodyBin = EncodePmailDX(parts[0], tempo).bytes;
            break;
        case 1: m.cmlText = EncodeCharaMail(parts[0], tempo).value_or(u""); break;
        case 3: m.melodyBin = EncodeSmd(parts, m.subject, tempo); break;
        default: {
            std::vector<MldPartText> p;
            int program = 5;
            for (const auto& t : parts) p.push_back({t, program++});
            m.melodyBin = EncodeMld(p, m.subject, tempo, false).bytes;
            break;
        }
    }
    return m;
}

// The text RETR hands over for a mail sent as text: CR LF closes the last
// line, and the text ends at the CR before the terminating ".".
inline std::u16string AsRetrieved(std::u16string text) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\r\n") != 0) text += u"\r\n";
    text.pop_back();
    return text;
}

}  // namespace fonel::test
