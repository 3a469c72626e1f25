// The song store in the main window: the music box, the current song, the
// store operations, received songs and the music-box toolbar.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

#include "keyentry/MakeKeyText.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"

namespace fs = std::filesystem;

namespace {

QString Q(std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
std::u16string U(const QString& s) { return s.toStdU16String(); }

constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kFileRole = Qt::UserRole + 2;

// The icons of ImageList4, made once: looking an icon up per row is slow.
const QVariant& RowIconData(int icon) {
    static const QVariant none{QIcon()}, kept{QApplication::style()->standardIcon(QStyle::SP_FileIcon)},
        uploaded{QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)};
    return icon == 0 ? none : icon == 4 ? uploaded : kept;
}

// A row of the list holds the song's row itself: its eight texts, its
// icon (kIconRole, and the picture it gives) and, when it is not the file
// the name gives, its file (kFileRole). A list of many songs holds many
// rows, and the rows the store listed move in without a copy; the texts
// become QStrings only when the list asks for them.
// Rows sort by the folded text of the sort column, as the store model does.
class MusicBoxItem : public QTreeWidgetItem {
public:
    static constexpr int kColumns = 8;
    explicit MusicBoxItem(fonel::SongRow row) : row_(std::move(row)) {}

    const fonel::SongRow& Row() const { return row_; }
    void SetRow(fonel::SongRow row) {
        row_ = std::move(row);
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        if (IsText(column, role)) return Q(row_.Column(column));
        if (column == 0 && role == kIconRole) return row_.Icon;
        if (column == 0 && role == kFileRole)
            return row_.File.empty() ? QVariant() : QVariant(QByteArray::fromStdString(row_.File.string()));
        if (column == 0 && role == Qt::DecorationRole) return RowIconData(row_.Icon);
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (IsText(column, role)) {
            std::u16string text = U(value.toString());
            if (row_.Column(column) == text) return;
            row_.Column(column) = std::move(text);
        } else if (column == 0 && role == kIconRole) {
            row_.Icon = value.toInt();
        } else if (column == 0 && role == kFileRole) {
            row_.File = std::filesystem::path(value.toByteArray().toStdString());
        } else {
            return QTreeWidgetItem::setData(column, role, value);
        }
        emitDataChanged();
    }
    bool operator<(const QTreeWidgetItem& other) const override {
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        return Compare(*this, other, c) < 0;
    }
    // Compared in place: a sort of many rows makes many comparisons.
    static int Compare(const QTreeWidgetItem& x, const QTreeWidgetItem& y, int c) {
        const auto* a = dynamic_cast<const MusicBoxItem*>(&x);
        const auto* b = dynamic_cast<const MusicBoxItem*>(&y);
        if (a && b) return fonel::CompareSongText(a->row_.Column(c), b->row_.Column(c));
        return fonel::CompareSongText(U(x.text(c)), U(y.text(c)));
    }
    // The text of column c of a row of the list.
    static std::u16string Text(const QTreeWidgetItem& x, int c) {
        if (const auto* a = dynamic_cast<const MusicBoxItem*>(&x)) return a->row_.Column(c);
        return U(x.text(c));
    }

private:
    static bool IsText(int column, int role) {
        return (role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0 && column < kColumns;
    }
    fonel::SongRow row_;
};

// The timbre column is right-aligned for every row at once.
class RightAligned : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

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
const ButtonDef kTbM[] = {
    {"New", "新規 F6...", "新規に作成する曲名を付けます。", QStyle::SP_FileIcon},
    {"Open", "変更 F7...", "曲名やコメントの変更を行います。", QStyle::SP_FileDialogDetailedView},
    {"Save", "保存 F8...", "編集中の曲を保存します。", QStyle::SP_DialogSaveButton},
    {"Del", "削除 F9", "選択している曲を削除します。", QStyle::SP_TrashIcon},
    {"Folder", "ﾌｫﾙﾀﾞ ", "曲が保存されているﾌｫﾙﾀﾞをｴｸｽﾌﾟﾛｰﾗで開きます", QStyle::SP_DirOpenIcon},
};

QString NowText() {
    const QDateTime now = QDateTime::currentDateTime();
    return Q(fonel::DateText(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                             now.time().minute()));
}

QString TempoNow(const fonel::Settings& s) {
    if (s.OnpuIndex >= 0 && s.TenpoIndex >= 0)
        return Q(fonel::TempoText(fonel::StoredTempo(s.TempoValue(), s.OnpuData())));
    return Q(fonel::TempoText(60.0 / s.gTenpoUnit / 4.0));
}

}  // namespace

// The music box's key and mouse handlers.
class MusicBoxFilter : public QObject {
public:
    explicit MusicBoxFilter(MusicBoxPanel* w) : QObject(w), w_(w) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        QTreeWidget* lv = w_->lvwMusicBox;
        if (o == lv->viewport()) {
            if (e->type() == QEvent::MouseButtonRelease) {
                // Click: after the list has set its selection.
                QTimer::singleShot(0, w_, [w = w_] { w->lvwMusicBox_Click(); });
            }
            return false;
        }
        if (o != lv) return false;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (lv->topLevelItemCount() == 0) return false;
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
                pressSeen_ = true;
                // Cancel (or a failed save) keeps the selection.
                return !w_->Songs().KeyMoveAllowed();
            }
            // Every other key (typed letters included) goes back to the editor.
            w_->peers_.FocusEditor();
            return true;
        }
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->isAutoRepeat()) return false;
            // An Up or Down whose press the list did not see was pressed in the
            // editor and handed over: the list has not moved by itself.
            if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && !pressSeen_) w_->gLvwKeyMove = true;
            pressSeen_ = false;
            KeyUp(k->key(), k->modifiers());
            return true;
        }
        return false;
    }

