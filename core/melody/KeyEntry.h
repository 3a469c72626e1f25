#pragma once
// Keyboard note entry: what a key does in the main window (Form_KeyDown /
// Form_KeyUp), the preview note on the MIDI output, the two-key sequence
// Alt+A, Alt+letter, and the on-screen keys that feed the same path.
//
// The controller decides; the window carries the decisions out through
// KeyEntryHost. Key codes are PC virtual key codes (letters and digits are
// their upper-case character codes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "melody/KeyTables.h"
#include "platform/Clock.h"
#include "platform/MidiOut.h"
#include "shell/Settings.h"

namespace fonel {

namespace vk {
constexpr int Back = 8, Escape = 27, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
              Delete = 46, F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119,
              F9 = 120, F10 = 121, F11 = 122, F12 = 123, Period = 190;
}

// Modifier bits of the Shift argument. 256 marks a call from the length
// toolbar's own button (it is already shown pressed).
constexpr int kShiftMask = 1, kCtrlMask = 2, kAltMask = 4, kFromToolbar = 256;

// The two-key sequence window.
constexpr int kKeySeqMs = 1000;

extern const char16_t* const kMsgNoMidiDevice;  // "MIDIを鳴らす音源がないのね？(-_-;)"
extern const char16_t* const kMsgCopyOverlaps;  // Ctrl+C in scheme 2

// On-screen controls the key handler shows pressed.
enum class EntryPanel { None, K, S, SR, Clr, Ref };
struct PanelRef {
    EntryPanel kind = EntryPanel::None;
    int index = 0;  // element of pnlK (0..20) or pnlS (0..14)
    bool operator==(const PanelRef&) const = default;
};
enum class EntryBar { None, Fu, Top, M };
struct ButtonRef {
    EntryBar bar = EntryBar::None;
    int index = 0;       // tbFu: 1..13; tbM: 1..4
    std::u16string key;  // tbTop: "Set", "Change", "Mail", "Comm", "Close"
    bool operator==(const ButtonRef&) const = default;
};

// The window's side of keyboard entry.
class KeyEntryHost {
public:
    virtual ~KeyEntryHost() = default;

    // view combo cmb
    virtual int ViewIndex() const = 0;
    virtual int ViewCount() const = 0;
    virtual void SetViewIndex(int index) = 0;  // its click handler switches the view
    virtual void cmb_Click() = 0;
    virtual bool Playing() const = 0;
    virtual bool ShiftSelecting() const = 0;  // Shift+Right is extending the selection

    // note text (whole-token edits keep caret and staff cursor in step)
    virtual std::u16string Text() const = 0;
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    virtual void CancelSelection() = 0;
    virtual void ReplaceText(const std::u16string& text, int caret) = 0;  // rebuilds the staff
    virtual void InsOnpu(const std::u16string& token, const std::u16string& tone,
                         const std::u16string& length) = 0;  // SetTxt and cm5.Ins
    virtual void SetTen() = 0;
    virtual void SetSlur() = 0;  // the tie key; refuses after a rest, a tuplet or at 0
    virtual void DelOnpuBack() = 0;
    virtual void DelOnpuFore() = 0;
    virtual void CaretKey(int keyCode) = 0;  // Home, End, Right, Left; staff cursor follows

    // feedback
    virtual void SetStatusText(const std::u16string& s) = 0;
    virtual void Beep() = 0;
    virtual void ShowPanel(const PanelRef& p, bool pressed) = 0;
    virtual void ShowButton(const ButtonRef& b, bool pressed) = 0;
    // Note-length selection: tbFu button `pressed` down, the other of buttons 1..8 up.
    virtual void ShowLenButtons(int pressed) = 0;
    virtual void FocusEdit() = 0;  // txt when visible, else cm5 when visible
    virtual void FocusMusicBox() = 0;

    // clipboard and questions
    virtual void ClipboardSetText(const std::u16string& s) = 0;
    virtual std::u16string ClipboardText() = 0;
    virtual bool AskYesNo(const std::u16string& question) = 0;

