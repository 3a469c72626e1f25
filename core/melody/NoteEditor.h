#pragma once
// Whole-token editing of the note text. The caret stands between tokens (at 0
// or just after a token's closing blank) and the staff cursor counts the
// tokens before it; every operation here keeps the two equal.
//
// The editor works on a copy of the text and caret; the window loads them from
// its text box, runs one operation and writes back what changed.
#include <string>
#include <string_view>

#include "melody/StaffModel.h"

namespace fonel {

// Status-bar texts of refused edits.
extern const char16_t* const kMsgTenAfterRen;      // dot after a tuplet
extern const char16_t* const kMsgRenAfterTen;      // tuplet after a dotted note
extern const char16_t* const kMsgRenNeedsQuarter;  // tuplet after another length
extern const char16_t* const kMsgSlurAfterRen;     // tie after a tuplet
extern const char16_t* const kMsgSlurAfterRest;    // tie after a rest or at the start

struct EditResult {
    bool changed = false;    // the text changed
    bool refused = false;    // beep
    std::u16string message;  // status text to show (only set in the note-text and staff views)
};

class NoteEditor {
public:
    explicit NoteEditor(MusicModel& staff) : cm5(staff) {}

    std::u16string text;  // the note text
    int SelStart = 0;     // caret, 0-based
    int SelLength = 0;
    int viewIndex = 0;  // 0 note text, 1 staff, 2.. families

    MusicModel& cm5;

    // Inserts the token and its blank at the caret; the staff is left alone
    // (the caller inserts the matching staff note, see InsOnpu).
    EditResult SetTxt(std::u16string_view token);
    // SetTxt followed by the staff insert of the same note; Tone "" for a rest.
    EditResult InsOnpu(std::u16string_view token, const std::u16string& Tone, const std::u16string& Length);
    // Toggles the dot of the note before the caret.
    EditResult SetTen();
    // Toggles the tuplet ("3" triplet, "6" sextuplet) of the note before the caret.
    EditResult SetRen(std::u16string_view mark);
    // The tie key: "^" after a note or a tie.
    EditResult SetSlur();
    // Backspace / Delete by whole tokens; nothing while playing.
    EditResult DelOnpuBack(bool playing = false);
    EditResult DelOnpuFore(bool playing = false);

    // Index of the token after the caret (blanks before the caret).
    int GetCurOnpuNo() const;
    // Caret to the start of token No (0-based); unmoved when there are fewer tokens.
    void FindOnpuPos(int No);
    // Rebuilds the staff notes from the text and redraws; cursor and caret go
    // to the start.
    void RefreshMusic();

    // The staff's Refresh / RefreshCur with its Click: the caret follows the cursor.
    void StaffRefresh();
    void StaffRefreshCur();

    // Caret keys by whole tokens.
    void CaretHome();
    void CaretEnd();
    void CaretRight();
    void CaretLeft();

    // A press in the text: the caret goes back to the start of its token and
    // the staff cursor follows. Returns the read position (caret + 1) for a
    // melody that is playing.
    int txt_MouseDown();
    // Shift+Right release and a mouse selection: the selection is extended to
    // end with a token's closing blank.
    void ExtendSelectionToBlank();

    // Start of the token before the caret s: scanning s-1 down to 1 (or to 0
    // when withIndex0) for a token-start character; 0 when none.
    int TokenStartBefore(int s, bool withIndex0 = false) const;

private:
    EditResult Refuse(const char16_t* msg, bool showInFamilyViews = false);
    // Removes text [from, to) with its note on the staff; the caret goes to from.
    EditResult EraseToken(int from, int to);
};

}  // namespace fonel
