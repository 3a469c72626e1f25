#pragma once
// The note-entry panel of the main window: the note text, the staff view, the
// on-screen keys and the length and tuplet toolbars, the transposition bar,
// the key preview that hands every key of the window to the key decisions,
// and the MIDI port the preview notes go to.
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <string>

#include "melody/KeyEntry.h"
#include "melody/NoteEditor.h"
#include "melody/NoteTextView.h"
#include "shell/AppContext.h"
#include "shell/PartFrame.h"

class Music;
class QAction;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class EntryHost;

// What note entry asks of the others, one interface for each it depends on;
// the frame wires each call to the part that answers it.

// What note entry asks of the key-text view and its view combo.
class EntryKeyView {
public:
    virtual int ViewIndex() const = 0;  // 0 note text, 1 staff, 2.. families
    virtual int ViewCount() const = 0;
    virtual void SetViewIndex(int i) = 0;
    virtual void ShowView() = 0;                        // the chosen view again from the note text
    virtual void RefreshKeyText() = 0;                  // "更新 F5"
    virtual void ShowRefreshPressed(bool pressed) = 0;  // the "更新 F5" key drawn down or up

protected:
    ~EntryKeyView() = default;
};

// What note entry asks of playback.
class EntryPlayback {
public:
    virtual bool Playing() const = 0;
    virtual void PlayStop() = 0;
    virtual void Reposition(int textPos, bool resync) = 0;  // a click while playing

protected:
    ~EntryPlayback() = default;
};

// What note entry asks of the music box: its toolbar and the list's focus.
class EntryMusicBox {
public:
    virtual void ShowSongButtonPressed(int index, bool pressed) = 0;  // its toolbar, 1..5
    virtual void ClickSongButton(int index) = 0;
    virtual void FocusMusicBox() = 0;

protected:
    ~EntryMusicBox() = default;
};

// What note entry asks of the window: its toolbar, the hand-over of a second
// copy, help, the close and the no-sound message.
class EntryWindow {
public:
    virtual void PressTopButton(const QString& key) = 0;
    virtual void HandOver(const QString& file) = 0;  // a song file left by a second copy
    virtual void ShowHelp() = 0;
    virtual void CloseWindow() = 0;
    virtual void TellNoMidiAfterLoad() = 0;

protected:
    ~EntryWindow() = default;
};

// Everything note entry asks of the others.
struct EntryPeers {
    EntryKeyView& keyView;
    EntryPlayback& playback;
    EntryMusicBox& box;
    EntryWindow& window;
};

class NoteEntryPanel : public QObject {
    Q_OBJECT
public:
    // Puts the text and the staff into editArea, the keys and bars into
    // entryArea; keys are the window's key tables.
    NoteEntryPanel(PartFrame& frame, EntryPeers peers, AppContext& ctx, fonel::NoteKeyboard& keys,
                   QStackedWidget* editArea, QVBoxLayout* entryArea);
    ~NoteEntryPanel() override;

    // The controls, for the window's layout and for tests.
    NoteTextView* Txt() const { return txt; }
    Music* Staff() const { return cm5; }
    QToolButton* NaturalKey(int i) const { return i >= 0 && i < 21 ? pnlK[static_cast<size_t>(i)] : nullptr; }
    QToolButton* SharpKey(int i) const { return i >= 0 && i < 15 ? pnlS[static_cast<size_t>(i)] : nullptr; }
    QToolButton* TieKey() const { return pnlSR; }
    QToolButton* ClearKey() const { return pnlClr; }
    QToolBar* LengthBar() const { return tbFu; }
    QAction* tbFuButton(int button) const;  // buttons 1..5, 7..11 and 13 (".")
    QToolBar* TupletBar() const { return rbRen; }
    QTimer* PreviewTimer() const { return tmFu; }
    fonel::KeyEntry& Keys() const { return *keyEntry; }
    fonel::NoteEditor& Editor() const { return *gEditor; }

