#pragma once
// The editor and music box of a transfer, in memory, keeping the rename
// check's rules. Its questions go to a scripted prompt through a counter
// of the PIN questions (the simulated handset's user waits for them).
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TransferRig.h"
#include "cable/TransferHost.h"
#include "songstore/SongStore.h"
#include "support/ScriptedPrompt.h"

namespace fonel::test {

class MemoryHost : public TransferHost {
public:
    UserPrompt& Prompt() override { return pins; }
    TransferSong CurrentSong() override { return current; }
    // The editor: its text is the current song's; saved is the text last saved.
    bool EditorModified() override { return current.noteText != saved; }
    bool SaveCurrent() override {
        ++saves;
        if (current.name.empty()) return false;
        saved = current.noteText;
        return true;
    }
    void RevertEditor() override {
        ++reverts;
        current.noteText = saved;
    }
    std::vector<std::u16string> SelectedSongNames() override { return selected; }
    std::u16string SongMusic(const std::u16string& name) override {
        auto it = songs.find(name);
        return it == songs.end() ? u"" : it->second.text;
    }
    bool ChkMusicName(std::u16string& name) override {
        checked.push_back(name);
        const bool ok = CheckReceivedName(
            name, [&](std::u16string_view n) { return songs.count(std::u16string(n)) > 0; },
            [&](std::u16string_view n) {
                renameAsked.emplace_back(n);
                if (onAsk) onAsk();
                if (renames.empty()) return MNameAnswer{0, u""};
                MNameAnswer a{2, renames.front()};
                renames.pop_front();
                return a;
            });
        // A window that has gone away answers nothing.
        return ok && !gone;
    }
    bool Gone() override { return gone; }
    SongsStored AddMusicBoxItems(const std::vector<ReceivedSong>& received) override {
        for (const ReceivedSong& s : received) {
            songs[s.name] = {s.noteText, s.header, s.icon};
            added.push_back(s.name);
        }
        return {true, true, {}, {}};
    }
    void SelectFamily(int index) override { shown.push_back(index); }

    struct Song {
        std::u16string text;
        SongHeader header;
        int icon = 0;
    };
    ScriptedPrompt prompt;
    PinPrompts pins{prompt};
    TransferSong current;
    std::u16string saved;  // the editor's text last saved
    int saves = 0, reverts = 0;
    std::vector<std::u16string> selected;
    std::map<std::u16string, Song> songs;
    std::vector<std::u16string> added;
    std::deque<std::u16string> renames;  // names given in the rename dialog; none: discard
    std::vector<std::u16string> renameAsked;
    std::vector<std::u16string> checked;
    std::function<void()> onAsk;    // while the rename dialog is up
    std::atomic<bool> gone{false};  // the window around the transfer has gone away
    std::vector<int> shown;         // family list entries the transfer selected
};

inline int EntryOf(std::u16string_view family) { return SelComboByType(CommFamilyEntries(), -1, family); }
inline std::string FamilyAt(int cmb) {
    const auto entries = CommFamilyEntries();
    return cmb < 0 ? "" : ToUtf8(FamilyOf(entries[static_cast<std::size_t>(cmb)]));
}

}  // namespace fonel::test
