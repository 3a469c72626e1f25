// The song store in the main window: the music box, the current song, the
// store operations, received songs and the music-box toolbar.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

#include "keyentry/MakeKeyText.h"
#include "melody/Music.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"
#include "shell/frmFonel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"

namespace fs = std::filesystem;

namespace {

QString Q(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// Custom data role on column 0 that holds the row's icon number, so that SaveM(Item) can write the
// same icon back when the row is saved again.
constexpr int kIconRole = Qt::UserRole + 1;

// Rows sort by the folded text of the sort column, as the store model does.
class MusicBoxItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // QTreeWidget::sortItems orders rows with this operator. It compares the tree's current sort
    // column through CompareSongText, and uses column 0 when the item is not in a tree.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        return fonel::CompareSongText(U(text(c)), U(other.text(c))) < 0;
    }
};

// The icons of ImageList4, made once: looking an icon up per row is slow.
QIcon RowIcon(QWidget* w, int icon) {
    // Both icons are built on the first call from the style of the widget passed then, and every
    // later call reuses them whatever widget it gets. Icon 0 gives no icon, 4 gives the network
    // icon, and any other number (1, for example) gives the file icon.
    static const QIcon* kept = new QIcon(w->style()->standardIcon(QStyle::SP_FileIcon));
    static const QIcon* uploaded = new QIcon(w->style()->standardIcon(QStyle::SP_DriveNetIcon));
    switch (icon) {
    case 0: return QIcon();
    case 4: return *uploaded;
    default: return *kept;
    }
}

// Scoped wait cursor: the override cursor is pushed on construction and popped on destruction, so
// every return path of the enclosing function restores the cursor.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

struct ButtonDef {
    const char* key;
    const char* caption;
    const char* tip;
    QStyle::StandardPixmap icon;
};
// The order of these entries gives the 1-based indexes that tbM_ButtonClick(int) and tbMButton
// use, so entry 3 is Save. The key is stored as the action's data and selects the branch in
// tbM_ButtonClick(const QString&).
const ButtonDef kTbM[] = {
    {"New", "新規 F6...", "新規に作成する曲名を付けます。", QStyle::SP_FileIcon},
    {"Open", "変更 F7...", "曲名やコメントの変更を行います。", QStyle::SP_FileDialogDetailedView},
    {"Save", "保存 F8...", "編集中の曲を保存します。", QStyle::SP_DialogSaveButton},
    {"Del", "削除 F9", "選択している曲を削除します。", QStyle::SP_TrashIcon},
    {"Folder", "ﾌｫﾙﾀﾞ ", "曲が保存されているﾌｫﾙﾀﾞをｴｸｽﾌﾟﾛｰﾗで開きます", QStyle::SP_DirOpenIcon},
};

// A new SongStore is built from gStoreRoot on every call and nothing is cached, so a change to
// gStoreRoot applies from the next call.
fonel::SongStore Store(const frmFonel* w) { return fonel::SongStore(w->gStoreRoot); }

QString NowText() {
    const QDateTime now = QDateTime::currentDateTime();
    return Q(fonel::DateText(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                             now.time().minute()));
}

QString TempoNow(const fonel::Settings& s) {
    // When both indexes are set, the tempo comes from the chosen tempo and note value. Otherwise
    // it is derived from gTenpoUnit: with gTenpoUnit 0.125 this gives 60 / 0.125 / 4 = 120.
    if (s.OnpuIndex >= 0 && s.TenpoIndex >= 0)
        return Q(fonel::TempoText(fonel::StoredTempo(s.TempoValue(), s.OnpuData())));
    return Q(fonel::TempoText(60.0 / s.gTenpoUnit / 4.0));
}

// The music box's key and mouse handlers.
class MusicBoxFilter : public QObject {
public:
    explicit MusicBoxFilter(frmFonel* w) : QObject(w), w_(w) {}
    // One filter is installed on both the list and its viewport, and `o` tells them apart.
    // pressSeen_ is shared between the key press and the key release.
    bool eventFilter(QObject* o, QEvent* e) override {
        QTreeWidget* lv = w_->lvwMusicBox;
        if (o == lv->viewport()) {
            // Deferring through a zero-delay single shot makes lvwMusicBox_Click run after Qt has
            // updated the selection for this click. Returning false lets the list handle the click
            // normally.
            if (e->type() == QEvent::MouseButtonRelease) {
                // Click: after the list has set its selection.
                QTimer::singleShot(0, w_, [w = w_] { w->lvwMusicBox_Click(); });
            }
            return false;
        }
        if (o != lv) return false;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // With an empty list, keys reach the list untouched.
            if (lv->topLevelItemCount() == 0) return false;
            // Before the list moves, unsaved edits are offered for saving. If the user cancels or
            // the save fails, the key is consumed so the current row stays. Returning false lets
            // the list move its current row.
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                pressSeen_ = true;
                if (w_->txt->toPlainText() != w_->gMusicSaved) {
                    switch (w_->gPrompt->Ask(fonel::SaveQuestion(U(w_->lblM->text())),
                                             fonel::PromptButtons::YesNoCancel)) {
                    case fonel::PromptAnswer::Yes:
                        if (!w_->SaveM()) return true;
                        break;
                    case fonel::PromptAnswer::No: break;
                    default: return true;   // the selection stays
                    }
                }
                return false;
            }
            // Every other key (typed letters included) goes back to the editor.
            w_->FocusEditor();
            return true;
        }
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Auto-repeat releases are skipped, so a held arrow runs KeyUp only once, on the real
            // release.
            if (k->isAutoRepeat()) return false;
            // An Up or Down whose press the list did not see was pressed in the
            // editor and handed over: the list has not moved by itself.
            if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && !pressSeen_)
                w_->gLvwKeyMove = true;
            // Cleared after every release, so the next release is judged on its own press.
            pressSeen_ = false;
            KeyUp(k->key(), k->modifiers());
            return true;
        }
        return false;
    }