private:
    void KeyUp(int key, Qt::KeyboardModifiers mods) {
        QTreeWidget* lv = w_->lvwMusicBox;
        if (lv->topLevelItemCount() == 0) {
            w_->peers_.FocusEditor();
            return;
        }
        if (key != Qt::Key_Up && key != Qt::Key_Down) return;
        if (w_->gLvwKeyMove) {
            const int dir = key == Qt::Key_Up ? -1 : 1;
            QTreeWidgetItem* cur = lv->currentItem();
            int i = cur ? lv->indexOfTopLevelItem(cur) : -1;
            if (i >= 0 && mods != Qt::ShiftModifier) {
                cur->setSelected(false);
                w_->peers_.FocusEditor();
            }
            const int n = lv->topLevelItemCount();
            if (i >= 0 && i + dir >= 0 && i + dir < n) {
                QTreeWidgetItem* next = lv->topLevelItem(i + dir);
                lv->setCurrentItem(next, 0,
                                   mods == Qt::ShiftModifier ? QItemSelectionModel::Select
                                                             : QItemSelectionModel::ClearAndSelect);
            } else {
                if (cur) cur->setSelected(true);
                w_->peers_.FocusEditor();
            }
        }
        if (QTreeWidgetItem* it = lv->currentItem()) {
            if (!w_->RowChange(it)) {
                if (QTreeWidgetItem* back = w_->FindMusicItem(w_->lblM->text())) lv->setCurrentItem(back);
            }
        }
        w_->gLvwKeyMove = false;
    }
    MusicBoxPanel* w_;
    bool pressSeen_ = false;
};

