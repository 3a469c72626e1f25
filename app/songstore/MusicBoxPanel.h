#pragma once
// The music-box panel of the main window: the song list, the current song's
// name, the music-box toolbar and the song dialog. The song flows are the
// core model's (MusicBox); the panel forwards clicks to it and shows what it
// says.
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppContext.h"
#include "shell/PartFrame.h"
#include "songstore/MusicBox.h"
#include "songstore/dlgM.h"

class QHBoxLayout;
class QLabel;
class QRect;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class MusicBoxFilter;
class MusicBoxModel;
class SongsHost;
namespace fonel {
class UserPrompt;
}

// What the music box asks of the note editor, the key-text view, playback
// and the window; the frame wires each call to the part that answers it.
class MusicBoxPeers {
public:
    virtual ~MusicBoxPeers() = default;
    // The editor. TypedText: the user's own note text, also while a family
    // view plays what it reads back.
    virtual std::u16string TypedText() const = 0;
    virtual void SetNoteText(const std::u16string& text) = 0;  // the staff left alone
    virtual void RefreshMusic() = 0;                           // the staff again from the text
    virtual void RefreshKeyText() = 0;                         // the family's key text again
    virtual void FocusEditor() = 0;
    // Playback.
    virtual bool Playing() const = 0;
    // The window: the song file named on the command line ("" when none),
    // and whether the program is ending (dialogs then close instead of hiding).
    virtual QString CommandLine() const = 0;
    virtual bool AppEnding() const = 0;
};

class MusicBoxPanel : public QObject, public SongDialogOwner {
    Q_OBJECT
public:
    // The name and the list go into listArea, the toolbar to the front of the bar.
    MusicBoxPanel(PartFrame& frame, MusicBoxPeers& peers, AppContext& ctx, QWidget* listArea,
                  QVBoxLayout* listLayout, QWidget* bar, QHBoxLayout* barLayout);
    ~MusicBoxPanel() override;

    fonel::MusicBox& Songs() override;
    QTableView* List() const { return lvwMusicBox; }  // one row per song file; columns 1..7 the header
    QLabel* NameLabel() const { return lblM; }        // name of the current song
    QString SongName() const override;
    void SetSongName(const QString& name) override;
    QToolBar* Toolbar() const { return tbM; }         // New Open Save Del Folder
    dlgM* PropertyDialog() const { return dlgMWin; }  // loaded hidden; null before the load

    // The rows, by their place in the list as it is shown now (0 first); a
    // place stays good until the list next changes or sorts.
    int RowCount() const;
    int FindRow(const QString& name) const;           // the row of that song, letter case aside; -1 none
    QString RowText(int row, int column = 0) const;   // column 0 the name, 1..7 the header values
    int RowIcon(int row) const;                       // the song file's Icon number; 0 none
    void SetSongIcon(const QString& name, int icon);  // the row of that song shows icon (4: uploaded)
    int CurrentRow() const;                           // the list's current row; -1 none
    bool IsRowSelected(int row) const;
    void SelectRow(int row, bool only = true);    // made current and shown; only: the one selected
    void SetRowSelected(int row, bool selected);  // the current row stays
    void ClearSelection();
    QRect RowRect(int row) const;  // where the row stands in the list's viewport
    int CurMusicItem() const;      // the row RowChange made current last; -1 none
    // The values of the song in the editor that a Cancel of the song dialog
    // puts back (the model's answer).
    std::optional<fonel::SongRow> SongValues() override;
    // The timbre chosen in the song dialog; -1 when none is (or no dialog yet).
    int SongProgram() const;

    // The note text as last loaded or saved.
    QString MusicSaved() const { return gMusicSaved; }
    void SetMusicSaved(const QString& text) { gMusicSaved = text; }
    // The title of a song on the cable or in a mail.
    QString MusicName() const { return gMusicName; }
    void SetMusicName(const QString& name) { gMusicName = name; }
    // The song dialog (or the import dialog) closed with OK.
    bool DialogOK() const override { return gDlgOK; }
    void SetDialogOK(bool ok) override { gDlgOK = ok; }
    int SortKey() const { return gSortKey; }
    bool SortDescending() const { return gSortDesc; }
    // "Folder": false when nothing could open the folder.
    void SetOpenFolder(std::function<bool(const QString&)> open) { openFolder = std::move(open); }
    // Up/Down handed from the editor to the list.
    bool KeyMoveHandedOver() const { return gLvwKeyMove; }
    void SetKeyMoveHandedOver(bool on) { gLvwKeyMove = on; }
    bool AppEnding() const override { return peers_.AppEnding(); }  // the song dialog then closes

    bool SaveM();             // the current song; false when it failed
    bool SaveM(int fromRow);  // header values from that row (received songs)
    void LoadDialogs();       // load step "dlgM": dlgM hidden
    void FillMusicBox();      // load step "MusicBox": clear and LvwSet
    void UnloadDialogs();     // unload step "dlgM"
    void LvwSet();
    bool RowChange(int row, bool keepText = false);
    void AddM(bool keepText = false);
    void UpdM();
    void DelM();
    bool ChkMusicName(QString& Name);
    bool ChkMusicName(std::u16string& name);  // name changed only when true
    bool AddMusicBoxItem(QString Name, const QString& Body, const QString& Kashu, const QString& Jan,
                         const QString& From, const QString& Date, const QString& Tenpo, const QString& Neiro,
                         int Icon);
    bool AddMusicBoxItem(const std::u16string& name, const fonel::SongHeader& h, int icon);
    void tbM_ButtonClick(int index);  // 1 New, 2 Open, 3 Save, 4 Del, 5 Folder
    void tbM_ButtonClick(const QString& key);
    QToolButton* tbMButton(int index) const;
    void PressTbMButton(int index);  // F6..F9: drawn pressed, then clicked
    void lvwMusicBox_Click();
    void lvwMusicBox_ColumnClick(int column);
    void lvw_Up();
    void lvw_Down();
    std::vector<std::u16string> SelectedTitles() const;  // the selected rows' names, in list order
    // The selected song has a timbre of its own (the settings' is for songs without).
    bool SongHasOwnTimbre() const override;
    // Songs from outside: the file named on the command line, and a file
    // handed over into log/ by a second copy.
    void ChgCommandMusic();
    void ImportHandedOver(const QString& file);

private:
    friend class SongsHost;
    friend class MusicBoxFilter;
    void SortMusicBox();
    std::vector<int> SelectedRows() const;  // in list order

    PartFrame& frame_;
    MusicBoxPeers& peers_;
    AppContext& ctx_;
    QLabel* lblM = nullptr;
    QTableView* lvwMusicBox = nullptr;
    MusicBoxModel* model_ = nullptr;  // the rows the list shows
    QToolBar* tbM = nullptr;
    dlgM* dlgMWin = nullptr;
    bool gDlgOK = false;
    QPersistentModelIndex gCurMusicItem;  // row RowChange made current last
    QString gMusicSaved;
    QString gMusicName;
    bool gLvwKeyMove = false;
    int gSortKey = 0;
    bool gSortDesc = false;
    std::function<bool(const QString&)> openFolder;
    std::unique_ptr<fonel::MusicBoxHost> songsHost_;
    std::unique_ptr<fonel::UserPrompt> songsPrompt_;
    std::unique_ptr<fonel::MusicBox> songs_;
};