private:
    // When gLvwKeyMove is set, the row is moved one step here, because the list did not move
    // itself. Whatever row is then current is loaded through RowChange; if that is refused, the
    // current row goes back to the row named by lblM.
    void KeyUp(int key, Qt::KeyboardModifiers mods) {
        QTreeWidget* lv = w_->lvwMusicBox;
        if (lv->topLevelItemCount() == 0) {
            w_->FocusEditor();
            return;
        }
        if (key != Qt::Key_Up && key != Qt::Key_Down) return;
        if (w_->gLvwKeyMove) {
            const int dir = key == Qt::Key_Up ? -1 : 1;
            QTreeWidgetItem* cur = lv->currentItem();
            int i = cur ? lv->indexOfTopLevelItem(cur) : -1;
            // Without Shift, the old row is deselected so that the new row becomes the only
            // selection. With Shift, the selection is extended.
            if (i >= 0 && mods != Qt::ShiftModifier) {
                cur->setSelected(false);
                w_->FocusEditor();
            }
            const int n = lv->topLevelItemCount();
            // Example: with 5 rows and row 4 current, Down gives 5, which is not below 5, so the
            // else branch keeps row 4 selected and returns focus to the editor.
            if (i >= 0 && i + dir >= 0 && i + dir < n) {
                QTreeWidgetItem* next = lv->topLevelItem(i + dir);
                lv->setCurrentItem(next, 0, mods == Qt::ShiftModifier ? QItemSelectionModel::Select
                                                                      : QItemSelectionModel::ClearAndSelect);
            } else {
                if (cur) cur->setSelected(true);
                w_->FocusEditor();
            }
        }
        if (QTreeWidgetItem* it = lv->currentItem()) {
            if (!w_->RowChange(it)) {
                if (QTreeWidgetItem* back = w_->FindMusicItem(w_->lblM->text()))
                    lv->setCurrentItem(back);
            }
        }
        // Reset so that the next key release does not move the row a second time.
        w_->gLvwKeyMove = false;
    }
    frmFonel* w_;
    bool pressSeen_ = false;
};

}  // namespace

// Builds the song label, the music-box list and the toolbar. Filling the list and creating the
// dialog are registered as load steps, so they run later in the window's load sequence rather than
// here.
void frmFonel::SetupSongStore() {
    lblM = new QLabel(lvwArea);
    lblM->setObjectName("lblM");
    lvwAreaLayout->addWidget(lblM);

    lvwMusicBox = new QTreeWidget(lvwArea);
    lvwMusicBox->setObjectName("lvwMusicBox");
    lvwMusicBox->setRootIsDecorated(false);
    lvwMusicBox->setUniformRowHeights(true);
    lvwMusicBox->setAllColumnsShowFocus(true);
    lvwMusicBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwMusicBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Built-in sorting stays off: row order changes only when SortMusicBox calls sortItems.
    lvwMusicBox->setSortingEnabled(false);
    lvwMusicBox->setColumnCount(8);
    lvwMusicBox->setHeaderLabels({"曲名", "ミュージシャン", "作成者", "日時", "ジャンル", "コメント", "テンポ", "音色"});
    const int widths[] = {1770, 1440, 1770, 1770, 1440, 1440, 1440, 50};
    // Each width is divided by 15 with integer division: 1770 gives 118 and the last column's 50
    // gives 3.
    for (int c = 0; c < 8; ++c) lvwMusicBox->header()->resizeSection(c, widths[c] / 15);
    lvwMusicBox->headerItem()->setTextAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    lvwMusicBox->header()->setSectionsClickable(true);
    lvwMusicBox->header()->setStretchLastSection(false);
    lvwAreaLayout->addWidget(lvwMusicBox, 1);
    // sectionClicked gives a 0-based column; lvwMusicBox_ColumnClick takes it 1-based and
    // subtracts 1 again.
    connect(lvwMusicBox->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { lvwMusicBox_ColumnClick(c + 1); });
    // The filter is parented to the window, so it lives as long as the window does.
    auto* filter = new MusicBoxFilter(this);
    lvwMusicBox->installEventFilter(filter);
    lvwMusicBox->viewport()->installEventFilter(filter);

    tbM = new QToolBar(pic);
    tbM->setObjectName("tbM");
    tbM->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbM->setIconSize(QSize(16, 16));
    for (const auto& b : kTbM) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = tbM->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName("tbM_" + key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        // The key is captured by value, so each action dispatches its own key.
        connect(a, &QAction::triggered, this, [this, key] { tbM_ButtonClick(key); });
    }
    picLayout->insertWidget(0, tbM);

    // The Folder button calls openFolder only when it is set, so it can be replaced.
    openFolder = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    SetLoadStep("dlgM", [this] { SongStoreLoadDialogs(); });
    SetLoadStep("MusicBox", [this] {
        // When a command line is given, ChgCommandMusic runs instead of the list fill.
        if (gCommandLine.isEmpty())
            SongStoreFillMusicBox();
        else
            ChgCommandMusic();
    });
    SetUnloadStep("dlgM", [this] { SongStoreUnloadDialogs(); });
}