MusicBoxPanel::MusicBoxPanel(PartFrame& frame, MusicBoxPeers& peers, AppContext& ctx, QWidget* lvwArea,
                             QVBoxLayout* lvwAreaLayout, QWidget* pic, QHBoxLayout* picLayout)
    : QObject(frame.Window()), frame_(frame), peers_(peers), ctx_(ctx) {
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
    lvwMusicBox->setSortingEnabled(false);
    lvwMusicBox->setColumnCount(8);
    lvwMusicBox->setHeaderLabels(
        {"曲名", "ミュージシャン", "作成者", "日時", "ジャンル", "コメント", "テンポ", "音色"});
    const int widths[] = {1770, 1440, 1770, 1770, 1440, 1440, 1440, 50};
    for (int c = 0; c < 8; ++c) lvwMusicBox->header()->resizeSection(c, widths[c] / 15);
    lvwMusicBox->headerItem()->setTextAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    lvwMusicBox->setItemDelegateForColumn(7, new RightAligned(lvwMusicBox));
    lvwMusicBox->header()->setSectionsClickable(true);
    lvwMusicBox->header()->setStretchLastSection(false);
    lvwAreaLayout->addWidget(lvwMusicBox, 1);
    connect(lvwMusicBox->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { lvwMusicBox_ColumnClick(c + 1); });
    auto* filter = new MusicBoxFilter(this);
    lvwMusicBox->installEventFilter(filter);
    lvwMusicBox->viewport()->installEventFilter(filter);

    tbM = new QToolBar(pic);
    tbM->setObjectName("tbM");
    tbM->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbM->setIconSize(QSize(16, 16));
    for (const auto& b : kTbM) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a =
            tbM->addAction(frame_.Window()->style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName("tbM_" + key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        connect(a, &QAction::triggered, this, [this, key] { tbM_ButtonClick(key); });
    }
    picLayout->insertWidget(0, tbM);

    openFolder = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    frame_.SetLoadStep("dlgM", [this] { LoadDialogs(); });
    frame_.SetLoadStep("MusicBox", [this] {
        if (peers_.CommandLine().isEmpty())
            FillMusicBox();
        else
            ChgCommandMusic();
    });
    frame_.SetUnloadStep("dlgM", [this] { UnloadDialogs(); });
}

MusicBoxPanel::~MusicBoxPanel() = default;

QString MusicBoxPanel::SongName() const { return lblM->text(); }

void MusicBoxPanel::SetSongName(const QString& name) { lblM->setText(name); }

std::vector<std::u16string> MusicBoxPanel::SelectedTitles() const {
    std::vector<std::u16string> titles;
    for (int i = 0, n = lvwMusicBox->topLevelItemCount(); i < n; ++i)
        if (lvwMusicBox->topLevelItem(i)->isSelected())
            titles.push_back(U(lvwMusicBox->topLevelItem(i)->text(0)));
    return titles;
}

void MusicBoxPanel::LoadDialogs() {
    if (!dlgMWin) dlgMWin = new dlgM(frame_.Window(), ctx_, *this);
}

void MusicBoxPanel::FillMusicBox() {
    lvwMusicBox->clear();
    gCurMusicItem = nullptr;
    LvwSet();
}

void MusicBoxPanel::UnloadDialogs() {
    if (dlgMWin) {
        dlgMWin->close();
        dlgMWin->deleteLater();
        dlgMWin = nullptr;
    }
}

// ---------------------------------------------------------------- helpers

QTreeWidgetItem* MusicBoxPanel::FindMusicItem(const QString& name) const {
    const int i = const_cast<MusicBoxPanel*>(this)->Songs().FindRow(U(name));
    return i < 0 ? nullptr : lvwMusicBox->topLevelItem(i);
}

namespace {

QTreeWidgetItem* MakeItem(fonel::SongRow r) { return new MusicBoxItem(std::move(r)); }

// Questions through the program's prompt.
class WindowPrompt : public fonel::UserPrompt {
public:
    explicit WindowPrompt(AppContext& ctx) : ctx_(ctx) {}
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon) override {
        return ctx_.prompt.Ask(text, buttons, icon);
    }

private:
    AppContext& ctx_;
};

}  // namespace

// The window's side of the music box: the list, the editor, lblM and dlgM.
class SongsHost : public fonel::MusicBoxHost {
public:
    explicit SongsHost(MusicBoxPanel& w) : w_(w) {}
    QTreeWidget* lv() const { return w_.lvwMusicBox; }
    QTreeWidgetItem* item(int i) const { return lv()->topLevelItem(i); }