    // The note text. SetNoteText replaces it without the staff following;
    // the caller rebuilds the staff with RefreshMusic when it wants.
    QString NoteText() const;
    const std::u16string& TxtText() const;
    void SetNoteText(const QString& text);
    // While true, a change of the text leaves the staff alone.
    bool NoRefresh() const { return gNoRefresh; }
    void SetNoRefresh(bool on) { gNoRefresh = on; }
    void FocusEditor();  // the note text when shown, else the staff view
    void FocusEditor(bool staff);
    void ShowEditor(bool staff);  // the staff view or the note text in the edit area
    bool TextShown() const;       // the note text is the view shown
    // The caret and selection of the note text.
    int SelStart() const;
    int SelLength() const;
    void Select(int start, int length = 0);  // clamped to the text

    void RefreshMusic();  // rebuild the staff view from the text
    // Whole-token edits at the caret; each keeps caret and staff cursor equal.
    // A refused edit beeps and shows its message in the status bar.
    void SetTxt(const QString& token);  // token + blank at the caret; staff untouched
    void InsOnpu(const QString& token, const QString& Tone, const QString& Length);
    void SetTen();
    void SetRen(const QString& mark);  // "3" triplet / "6" sextuplet toggle
    void SetSlur();
    void DelOnpuBack();  // nothing while playing
    void DelOnpuFore();
    int GetCurOnpuNo() const;  // tokens before the caret
    void FindOnpuPos(int No);  // caret to the start of token No
    void CaretHome();
    void CaretEnd();
    void CaretRight();
    void CaretLeft();
    void IchouOnpuText(int step);        // transpose by -1 / +1 semitone
    void ImportMmlText(QString& text);   // text from MML; leaves NoRefresh on
    void ImportCodeText(QString& text);  // text from two-character codes; same

    // Keys: every key of the window reaches Form_KeyDown first.
    void Form_KeyDown(int KeyCode, int Shift);
    void Form_KeyUp(int KeyCode, int Shift);
    void ApplyKeyScheme(int scheme);  // key codes and the captions of the keys
    void pnlClr_MouseDown();          // clear the melody
    // The key preview sees every key of the window first, before any filter
    // installed since (load step "KeyPreview").
    void RestartKeyPreview();

    // MIDI: the port list's entry 0 at the load; the settings choose others.
    void OpenMidi();
    void OpenFirstMidiPort();
    bool OpenMidiPort(int listIndex);  // false when it cannot be opened

private:
    friend class EntryHost;
    void SetupText(QStackedWidget* editArea, QVBoxLayout* entryArea);
    void SetupKeys(QVBoxLayout* entryArea);
    void txt_Change();
    void cm5_Click(int& CurPos);
    void cm5_TrueClick(int& CurPos);
    void cm5_KeyDown(int& KeyCode, int& Shift);
    void txt_MouseUp();
    void txt_ShiftRightUp();
    fonel::NoteEditor& LoadEditor();
    void SetCaret(int start, int len);
    void WriteText(const std::u16string& text);
    void StoreEditor(const fonel::EditResult& r);
    template <class Op>
    void CaretMove(Op op);

    PartFrame& frame_;
    EntryPeers peers_;
    AppContext& ctx_;
    fonel::NoteKeyboard& gKeys;
    QStackedWidget* editArea_ = nullptr;
    NoteTextView* txt = nullptr;
    Music* cm5 = nullptr;
    std::array<QToolButton*, 21> pnlK{};  // natural keys, 低 0..6, 中 7..13, 高 14..20
    std::array<QToolButton*, 15> pnlS{};  // sharp keys, 低 0..4, 中 5..9, 高 10..14
    QToolButton* pnlSR = nullptr;         // tie; property "Tag" holds the tie key
    QToolButton* pnlClr = nullptr;
    QToolBar* tbFu = nullptr;
    QToolBar* rbRen = nullptr;
    QTimer* tmFu = nullptr;  // end of the mode-2 preview note
    EntryHost* host_ = nullptr;
    std::unique_ptr<fonel::KeyEntry> keyEntry;
    std::unique_ptr<fonel::NoteEditor> gEditor;
    bool gNoRefresh = false;
    // The text as last read or written, until the text changes; a key then
    // neither reads nor rewrites the whole melody.
    mutable std::u16string gTxtShadow;
    mutable bool gTxtShadowValid = false;
};
