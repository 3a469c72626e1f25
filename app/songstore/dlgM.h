#pragma once
// The song property dialog: name, musician, genre, tempo, timbre and comment
// of the song in the editor. It is made once, hidden, and closing only hides
// it, so its fields hold the current song's values between showings.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <optional>

#include "shell/AppContext.h"
#include "songstore/MusicBox.h"
#include "songstore/SongFile.h"

namespace fonel {
class MusicBox;
}

// What the song dialog asks of the music box whose song it edits; the music
// box implements it.
class SongDialogOwner {
public:
    virtual fonel::MusicBox& Songs() = 0;
    virtual QString SongName() const = 0;  // lblM
    virtual void SetSongName(const QString& name) = 0;
    // The values a Cancel puts back (MusicBox::SongValues).
    virtual std::optional<fonel::SongRow> SongValues() = 0;
    virtual bool SongHasOwnTimbre() const = 0;
    virtual bool DialogOK() const = 0;  // gDlgOK
    virtual void SetDialogOK(bool ok) = 0;
    virtual bool AppEnding() const = 0;  // the dialog then closes instead of hiding

protected:
    ~SongDialogOwner() = default;
};

class dlgM : public QDialog {
    Q_OBJECT
public:
    // Centred over owner; box is the music box whose song it edits.
    dlgM(QWidget* owner, AppContext& ctx, SongDialogOwner& box);

    // Shows the dialog modally; the caller then reads gDlgOK of the window.
    void ShowModal();
    void cmdEnd_Click(int Index);
    void cmbCM_Click();

    // Fields from a music-box row when its song is opened: blank timbre takes
    // the settings' timbre, the tempo column selects "C" and that tempo.
    void FillFromRow(const fonel::SongRow& row);
    // The text fields the song file of the song named name cannot hold: a
    // message naming the characters, or "".
    std::u16string UnfitText(std::u16string_view name) const;
    // Fields back from the song in the editor (lblM and the values it holds
    // for the song, SongValues), as after Cancel.
    void RevertFromCurrent();
    // The GM program of the selected timbre, or -1 when none is selected.
    int SelectedProgram() const;
    // Selects the note value and tempo by index without copying them back
    // (the lists follow the settings' tempo).
    void SetTempoIndices(int onpu, int tenpo);
    // The fields as they stand.
    QString SongName() const;
    QString Comment() const;
    QString Musician() const;
    QString Genre() const;
    QString TempoText() const;
    void ClearFields();  // name, comment and musician
    // "※変更すると別名で保存されます。" shown or hidden.
    void ShowRenameNote(bool show);
    // What the OK leads to: a new song, a change of the current one, or a
    // save (the dialog then asks for the name of the song being saved).
    void SetMode(fonel::PropertyMode mode) { mode_ = mode; }
    // The fields for a song read from a file, under the given caption; a
    // tempo counts quarter notes and one the list does not hold leaves the
    // dialog's own. The note that a change saves under another name is hidden.
    void FillImported(const QString& caption, const QString& name, const QString& singer,
                      const QString& tempo, std::optional<int> program);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The controls; tests find them by object name.
    std::array<QLineEdit*, 3> txt{};       // 0 song name, 1 comment, 2 musician
    QLabel* lbl = nullptr;                 // "※変更すると別名で保存されます。"
    QComboBox* cmbJan = nullptr;           // genre, editable
    QComboBox* cmbOnpu = nullptr;          // note value of the tempo
    QComboBox* cmbTenpo = nullptr;         // tempo number
    QComboBox* cmbNeiro = nullptr;         // timbre (item data: GM program)
    QComboBox* cmbCM = nullptr;            // ready-made phrases for the comment
    std::array<QPushButton*, 2> cmdEnd{};  // 0 OK, 1 Cancel
    void KeepTenpoOnpu();
    void FinishClose();  // Form_Unload
    void SelectTempoText(const QString& tempo);
    AppContext& ctx_;
    SongDialogOwner& box_;
    bool closing_ = false;
    fonel::PropertyMode mode_ = fonel::PropertyMode::New;
};