    int RowCount() const override { return lv()->topLevelItemCount(); }
    fonel::SongRow Row(int i) const override {
        fonel::SongRow r;
        const QTreeWidgetItem* it = item(i);
        if (!it) return r;
        if (const auto* mi = dynamic_cast<const MusicBoxItem*>(it)) return mi->Row();
        r.Name = U(it->text(0));
        for (int c = 1; c <= 7; ++c) r.Column(c) = U(it->text(c));
        r.Icon = it->data(0, kIconRole).toInt();
        r.File = std::filesystem::path(it->data(0, kFileRole).toByteArray().toStdString());
        return r;
    }
    bool IsSelected(int i) const override { return item(i) && item(i)->isSelected(); }
    int CurrentRow() const override {
        QTreeWidgetItem* c = lv()->currentItem();
        return c ? lv()->indexOfTopLevelItem(c) : -1;
    }
    void SelectRow(int i, bool only) override {
        QTreeWidgetItem* it = item(i);
        if (!it) return;
        lv()->setCurrentItem(it, 0, only ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
        lv()->scrollToItem(it);
    }
    void ClearSelection() override { lv()->clearSelection(); }
    int InsertRow(const fonel::SongRow& r) override {
        QTreeWidgetItem* it = MakeItem(r);
        if (!Ordered()) {
            lv()->addTopLevelItem(it);
            w_.SortMusicBox();
            MarkOrdered();
            return lv()->indexOfTopLevelItem(it);
        }
        // The list is in order: the row goes where the sort would put it,
        // after the rows that compare equal, without sorting every row again.
        const int col = w_.gSortKey;
        const std::u16string& key = r.Column(col);
        int lo = 0, hi = lv()->topLevelItemCount();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = fonel::CompareSongText(key, MusicBoxItem::Text(*item(mid), col));
            if (w_.gSortDesc ? c <= 0 : c >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        lv()->insertTopLevelItem(lo, it);
        return lo;
    }
    void SetRow(int i, const fonel::SongRow& r) override {
        QTreeWidgetItem* it = item(i);
        if (!it) return;
        // A changed sort key leaves the row where it is until the next sort.
        if (MusicBoxItem::Text(*it, w_.gSortKey) != r.Column(w_.gSortKey)) sortedBy_ = -1;
        if (auto* mi = dynamic_cast<MusicBoxItem*>(it)) return mi->SetRow(r);
        it->setText(0, Q(r.Name));
        for (int c = 1; c <= 7; ++c) it->setText(c, Q(r.Column(c)));
    }
    void RemoveRow(int i) override {
        QTreeWidgetItem* it = item(i);
        if (!it) return;
        if (w_.gCurMusicItem == it) w_.gCurMusicItem = nullptr;
        delete it;
    }
    void SetRows(std::vector<fonel::SongRow> rows) override {
        lv()->clear();
        w_.gCurMusicItem = nullptr;
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size()));
        for (auto& r : rows) items.append(MakeItem(std::move(r)));
        rows = {};
        lv()->addTopLevelItems(items);
        w_.gSortKey = 0;
        w_.gSortDesc = false;
        // Rows given in order need only the sort shown.
        if (InOrder())
            lv()->header()->setSortIndicator(0, Qt::AscendingOrder);
        else
            w_.SortMusicBox();
        MarkOrdered();
    }
    bool InOrder() const {
        for (int i = 1, n = lv()->topLevelItemCount(); i < n; ++i)
            if (MusicBoxItem::Compare(*item(i), *item(i - 1), 0) < 0) return false;
        return true;
    }
    // The rows are in the order of the sort last made here.
    bool Ordered() const { return sortedBy_ == w_.gSortKey && sortedDesc_ == w_.gSortDesc; }
    void MarkOrdered() {
        sortedBy_ = w_.gSortKey;
        sortedDesc_ = w_.gSortDesc;
    }
    int sortedBy_ = -1;
    bool sortedDesc_ = false;
    void Progress(int i, int n) override {
        if (n < 0) {
            w_.frame_.SetStatusText(QString());
            return;
        }
        w_.frame_.SetStatusText(QStringLiteral("%1/%2曲読込中").arg(i).arg(n));
        w_.frame_.RepaintStatus();
    }
    void SetCurMusicItem(int i) override { w_.gCurMusicItem = i < 0 ? nullptr : item(i); }