void frmFonel::SongStoreLoadDialogs() {
    // The dialog is created once; later calls keep the existing one.
    if (!dlgMWin) dlgMWin = new dlgM(this);
}

void frmFonel::SongStoreFillMusicBox() {
    lvwMusicBox->clear();
    // clear() deletes every row, so the pointer to the current row must be dropped before LvwSet.
    gCurMusicItem = nullptr;
    LvwSet();
}

void frmFonel::SongStoreUnloadDialogs() {
    if (dlgMWin) {
        dlgMWin->close();
        // The pointer is nulled so that SongStoreLoadDialogs creates a new dialog next time.
        dlgMWin->deleteLater();
        dlgMWin = nullptr;
    }
}

// ---------------------------------------------------------------- helpers

QTreeWidgetItem* frmFonel::FindMusicItem(const QString& name) const {
    // Linear scan for an exact match on column 0. It returns the first row with the name, or null
    // when no row has it.
    for (int i = 0, n = lvwMusicBox->topLevelItemCount(); i < n; ++i)
        if (lvwMusicBox->topLevelItem(i)->text(0) == name) return lvwMusicBox->topLevelItem(i);
    return nullptr;
}

void frmFonel::FocusEditor() {
    // The editor is preferred and cm5 is used only when the editor is hidden. When neither is
    // visible, focus does not change.
    if (txt->isVisible()) txt->setFocus();
    else if (cm5 && cm5->isVisible()) cm5->setFocus();
}

void frmFonel::RefreshKeyText() {
    const int idx = cmb->currentIndex();
    // Key text is built only for combo indexes 2 through 40; for any other index pnl keeps its
    // text.
    if (idx < 2 || idx > 40) return;
    const QString note = txt->toPlainText();
    if (idx == 9 && note.isEmpty()) return;   // Type-H keeps what it showed
    pnl->setPlainText(Q(fonel::MakeKeyText(idx, U(note)).text));
}