    // other parts of the window
    virtual void HandOver() = 0;  // import the song file handed over by a second copy
    virtual void Help() = 0;
    virtual void ClickButton(const ButtonRef& b) = 0;  // tbTop_ButtonClick / tbM_ButtonClick
    virtual void PlayStop() = 0;
    virtual void RefreshKeys() = 0;  // pnlRef_MouseDown
    virtual void ClearMelody() = 0;  // pnlClr_MouseDown
    virtual void CloseWindow() = 0;

    // tmFu: calls KeyEntry::tmFu_Timer after ms; 0 stops it.
    virtual void SetFuTimer(int ms) = 0;
};

class KeyEntry {
public:
    KeyEntry(KeyEntryHost& host, NoteKeyboard& keys, Settings& settings, MidiOut*& midi, const Clock& clock)
        : host_(host), keys_(keys), settings_(settings), midi_(midi), clock_(&clock) {}

    void SetClock(const Clock& clock) { clock_ = &clock; }

    void Form_KeyDown(int KeyCode, int Shift);
    void Form_KeyUp(int KeyCode, int Shift);
    void tmFu_Timer();
    void timTypeKeyPush_Timer();

    // On-screen keys and the length toolbar.
    void pnlK_MouseDown(int index);
    void pnlK_MouseUp(int index);
    void pnlS_MouseDown(int index);
    void pnlS_MouseUp(int index);
    void pnlSR_MouseDown(const std::u16string& tag);
    // button 1..13; key is the button's key ("A".."J", "."), caption its shown text.
    void tbFu_ButtonClick(int button, std::u16string_view key, std::u16string_view caption);

    // Silences the preview note, if one sounds.
    void PreviewOff();
    bool KeySeqPending() const;

    // Milliseconds a mode-2 preview note lasts for the current length and tempo.
    int PreviewMs() const;

    // Window state of keyboard entry.
    int gHeldKey = 0;
    int gHeldPitch = 0;
    bool gListByArrow = false;
    bool gSharpPending = false;
    int gKeyOctave = 1;
    int gKeyOnpuNo = -1;
    int gLenIdx = 0;
    PanelRef gLastPanel;
    ButtonRef gLastButton;
    bool gPreviewIdle = true;
    std::uint32_t gMidiMsg = 0;
    int gMidiResult = 0;

    // The note sounding as preview (-1 none), the key that started it and the
    // note the mode-2 timer will end.
    int soundingNote = -1;
    int soundingKey = 0;

private:
    void Send(std::uint32_t msg);
    void NoteOn(int note, int keyCode);
    void AltKey(int KeyCode);
    void GoToView(int index);
    void NoteKey(int entry, int KeyCode, int Shift);
    bool LengthKey(int KeyCode, int Shift);
    void PressButton(const ButtonRef& b);
    void Copy();
    void Cut();
    void Paste();

    KeyEntryHost& host_;
    NoteKeyboard& keys_;
    Settings& settings_;
    MidiOut*& midi_;
    const Clock* clock_;
    bool keySeq_ = false;
    std::int64_t keySeqStart_ = 0;
    bool fromPanel_ = false;
    int fuNote_ = -1;
};

// Note-text helpers of the clipboard keys.
// True when tok is one token of the note grammar (note, rest or tie).
bool IsNoteToken(std::u16string_view tok);
struct PasteResult {
    std::u16string text;
    int caret = 0;
    int inserted = 0;                      // tokens inserted
    int dropped = 0;                       // pieces of the clipboard that were not well-formed tokens
    std::vector<std::u16string> notNotes;  // the dropped pieces that are no token, in order
    int misplacedTies = 0;                 // ties with no note (not a tuplet) before them
};
// Inserts the well-formed tokens of clip at caret (a token boundary), each
// closed by one blank. A tie is taken only after a note or a tie that is not
// a tuplet.
PasteResult PasteTokens(std::u16string_view text, int caret, std::u16string_view clip);
// What a paste left out, for the status bar; empty when it took everything.
std::u16string PasteLeftOutText(const PasteResult& r);
struct CutResult {
    std::u16string text;
    std::u16string cut;
    int caret = 0;
};
// Removes the whole tokens touched by the selection [start, start+len).
CutResult CutTokens(std::u16string_view text, int start, int len);

}  // namespace fonel
