#pragma once
// The key-text view of the main window: the view combo (note text, staff or a
// handset family), the read-only box with the family's key presses, the
// refresh key, and the reader that turns key text back into the melody.
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "shell/AppContext.h"
#include "shell/PartFrame.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QWidget;

// What the key-text view asks of the note editor, of playback and of the
// window; the frame wires each call to the part that answers it.
class KeyViewPeers {
public:
    virtual ~KeyViewPeers() = default;
    // The note editor.
    virtual std::u16string NoteText() const = 0;
    virtual void SetNoteText(const std::u16string& text) = 0;  // the staff left alone
    virtual void RefreshMusic() = 0;                           // the staff again from the text
    virtual int TokensBeforeCaret() const = 0;
    virtual void ShowStaffCursor(int token) = 0;  // the staff cursor before note token
    virtual void ShowEditor(bool staff) = 0;      // the staff or the note text in the edit area
    virtual void FocusEditor() = 0;
    // Playback.
    virtual bool Playing() const = 0;
    // The window: the play command may be used again.
    virtual void EnablePlay() = 0;
};

class KeyTextView : public QObject {
    Q_OBJECT
public:
    // Puts the key-text box into editArea and the combo and refresh key into the bar.
    KeyTextView(PartFrame& frame, KeyViewPeers& peers, AppContext& ctx, QStackedWidget* editArea,
                QWidget* bar, QHBoxLayout* barLayout);

    QComboBox* Combo() const { return cmb; }       // 0 note text, 1 staff, 2..40 families
    QPlainTextEdit* Panel() const { return pnl; }  // key text of the chosen family
    QToolButton* RefreshButton() const { return pnlRef; }
    QWidget* ErrorBox() const { return keyTextErrorBox; }  // "変換エラー！" while shown
    int ErrorCount() const { return gKeyTextErrors; }      // conversion errors of the last switch
    int ViewIndex() const;
    // 1: the staff view was the editor shown last, 0: the note text.
    int StaffMode() const { return gStaffMode; }
    void SetStaffMode(int mode) { gStaffMode = mode; }
    bool ShowsKeyText() const;  // the key-text box is the view shown
    void ShowPanel();           // the key-text box in the edit area

    void cmb_Click();  // show the chosen view / family key text
    // The view again from the note text, as playback asks for it: a
    // conversion error already told since the last switch is not told again.
    void RefreshView();
    void pnlRef_MouseDown();
    void pnlRef_MouseUp();
    void RefreshKeyText();  // the box again for the family shown

    // Shows key text and keeps it as written: the box's own copy has its line
    // breaks normalised (CR LF becomes LF), which shifts every later cell.
    void ShowKeyText(std::u16string_view keyText);
    const std::optional<std::u16string>& KeptKeyText() const { return pnlKeyText_; }
    void KeyTextToOnpu(int typeIndex);  // the box back into the note text
    // The note text the shown view stands for: in a family view the key text
    // read back (the note text itself is left as it was).
    QString NoteTextOfView();

private:
    PartFrame& frame_;
    KeyViewPeers& peers_;
    AppContext& ctx_;
    QStackedWidget* editArea_ = nullptr;
    QComboBox* cmb = nullptr;
    QPlainTextEdit* pnl = nullptr;
    QToolButton* pnlRef = nullptr;
    QLabel* lblCmb = nullptr;
    QPointer<QWidget> keyTextErrorBox;
    int gKeyTextErrors = 0;
    int gStaffMode = 0;
    bool cmbChanged_ = false;  // the row changed since the last switch
    // The conversion error last told: view, count and first token.
    struct Told {
        int view = -1, errors = 0, token = -1;
        bool operator==(const Told&) const = default;
    } told_;
    void Switch(bool tellAgain);
    std::optional<std::u16string> pnlKeyText_;
};