    std::u16string NoteText() const override { return w_.peers_.TypedText(); }
    void SetNoteText(const std::u16string& text) override { w_.peers_.SetNoteText(text); }
    std::u16string MusicSaved() const override { return U(w_.gMusicSaved); }
    void SetMusicSaved(const std::u16string& text) override { w_.gMusicSaved = Q(text); }
    void RefreshMusic() override { w_.peers_.RefreshMusic(); }
    void RefreshKeyText() override { w_.peers_.RefreshKeyText(); }
    void FocusEditor() override { w_.peers_.FocusEditor(); }
    bool Playing() const override { return w_.peers_.Playing(); }

    std::u16string SongName() const override { return U(w_.lblM->text()); }
    void SetSongName(const std::u16string& name) override { w_.lblM->setText(Q(name)); }
    fonel::SongFields Fields() const override {
        fonel::SongFields f;
        if (dlgM* d = w_.dlgMWin) {
            f.Kashu = U(d->Musician());
            f.Jan = U(d->Genre());
            f.Body = U(d->Comment());
            f.Program = d->SelectedProgram();
        }
        return f;
    }
    void FillFields(const fonel::SongRow& row) override {
        if (w_.dlgMWin) w_.dlgMWin->FillFromRow(row);
    }
    void RevertFields() override {
        if (w_.dlgMWin) w_.dlgMWin->RevertFromCurrent();
    }
    bool EditProperties(fonel::PropertyMode mode) override {
        w_.LoadDialogs();
        dlgM* d = w_.dlgMWin;
        const QString title = w_.lblM->text();
        switch (mode) {
            case fonel::PropertyMode::New:
                d->setWindowTitle(QStringLiteral("新規曲の指定"));
                d->ClearFields();
                d->ShowRenameNote(false);
                break;
            case fonel::PropertyMode::Change:
                d->setWindowTitle("「" + title + "」の曲名／コメントの変更");
                d->ShowRenameNote(false);
                break;
            case fonel::PropertyMode::Save:
                d->setWindowTitle("「" + title + "」の保存");
                d->ShowRenameNote(true);
                break;
        }
        d->ShowModal();
        return w_.gDlgOK;
    }
    fonel::MNameAnswer AskReceivedName(std::u16string_view s) override {
        QApplication::restoreOverrideCursor();
        dlgMName dlg(w_.frame_.Window(), w_.ctx_.prompt, Q(s));
        dlg.exec();
        const MNameResult& r = dlg.Result();
        if (r.answer == 2) w_.gMusicName = r.name;
        return {r.answer, U(r.name)};
    }

    std::u16string UserName() const override { return Prefs().UserName; }
    std::u16string TempoText() const override { return U(TempoNow(Prefs())); }
    int SettingsProgram() const override { return Prefs().NeiroProgram(); }
    void SetTempoText(const std::u16string& tempo) override {
        // The received tempo becomes the settings' tempo when the list holds it.
        const int t = fonel::FindTenpoText(tempo);
        if (t < 0) return;
        Prefs().TenpoIndex = t;
        Prefs().CalcTenpo();
        w_.ctx_.settings.Notify(SettingsModel::Tempo);
    }
    std::u16string Now() const override { return U(NowText()); }
    std::array<bool, 39> Families() const override { return Prefs().Families; }
    void OpenFolder(const std::filesystem::path& folder) override {
        const QString path = QString::fromStdString(folder.string());
        // Without a file manager the click would do nothing at all: say where the songs are.
        if (!w_.openFolder || !w_.openFolder(path))
            w_.frame_.SetStatusText(
                QStringLiteral("フォルダを開けるファイルマネージャがありません（%1）").arg(path));
    }
    void SetStatus(const std::u16string& text) override { w_.frame_.SetStatusText(Q(text)); }

private:
    fonel::Settings& Prefs() const { return w_.ctx_.settings.Values(); }
    MusicBoxPanel& w_;
};

std::optional<fonel::SongRow> MusicBoxPanel::CurrentSongRow() const {
    const int i = RowOf(lvwMusicBox->currentItem());
    if (i < 0) return std::nullopt;
    return SongsHost(const_cast<MusicBoxPanel&>(*this)).Row(i);
}

int MusicBoxPanel::SongProgram() const { return dlgMWin ? dlgMWin->SelectedProgram() : -1; }

