#pragma once
// What a cable transfer needs from the program around it: questions to the
// user, the song in the editor, the songs chosen in the music box, and a
// place for the songs it receives. The cable window implements it; the
// transfer calls it from its worker thread.
#include <string>
#include <vector>

#include "platform/UserPrompt.h"
#include "songstore/SongFile.h"

namespace fonel {

struct TransferSong {
    std::u16string name;      // the song-name label
    std::u16string noteText;  // the note text in the editor
};

// A received song on its way into the music box; its name has passed
// ChkMusicName.
struct ReceivedSong {
    std::u16string name;
    std::u16string noteText;
    SongHeader header;
    int icon = 1;
};

// What storing the songs of one read came to.
struct SongsStored {
    bool began = false;     // false: the window had gone away first; nothing was done
    bool all = false;       // every song is stored
    std::u16string failed;  // when not all: the song that could not be stored
    // When not all: songs stored before the failure that could not be taken
    // back (they stay as received); the others are as they were before.
    std::vector<std::u16string> left;
};

class TransferHost {
public:
    virtual ~TransferHost() = default;

    virtual UserPrompt& Prompt() = 0;
    // The song open in the editor, as it stands (unsaved changes included).
    virtual TransferSong CurrentSong() = 0;
    // The editor's text differs from the text last saved.
    virtual bool EditorModified() = 0;
    // Saves the song in the editor under its name; false when it was not
    // saved (the user has been told why).
    virtual bool SaveCurrent() = 0;
    // Puts the text last saved back into the editor.
    virtual void RevertEditor() = 0;
    // The names of the selected music-box rows, in list order.
    virtual std::vector<std::u16string> SelectedSongNames() = 0;
    // The note text of a music-box song.
    virtual std::u16string SongMusic(const std::u16string& name) = 0;

    // The received-song name check on name itself: true when the song may be
    // stored under name (free, overwrite chosen, or renamed in place), name
    // then in the form it is stored under (CheckReceivedName); false when the
    // user discards it.
    virtual bool ChkMusicName(std::u16string& name) = 0;
    // Adds the songs of one read to the music box, in the order given, in one
    // step: every one, the last made the current one, or none. When one
    // cannot be stored, those stored before it are taken back (a song one
    // of them replaced is put back) and the music box is as it was. Once
    // begun, the step runs to its end whatever happens to the window.
    virtual SongsStored AddMusicBoxItems(const std::vector<ReceivedSong>& songs) = 0;

    // The family list of the cable window now shows entry index.
    virtual void SelectFamily(int index) = 0;

    // The program around the transfer has gone away: from now on nothing is
    // asked and no store step begins, whatever a call answers.
    virtual bool Gone() { return false; }
};

}  // namespace fonel