namespace {

void RemoveRow(frmFonel* w, QTreeWidgetItem* it) {
    if (!it) return;
    // gCurMusicItem is cleared before the delete, so it never points at a deleted row. Deleting an
    // item also takes it out of the tree.
    if (w->gCurMusicItem == it) w->gCurMusicItem = nullptr;
    delete it;
}

QTreeWidgetItem* AddRow(frmFonel* w, const fonel::SongRow& r) {
    // The item is created unparented, and the caller must add it to the list.
    auto* it = new MusicBoxItem();
    it->setText(0, Q(r.Name));
    for (int c = 1; c <= 7; ++c) it->setText(c, Q(r.Column(c)));
    it->setTextAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    // The icon number is kept so that SaveM(Item) can store it again.
    it->setData(0, kIconRole, r.Icon);
    it->setIcon(0, RowIcon(w, r.Icon));
    return it;
}

void SortMusicBox(frmFonel* w) {
    // gSortKey is a 0-based column.
    w->lvwMusicBox->sortItems(w->gSortKey, w->gSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Adds a row for the song, sorted in, and makes it the only selected row and
// the current song.
QTreeWidgetItem* AddCurrentRow(frmFonel* w, const fonel::SongRow& r) {
    QTreeWidgetItem* row = AddRow(w, r);
    w->lvwMusicBox->addTopLevelItem(row);
    SortMusicBox(w);
    w->lvwMusicBox->clearSelection();
    w->lvwMusicBox->setCurrentItem(row);
    w->RowChange(row);
    return row;
}

fonel::SongHeader HeaderOfItem(const QTreeWidgetItem* it) {
    fonel::SongRow r;
    // The header is rebuilt by writing columns 1 to 7 back through SongRow::Column, which maps
    // each column to its header field.
    for (int c = 1; c <= 7; ++c) r.Column(c) = U(it->text(c));
    return r.Header;
}

}  // namespace

// ---------------------------------------------------------------- LvwSet

void frmFonel::LvwSet() {
    WaitCursor wait;
    const fonel::SongStore store = Store(this);
    // The scan runs without returning to the event loop, so the callback repaints the status panel
    // itself to show the "i/n" progress.
    std::vector<fonel::SongRow> rows = store.ScanRows([this](int i, int n) {
        SetStatusText(QStringLiteral("%1/%2曲読込中").arg(i).arg(n));
        stsPanel1->repaint();
    });
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    // All items are built first and added in one call.
    for (const auto& r : rows) items.append(AddRow(this, r));
    lvwMusicBox->addTopLevelItems(items);
    // Every refill resets the sort to column 0 ascending and makes the first row current.
    gSortKey = 0;
    gSortDesc = false;
    SortMusicBox(this);
    if (lvwMusicBox->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = lvwMusicBox->topLevelItem(0);
        lvwMusicBox->setCurrentItem(first);
        RowChange(first);
    }
    SetStatusText(QString());
}

// ---------------------------------------------------------------- RowChange / SaveM

bool frmFonel::RowChange(QTreeWidgetItem* Item, bool keepText) {
    // A null item returns false. A row with the current song's name returns true without loading,
    // so reselecting the current song does nothing.
    if (!Item) return false;
    if (Item->text(0) == lblM->text()) return true;
    const QString name = Item->text(0);
    const fonel::SongStore store = Store(this);
    auto askSave = [this]() -> bool {
        // No prompt is shown when the editor text equals gMusicSaved. Yes returns SaveM's result,
        // No returns true, and Cancel returns false.
        if (txt->toPlainText() == gMusicSaved) return true;
        switch (gPrompt->Ask(fonel::SaveQuestion(U(lblM->text())), fonel::PromptButtons::YesNoCancel)) {
        case fonel::PromptAnswer::Yes: return SaveM();   // a failed save keeps the song
        case fonel::PromptAnswer::No: return true;
        default: return false;
        }
    };
    if (store.SongExists(U(name))) {
        // When gNoSaveAsk is 999, existing songs load without the save question.
        if (gNoSaveAsk != 999 && !askSave()) return false;
        if (!keepText) {
            // gNoRefresh is raised while the text is replaced and then restored to its previous
            // value, not to false, so a caller that had already raised it keeps it raised.
            const bool keep = gNoRefresh;
            gNoRefresh = true;
            txt->setPlainText(Q(store.LoadMusic(U(name))));
            gNoRefresh = keep;
        }
        RefreshMusic();
    } else if (!keepText) {
        if (!askSave()) return false;
        txt->setPlainText(QString());
    }
    lblM->setText(name);
    if (dlgMWin) dlgMWin->FillFromRow(Item);
    // Set after loading, so the loaded text counts as unchanged; later edits are compared against
    // it.
    gMusicSaved = txt->toPlainText();
    RefreshKeyText();
    gCurMusicItem = Item;
    return true;
}

namespace {

// Writes the current song with the given icon and header; reports a failure.
bool WriteSong(frmFonel* w, const QString& icon, const fonel::SongHeader& h) {
    WaitCursor wait;
    const QString name = w->lblM->text();
    const QString note = w->txt->toPlainText();
    // A name whose safe file name is empty gets a warning and writes nothing.
    if (fonel::ToSafeFileName(U(name)).empty()) {
        w->gPrompt->Inform(u"曲名は必ず入力して下さい。", fonel::PromptIcon::Warning);
        return false;
    }
    const fonel::SongStore store = Store(w);
    fonel::SaveResult r = store.SaveSong(U(name), U(icon), h, U(note), w->gSettings.Families,
                                         fonel::DefaultFamilyTextMaker());
    // gMusicSaved follows the song file even when other files failed, so the editor does not count
    // as unsaved, although the function still returns false.
    if (r.songWritten) w->gMusicSaved = note;
    w->RefreshKeyText();
    if (!r.ok()) {
        QString msg = "「" + name + "」を保存できませんでした。";
        // Each path that failed is added on its own line.
        for (const auto& p : r.failed) msg += "\n" + QString::fromStdString(p.string());
        w->SetStatusText("「" + name + "」を保存できませんでした。");
        w->gPrompt->Inform(U(msg), fonel::PromptIcon::Critical);
    }
    return r.ok();
}

// The timbre stored with a song: the item's column when it is a number, else
// the settings' timbre.
QString NeiroOf(const frmFonel* w, const QString& column) {
    long v = 0;
    // Example: column "7" gives "7", while an empty or non-numeric column gives the settings'
    // program.
    if (fonel::ParseNumber(U(column), v)) return QString::number(v);
    return QString::number(w->gSettings.NeiroProgram());
}

}  // namespace

bool frmFonel::SaveM() {
    fonel::SongHeader h;
    // Without the dialog, the singer, genre and comment stay empty.
    if (dlgMWin) {
        h.Kashu = U(dlgMWin->txt[2]->text());
        h.Jan = U(dlgMWin->cmbJan->currentText());
        h.Body = U(dlgMWin->txt[1]->text());
    }
    h.From = gSettings.UserName;
    h.Date = U(NowText());
    h.Tenpo = U(TempoNow(gSettings));
    // The timbre of the song being saved: the one its property dialog holds.
    const int prog = dlgMWin ? dlgMWin->SelectedProgram() : -1;
    h.Neiro = U(prog >= 0 ? QString::number(prog) : QString::number(gSettings.NeiroProgram()));
    return WriteSong(this, QStringLiteral("1"), h);
}

bool frmFonel::SaveM(QTreeWidgetItem* Item) {
    if (!Item) return SaveM();
    fonel::SongHeader h = HeaderOfItem(Item);
    h.Neiro = U(NeiroOf(this, Item->text(fonel::kColNeiro)));
    // The icon number comes from the row's data; a row without that data gives 0.
    return WriteSong(this, QString::number(Item->data(0, kIconRole).toInt()), h);
}

// ---------------------------------------------------------------- AddM / UpdM / DelM

void frmFonel::AddM(bool keepText) {
    WaitCursor wait;
    const QString name = Q(fonel::ToSafeFileName(U(lblM->text())));
    fonel::SongHeader h;
    h.Kashu = U(dlgMWin->txt[2]->text());
    h.From = gSettings.UserName;
    h.Date = U(NowText());
    h.Jan = U(dlgMWin->cmbJan->currentText());
    h.Body = U(dlgMWin->txt[1]->text());
    h.Tenpo = U(TempoNow(gSettings));
    const int prog = dlgMWin->SelectedProgram();
    h.Neiro = U(QString::number(prog >= 0 ? prog : gSettings.NeiroProgram()));
    const fonel::SongStore store = Store(this);
    // AddSong may ask the user through gPrompt. Any outcome other than Done puts the label and the
    // dialog back as they were.
    const fonel::StoreOutcome out = store.AddSong(U(name), h, *gPrompt);
    if (out != fonel::StoreOutcome::Done) {
        if (out == fonel::StoreOutcome::Failed)
            gPrompt->Inform(U("「" + name + "」を保存できませんでした。"), fonel::PromptIcon::Critical);
        // The selected song stays current: name and fields come back from it.
        QTreeWidgetItem* sel = lvwMusicBox->currentItem();
        // The name falls back to the list's current row, then to gCurMusicItem, then to empty.
        lblM->setText(sel ? sel->text(0) : (gCurMusicItem ? gCurMusicItem->text(0) : QString()));
        dlgMWin->RevertFromCurrent();
        return;
    }
    // A song of that name is replaced by the new row.
    while (QTreeWidgetItem* old = FindMusicItem(name)) RemoveRow(this, old);
    lvwMusicBox->clearSelection();
    FocusEditor();
    fonel::SongRow r;
    r.Name = U(name);
    r.Header = h;
    QTreeWidgetItem* row = AddRow(this, r);
    lvwMusicBox->addTopLevelItem(row);
    SortMusicBox(this);
    lvwMusicBox->setCurrentItem(row);
    // The label is cleared so that RowChange's same-name shortcut does not skip the new row.
    lblM->setText(QString());
    if (!keepText) {
        // The melody comes from the song file: empty for a new song; an
        // existing song that was overwritten keeps its melody.
        {
            const bool keep = gNoRefresh;
            gNoRefresh = true;
            txt->setPlainText(QString());
            gNoRefresh = keep;
        }
        // Cleared to match the empty editor, so RowChange does not ask to save.
        gMusicSaved.clear();
        RowChange(row);
    } else {
        // With keepText, the current text counts as saved and RowChange leaves the editor text as
        // it is.
        gMusicSaved = txt->toPlainText();
        RowChange(row, true);
    }
    RefreshKeyText();
}

void frmFonel::UpdM() {
    QTreeWidgetItem* sel = lvwMusicBox->currentItem();
    if (!sel) return;
    const QString oldName = sel->text(0);
    const QString newName = Q(fonel::ToSafeFileName(U(lblM->text())));
    bool otherRow = false;
    for (int i = 0, n = lvwMusicBox->topLevelItemCount(); i < n; ++i) {
        QTreeWidgetItem* it = lvwMusicBox->topLevelItem(i);
        // True when another row already has the new name. It is passed on only when the name
        // actually changes: renaming "A" to "B" while a row "B" exists passes true.
        if (it != sel && it->text(0) == newName) otherRow = true;
    }
    fonel::SongHeader h;
    h.Kashu = U(dlgMWin->txt[2]->text());
    h.Jan = U(dlgMWin->cmbJan->currentText());
    h.Body = U(dlgMWin->txt[1]->text());
    h.Tenpo = U(TempoNow(gSettings));
    const int prog = dlgMWin->SelectedProgram();
    h.Neiro = U(QString::number(prog >= 0 ? prog : gSettings.NeiroProgram()));
    const fonel::StoreOutcome out =
        Store(this).RetitleSong(U(oldName), U(newName), h, otherRow && newName != oldName, *gPrompt);
    if (out != fonel::StoreOutcome::Done) {
        if (out == fonel::StoreOutcome::Failed)
            gPrompt->Inform(U("「" + newName + "」に変更できませんでした。"), fonel::PromptIcon::Critical);
        // On failure, the old name returns to both the label and the dialog field.
        lblM->setText(oldName);
        dlgMWin->txt[0]->setText(oldName);
        return;
    }
    if (newName != oldName) {
        // The song that was overwritten is gone, with its rows.
        for (int i = lvwMusicBox->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* it = lvwMusicBox->topLevelItem(i);
            if (it != sel && it->text(0) == newName) RemoveRow(this, it);
        }
    }
    // The From and Date columns keep their earlier values.
    lblM->setText(newName);
    sel->setText(0, newName);
    sel->setText(fonel::kColKashu, Q(h.Kashu));
    sel->setText(fonel::kColJan, Q(h.Jan));
    sel->setText(fonel::kColBody, Q(h.Body));
    sel->setText(fonel::kColTenpo, Q(h.Tenpo));
    sel->setText(fonel::kColNeiro, Q(h.Neiro));
}

void frmFonel::DelM() {
    const QString name = lblM->text();
    // A name whose safe file name is empty deletes nothing.
    if (fonel::ToSafeFileName(U(name)).empty()) return;
    if (!Store(this).DeleteSong(U(name)))
        gPrompt->Inform(U("「" + name + "」を削除できませんでした。"), fonel::PromptIcon::Critical);
    // The deleted song's row goes (the first selected row when none has its name).
    QTreeWidgetItem* row = FindMusicItem(name);
    if (!row) {
        const auto sel = lvwMusicBox->selectedItems();
        for (int i = 0, n = lvwMusicBox->topLevelItemCount(); i < n && !row; ++i)
            if (sel.contains(lvwMusicBox->topLevelItem(i))) row = lvwMusicBox->topLevelItem(i);
    }
    // p is the position of the removed row, or the row count when none was found. Example: with 5
    // rows, deleting row 4 leaves n = 4, so p is clamped to 3 and the row above becomes current.
    int p = row ? lvwMusicBox->indexOfTopLevelItem(row) : lvwMusicBox->topLevelItemCount();
    RemoveRow(this, row);
    // The deleted song is not offered for saving: that would bring it back.
    gMusicSaved = txt->toPlainText();
    lblM->setText(QString());
    const int n = lvwMusicBox->topLevelItemCount();
    if (n == 0) return;
    if (p >= n) p = n - 1;
    QTreeWidgetItem* next = lvwMusicBox->topLevelItem(p);
    lvwMusicBox->setCurrentItem(next);
    RowChange(next);
}

// ---------------------------------------------------------------- received songs

bool frmFonel::ChkMusicName(QString& Name) {
    std::u16string n = U(Name);
    const fonel::SongStore store = Store(this);
    // Two callbacks: one tells whether a name is already taken by a row or a stored song, and the
    // other asks the user with dlgMName.
    const bool ok = fonel::CheckReceivedName(
        n,
        [&](std::u16string_view s) { return FindMusicItem(Q(s)) != nullptr || store.SongExists(s); },
        [&](std::u16string_view s) {
            gMNameBuf = Q(s);
            // One override cursor is popped while the modal dialog is open and pushed again after
            // it closes.
            QApplication::restoreOverrideCursor();
            dlgMName dlg(this);
            dlg.exec();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The dialog is shown with gMNameBuf holding the name; after exec, gMNameResult and
            // gMNameBuf are read back as the answer.
            fonel::MNameAnswer a{gMNameResult, U(gMNameBuf)};
            if (gMNameResult == 2) gMusicName = gMNameBuf;
            return a;
        });
    // Name changes only when the check succeeds.
    if (ok) Name = Q(n);
    return ok;
}

bool frmFonel::AddMusicBoxItem(QString Name, const QString& Body, const QString& Kashu, const QString& Jan,
                               const QString& From, const QString& Date, const QString& Tenpo,
                               const QString& Neiro, int Icon) {
    Name = Q(fonel::ToSafeFileName(U(Name)));
    // A name with an empty safe file name adds nothing but still returns true.
    if (Name.isEmpty()) return true;
    lblM->setText(Name);
    if (dlgMWin) {
        dlgMWin->txt[0]->setText(Name);
        dlgMWin->txt[1]->setText(Body);
        dlgMWin->txt[2]->setText(Kashu);
        // The index is cleared first so that the edit text does not stay paired with a previously
        // selected item.
        dlgMWin->cmbJan->setCurrentIndex(-1);
        dlgMWin->cmbJan->setEditText(Jan.trimmed());
    }
    // The received tempo becomes the settings' tempo when the list holds it.
    const int t = fonel::FindTenpoText(U(Tenpo));
    // A negative result from FindTenpoText leaves the tempo settings unchanged.
    if (t >= 0) {
        gSettings.TenpoIndex = t;
        gSettings.CalcTenpo();
        if (dlgMWin) dlgMWin->SetTempoIndices(gSettings.OnpuIndex, gSettings.TenpoIndex);
    }
    while (QTreeWidgetItem* old = FindMusicItem(Name)) RemoveRow(this, old);
    fonel::SongRow r;
    r.Name = U(Name);
    r.Icon = Icon;
    r.Header = {U(Kashu), U(From), U(Date), U(Jan), U(Body), U(Tenpo), U(Neiro)};
    // The row is added and made current (RowChange loads it), then saved with the received header.
    // After that the whole list is rebuilt from disk, which resets the sort, and the received
    // song's row is selected again.
    SaveM(AddCurrentRow(this, r));
    lvwMusicBox->clear();
    gCurMusicItem = nullptr;
    LvwSet();
    lvwMusicBox->clearSelection();
    if (QTreeWidgetItem* it = FindMusicItem(Name)) {
        lvwMusicBox->setCurrentItem(it);
        RowChange(it);
    }
    return true;
}

// ---------------------------------------------------------------- list handlers

void frmFonel::lvwMusicBox_Click() {
    QTreeWidgetItem* clicked = nullptr;
    // The last selected row in list order is used: with rows 1 and 3 selected, row 3 is taken.
    for (int i = 0, n = lvwMusicBox->topLevelItemCount(); i < n; ++i)
        if (lvwMusicBox->topLevelItem(i)->isSelected()) clicked = lvwMusicBox->topLevelItem(i);
    // If RowChange refuses, the current row returns to the row named by the label.
    if (clicked && !RowChange(clicked)) {
        if (QTreeWidgetItem* back = FindMusicItem(lblM->text())) lvwMusicBox->setCurrentItem(back);
    }
    FocusEditor();
}

void frmFonel::lvwMusicBox_ColumnClick(int column) {
    // Every header click flips the direction, whichever column is clicked. Right after LvwSet, the
    // first click therefore sorts descending.
    gSortDesc = !gSortDesc;
    gSortKey = column - 1;
    SortMusicBox(this);
    FocusEditor();
}

void frmFonel::lvw_Up() {
    QTreeWidgetItem* cur = lvwMusicBox->currentItem();
    if (!cur) return;
    const int i = lvwMusicBox->indexOfTopLevelItem(cur);
    // Returns when the current row is the top row or is not found.
    if (i < 1) return;
    lvwMusicBox->setCurrentItem(lvwMusicBox->topLevelItem(i - 1));
    // The current row moves before RowChange runs, and is put back if the change is refused.
    if (!RowChange(lvwMusicBox->topLevelItem(i - 1))) lvwMusicBox->setCurrentItem(cur);
}

void frmFonel::lvw_Down() {
    QTreeWidgetItem* cur = lvwMusicBox->currentItem();
    if (!cur) return;
    const int i = lvwMusicBox->indexOfTopLevelItem(cur);
    if (i + 1 >= lvwMusicBox->topLevelItemCount()) return;
    lvwMusicBox->setCurrentItem(lvwMusicBox->topLevelItem(i + 1));
    if (!RowChange(lvwMusicBox->topLevelItem(i + 1))) lvwMusicBox->setCurrentItem(cur);
}

// ---------------------------------------------------------------- toolbar

QToolButton* frmFonel::tbMButton(int index) const {
    const auto acts = tbM->actions();
    // The index is 1-based; any index out of range returns null.
    if (index < 1 || index > acts.size()) return nullptr;
    return qobject_cast<QToolButton*>(tbM->widgetForAction(acts[index - 1]));
}

void frmFonel::PressTbMButton(int index) {
    if (gPlaying) return;
    if (QToolButton* b = tbMButton(index)) {
        b->setDown(true);
        // The button is remembered so that release() in tbM_ButtonClick lifts it after the action.
        gLastButton = b;
    }
    tbM_ButtonClick(index);
}

void frmFonel::tbM_ButtonClick(int index) {
    const auto acts = tbM->actions();
    if (index < 1 || index > acts.size()) return;
    // The index is mapped to the action's key, which selects the branch.
    tbM_ButtonClick(acts[index - 1]->data().toString());
}

void frmFonel::tbM_ButtonClick(const QString& key) {
    if (gPlaying) return;
    // The dialog is made sure to exist before any branch uses dlgMWin.
    SongStoreLoadDialogs();
    // release() runs on every exit, including the early `return release();` paths.
    auto release = [this] {
        if (gLastButton) gLastButton->setDown(false);
        gLastButton = nullptr;
    };
    const QString title = lblM->text();
    if (key == "New") {
        if (txt->toPlainText() != gMusicSaved) {
            switch (gPrompt->Ask(fonel::SaveQuestion(U(title)), fonel::PromptButtons::YesNoCancel)) {
            case fonel::PromptAnswer::Yes:
                if (!SaveM()) return release();
                break;
            case fonel::PromptAnswer::No: break;
            default: return release();
            }
        }
        dlgMWin->setWindowTitle(QStringLiteral("新規曲の指定"));
        for (auto* t : dlgMWin->txt) t->clear();
        dlgMWin->lbl->hide();
        dlgMWin->ShowModal();
        // gDlgOK, read after ShowModal, decides whether the song is added.
        if (gDlgOK) AddM();
    } else if (key == "Open") {
        // Open does nothing when the list is empty.
        if (lvwMusicBox->topLevelItemCount() == 0) return release();
        dlgMWin->setWindowTitle("「" + title + "」の曲名／コメントの変更");
        dlgMWin->lbl->hide();
        dlgMWin->ShowModal();
        if (gDlgOK) UpdM();
    } else if (key == "Save") {
        dlgMWin->setWindowTitle("「" + title + "」の保存");
        // Only the Save branch shows lbl.
        dlgMWin->lbl->show();
        dlgMWin->ShowModal();
        if (gDlgOK) {
            const QString name = lblM->text();
            // This branch runs when the label no longer holds the title that was read before the
            // dialog.
            if (name != title) {
                // Saving under another song's name replaces that song, after asking.
                const fonel::SongStore store = Store(this);
                // The name counts as taken if a row has it or the store reports it taken. Any
                // answer but Yes puts the old title back.
                if (FindMusicItem(name) || store.Taken(U(name))) {
                    if (gPrompt->Ask(fonel::OverwriteQuestion(U(name)), fonel::PromptButtons::YesNo) !=
                        fonel::PromptAnswer::Yes) {
                        lblM->setText(title);
                        dlgMWin->txt[0]->setText(title);
                        return release();
                    }
                    // The stored song's rows are removed whatever DeleteSong returns.
                    store.DeleteSong(U(name));
                    while (QTreeWidgetItem* old = FindMusicItem(name)) RemoveRow(this, old);
                }
                fonel::SongRow r;
                r.Name = U(name);
                r.Header.Kashu = U(dlgMWin->txt[2]->text());
                r.Header.From = gSettings.UserName;
                r.Header.Date = U(NowText());
                r.Header.Jan = U(dlgMWin->cmbJan->currentText());
                r.Header.Body = U(dlgMWin->txt[1]->text());
                r.Header.Tenpo = U(TempoNow(gSettings));
                gCurMusicItem = AddCurrentRow(this, r);
                RefreshKeyText();
            }
            if (SaveM()) {
                // The row shows what was saved.
                if (QTreeWidgetItem* row = FindMusicItem(lblM->text())) {
                    // The row is refilled from the stored file, so its columns (the Date that
                    // SaveM wrote, for example) show what is on disk.
                    const fonel::SongRow saved = Store(this).ReadRow(U(row->text(0)));
                    for (int c = 1; c <= 7; ++c) row->setText(c, Q(saved.Column(c)));
                }
            }
        }
    } else if (key == "Del") {
        // Delete always asks first.
        if (gPrompt->Ask(U("「" + title + "」を削除してよろしいですか？"), fonel::PromptButtons::YesNo) !=
            fonel::PromptAnswer::Yes)
            return release();
        DelM();
    } else if (key == "Folder") {
        const fonel::SongStore store = Store(this);
        fs::path target = store.TextDir();
        if (!title.isEmpty()) {
            const fs::path folder = store.TextFolder(U(title));
            std::error_code ec;
            bool hasFile = false;
            // The song's Text folder is opened only if it holds at least one regular file. An
            // error, such as a missing folder, ends the loop with hasFile false, and TextDir is
            // opened instead.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !hasFile; it.increment(ec))
                hasFile = it->is_regular_file(ec);
            if (hasFile) target = folder;
        }
        if (openFolder) openFolder(QString::fromStdString(target.string()));
    }
    release();
}