int MusicBoxPanel::RowOf(QTreeWidgetItem* it) const { return it ? lvwMusicBox->indexOfTopLevelItem(it) : -1; }

void MusicBoxPanel::SortMusicBox() {
    lvwMusicBox->sortItems(gSortKey, gSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

fonel::MusicBox& MusicBoxPanel::Songs() {
    if (!songs_ || songs_->Store().Root() != ctx_.storeRoot) {
        if (!songsHost_) songsHost_ = std::make_unique<SongsHost>(*this);
        if (!songsPrompt_) songsPrompt_ = std::make_unique<WindowPrompt>(ctx_);
        songs_ =
            std::make_unique<fonel::MusicBox>(*songsHost_, fonel::SongStore(ctx_.storeRoot), *songsPrompt_);
    }
    return *songs_;
}

// ---------------------------------------------------------------- forwarded to the model

void MusicBoxPanel::LvwSet() {
    WaitCursor wait;
    Songs().LvwSet();
}

bool MusicBoxPanel::RowChange(QTreeWidgetItem* Item, bool keepText) {
    return Songs().RowChange(RowOf(Item), keepText);
}

bool MusicBoxPanel::SaveM() {
    WaitCursor wait;
    return Songs().SaveM();
}

bool MusicBoxPanel::SaveM(QTreeWidgetItem* Item) {
    WaitCursor wait;
    return Item ? Songs().SaveM(RowOf(Item)) : Songs().SaveM();
}

void MusicBoxPanel::AddM(bool keepText) { Songs().AddM(keepText); }

void MusicBoxPanel::UpdM() { Songs().UpdM(); }

void MusicBoxPanel::DelM() { Songs().DelM(); }

bool MusicBoxPanel::ChkMusicName(QString& Name) {
    std::u16string n = U(Name);
    const bool ok = Songs().ChkMusicName(n);
    if (ok) Name = Q(n);
    return ok;
}

bool MusicBoxPanel::AddMusicBoxItem(QString Name, const QString& Body, const QString& Kashu,
                                    const QString& Jan, const QString& From, const QString& Date,
                                    const QString& Tenpo, const QString& Neiro, int Icon) {
    WaitCursor wait;
    return Songs().AddMusicBoxItem(U(Name), U(Body), U(Kashu), U(Jan), U(From), U(Date), U(Tenpo), U(Neiro),
                                   Icon);
}

void MusicBoxPanel::lvwMusicBox_Click() { Songs().Click(); }

void MusicBoxPanel::lvwMusicBox_ColumnClick(int column) {
    gSortDesc = !gSortDesc;
    gSortKey = column - 1;
    SortMusicBox();
    peers_.FocusEditor();
}

void MusicBoxPanel::lvw_Up() { Songs().Step(-1); }

void MusicBoxPanel::lvw_Down() { Songs().Step(1); }

// ---------------------------------------------------------------- toolbar

QToolButton* MusicBoxPanel::tbMButton(int index) const {
    const auto acts = tbM->actions();
    if (index < 1 || index > acts.size()) return nullptr;
    return qobject_cast<QToolButton*>(tbM->widgetForAction(acts[index - 1]));
}

void MusicBoxPanel::PressTbMButton(int index) {
    if (peers_.Playing()) return;
    if (QToolButton* b = tbMButton(index)) {
        b->setDown(true);
        frame_.SetLastButton(b);
    }
    tbM_ButtonClick(index);
}

void MusicBoxPanel::tbM_ButtonClick(int index) {
    const auto acts = tbM->actions();
    if (index < 1 || index > acts.size()) return;
    tbM_ButtonClick(acts[index - 1]->data().toString());
}

void MusicBoxPanel::tbM_ButtonClick(const QString& key) {
    if (peers_.Playing()) return;
    LoadDialogs();
    Songs().ButtonClick(U(key));
    frame_.ReleaseLastButton();
    RaiseButtons(tbM);
}

bool MusicBoxPanel::SongHasOwnTimbre() const {
    QTreeWidgetItem* row = lvwMusicBox ? lvwMusicBox->currentItem() : nullptr;
    return row && row->isSelected() && !row->text(fonel::kColNeiro).trimmed().isEmpty();
}
