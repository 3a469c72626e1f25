// The song store in the main window: the music box, the current song, the
// store operations, received songs and the music-box toolbar.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QToolButton>
#include <QPainter>
#include <QStaticText>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <numeric>

#include "keyentry/MakeKeyText.h"
#include "platform/QtText.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"
#include "shell/WindowLayout.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongStore.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"

namespace fs = std::filesystem;

namespace {

// The icons of ImageList4, made once: looking an icon up per row is slow.
const QVariant& RowIconData(int icon) {
    static const QVariant none{QIcon()}, kept{QApplication::style()->standardIcon(QStyle::SP_FileIcon)},
        uploaded{QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)};
    return icon == 0 ? none : icon == 4 ? uploaded : kept;
}

const char* const kHeaders[] = {"曲名",     "ミュージシャン", "作成者", "日時",
                                "ジャンル", "コメント",       "テンポ", "音色"};
constexpr int kDesignWidths[] = {1770, 1440, 1770, 1770, 1440, 1440, 1440, 50};  // twips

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

// A toolbar picture that greys as its caption does when the button is
// greyed: the style's own greying leaves a black-and-white picture nearly
// as dark as it was, so a greyed button looked as if it still worked.
QIcon FadingIcon(const QIcon& icon, const QToolBar* bar) {
    const QColor caption = bar->palette().color(QPalette::Disabled, QPalette::ButtonText);
    const int floor = qGray(caption.rgb());
    QIcon out;
    for (const QSize& size : {bar->iconSize(), bar->iconSize() * 2}) {
        const QPixmap normal = icon.pixmap(size);
        QImage faded = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        // Grey, and no darker than the greyed caption.
        for (int y = 0; y < faded.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x) {
                const int g = floor + qGray(line[x]) * (255 - floor) / 255;
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        out.addPixmap(normal, QIcon::Normal);
        out.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    }
    return out;
}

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

// The rows of the music box: the store's rows themselves, in the order the
// list shows them. A row's texts become QStrings only when the view asks
// for a row it draws, so a store of many songs costs the list nothing per
// song beyond the row it already has. The rows stay where they were put:
// the listed ones where the listing left them, later ones in places that
// never move (a new row takes a place left by a removed one). The list's
// order is a list of those places, so adding, removing and sorting move
// only numbers.
class MusicBoxModel : public QAbstractTableModel {
public:
    static constexpr int kColumns = 8;
    explicit MusicBoxModel(QObject* parent) : QAbstractTableModel(parent) {}

    int Count() const { return static_cast<int>(order_.size()); }
    // What a cell shows: the name as every message names the song, a byte
    // CP932 leaves undefined as "<80>" (the font has no glyph of its own
    // for it); the header values as they are.
    static QString Shown(const fonel::SongRow& r, int column) {
        return Q(column == 0 ? fonel::ShownName(r.Name) : r.Column(column));
    }
    const fonel::SongRow& Row(int i) const { return At(order_[static_cast<size_t>(i)]); }

    void Insert(int at, fonel::SongRow r) {
        std::uint32_t place = 0;
        if (free_.empty()) {
            place = static_cast<std::uint32_t>(listed_.size() + added_.size());
            added_.push_back(std::move(r));
        } else {
            place = free_.back();
            free_.pop_back();
            At(place) = std::move(r);
            Forget(place);
        }
        beginInsertRows({}, at, at);
        order_.insert(order_.begin() + at, place);
        endInsertRows();
    }
    void Remove(int i) {
        beginRemoveRows({}, i, i);
        const std::uint32_t place = order_[static_cast<size_t>(i)];
        order_.erase(order_.begin() + i);
        At(place) = {};
        Forget(place);
        free_.push_back(place);
        endRemoveRows();
    }
    void Set(int i, fonel::SongRow r) {
        At(order_[static_cast<size_t>(i)]) = std::move(r);
        Forget(order_[static_cast<size_t>(i)]);
        emit dataChanged(index(i, 0), index(i, kColumns - 1));
    }
    void SetIcon(int i, int icon) {
        At(order_[static_cast<size_t>(i)]).Icon = icon;
        Forget(order_[static_cast<size_t>(i)]);
        emit dataChanged(index(i, 0), index(i, 0), {Qt::DecorationRole});
    }
    void Reset(std::vector<fonel::SongRow> rows) {
        beginResetModel();
        listed_ = std::move(rows);
        added_.clear();
        order_.resize(listed_.size());
        std::iota(order_.begin(), order_.end(), 0u);
        free_.clear();
        ForgetShown();
        endResetModel();
    }

    // What a cell showed when it was last drawn: its text, cut to its
    // room and laid out. Kept for the cells drawn lately until their row
    // changes, so drawing a row lays out no text.
    struct ShownText {
        QStaticText text;  // in the font the cells were drawn in
        int room = -1;
    };
    // The list draws in font: what was drawn in another goes.
    void UseFont(const QFont& font) const {
        if (font == shownFont_) return;
        ForgetShown();
        shownFont_ = font;
    }
    ShownText& Text(int row, int column, const QFont& font) const {
        UseFont(font);
        const quint64 key = quint64(order_[static_cast<size_t>(row)]) * kColumns + quint64(column);
        if (texts_.size() >= kShownTexts && !texts_.contains(key)) texts_.clear();
        return texts_[key];
    }
    // A row as drawn whole in its last two looks (a row is selected and
    // unselected again), the latest first; kept for the rows drawn lately
    // until the row changes.
    struct ShownRow {
        QPixmap picture[2];
        quint64 look[2] = {0, 0};
    };
    // The picture of row in that look; null when there is none.
    const QPixmap* Picture(int row, quint64 look) const {
        auto it = pictures_.find(order_[static_cast<size_t>(row)]);
        if (it == pictures_.end()) return nullptr;
        ShownRow& r = *it;
        if (r.picture[0].isNull() || r.look[0] != look) {
            if (r.picture[1].isNull() || r.look[1] != look) return nullptr;
            std::swap(r.picture[0], r.picture[1]);
            std::swap(r.look[0], r.look[1]);
        }
        return &r.picture[0];
    }
    // Row as drawn in that look; its pictures in sum stay within budget
    // pixels (past it, those of every row go: a list scrolled through
    // keeps none of the rows it passed).
    const QPixmap& Keep(int row, quint64 look, QPixmap picture, qint64 budget) const {
        const qint64 pixels = Pixels(picture);
        if (held_ + pixels > budget) ForgetPictures();
        ShownRow& r = pictures_[order_[static_cast<size_t>(row)]];
        held_ += pixels - Pixels(r.picture[1]);
        r.picture[1] = std::move(r.picture[0]);
        r.look[1] = r.look[0];
        r.picture[0] = std::move(picture);
        r.look[0] = look;
        return r.picture[0];
    }
    void ForgetPictures() const {
        pictures_.clear();
        held_ = 0;
    }
    void ForgetShown() const {
        texts_.clear();
        ForgetPictures();
    }

    // Asked for every row at each layout of the view: answered without a call more.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (parent.isValid() || row < 0 || column < 0 || row >= Count() || column >= kColumns) return {};
        return createIndex(row, column);
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Count(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        // A flat list: the view never asks a row for children.
        return i.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!i.isValid() || i.row() >= Count() || i.column() >= kColumns) return {};
        const fonel::SongRow& r = Row(i.row());
        switch (role) {
            case Qt::DisplayRole: return Shown(r, i.column());
            case Qt::DecorationRole: return i.column() == 0 ? RowIconData(r.Icon) : QVariant();
            case Qt::TextAlignmentRole: return Alignment(i.column());
            default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= kColumns) return {};
        if (role == Qt::DisplayRole) return QString::fromUtf8(kHeaders[section]);
        if (role == Qt::TextAlignmentRole) return Alignment(section);
        return {};
    }
    // Stable, by the folded text of the column, as the store sorts its rows;
    // the selection and the current row stay with their rows.
    void sort(int column, Qt::SortOrder order) override {
        if (column < 0 || column >= kColumns) return;
        const bool descending = order == Qt::DescendingOrder;
        std::vector<std::uint32_t> sorted = order_;
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = fonel::CompareSongText(At(a).Column(column), At(b).Column(column));
            return descending ? c > 0 : c < 0;
        });
        if (sorted == order_) return;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> rowOf(listed_.size() + added_.size(), -1);
        for (size_t i = 0; i < sorted.size(); ++i) rowOf[sorted[i]] = static_cast<int>(i);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& p : from)
            to.append(index(rowOf[order_[static_cast<size_t>(p.row())]], p.column()));
        order_ = std::move(sorted);
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    // The timbre column is right-aligned.
    static QVariant Alignment(int column) {
        return static_cast<int>((column == fonel::kColNeiro ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
    }
    const fonel::SongRow& At(std::uint32_t place) const {
        return place < listed_.size() ? listed_[place] : added_[place - listed_.size()];
    }
    fonel::SongRow& At(std::uint32_t place) {
        return place < listed_.size() ? listed_[place] : added_[place - listed_.size()];
    }
    std::vector<fonel::SongRow> listed_;  // places 0.. : the rows the list was filled with
    std::deque<fonel::SongRow> added_;    // the places after them
    std::vector<std::uint32_t> order_;    // the places, in list order
    std::vector<std::uint32_t> free_;     // places of removed rows

    // What the rows drawn lately showed: texts by place and column,
    // pictures by place.
    static constexpr qsizetype kShownTexts = 4096;
    static qint64 Pixels(const QPixmap& p) { return qint64(p.width()) * p.height(); }
    void Forget(std::uint32_t place) {
        if (!texts_.isEmpty())
            for (int c = 0; c < kColumns; ++c) texts_.remove(quint64(place) * kColumns + quint64(c));
        if (auto it = pictures_.find(place); it != pictures_.end()) {
            held_ -= Pixels(it->picture[0]) + Pixels(it->picture[1]);
            pictures_.erase(it);
        }
    }
    mutable QHash<quint64, ShownText> texts_;
    mutable QHash<std::uint32_t, ShownRow> pictures_;
    mutable qint64 held_ = 0;  // pixels of the pictures
    mutable QFont shownFont_;
};

namespace {
// The palette's colours a cell is drawn in, as the style's item delegate picks them.
QPalette::ColorGroup ColorGroupOf(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}
}  // namespace

// Every row is as high as a line of Japanese and Latin text with an icon
// beside it, in the list's font: measured once per font, not per row, so
// the rows are not higher or lower with whichever song sorts first.
int RowHeight(const QAbstractItemView* view) {
    QStyleOptionViewItem o;
    o.initFrom(view);
    o.font = view->font();
    o.fontMetrics = QFontMetrics(o.font);
    o.text = QStringLiteral("曲名 Ag");
    o.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    o.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
    o.icon = RowIconData(1).value<QIcon>();
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), view).height();
}

// A cell, drawn with the text it showed last (MusicBoxModel::Text): the
// style's item delegate laid out each cell's text anew at every paint,
// three times over (measure, cut, draw), with the fallback fonts Japanese
// needs. Icon and text are placed as the style's item delegate places them.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(const MusicBoxModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= model_->Count() || option.rect.isEmpty()) return;
        const QWidget* w = option.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, p, w);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = ColorGroupOf(option);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const int icon = index.column() == 0 ? model_->Row(index.row()).Icon : 0;
        QRect room = option.rect.adjusted(margin, 0, -margin, 0);
        if (icon != 0) {
            const QSize size = option.decorationSize;
            const QIcon::Mode mode = group == QPalette::Disabled ? QIcon::Disabled
                                     : selected                  ? QIcon::Selected
                                                                 : QIcon::Normal;
            const int y = option.rect.top() + (option.rect.height() - size.height()) / 2;
            p->drawPixmap(QRect(QPoint(option.rect.left() + margin, y), size),
                          IconPixmap(icon, mode, size, p->device()->devicePixelRatio()));
            room.setLeft(room.left() + size.width() + 2 * margin);
        }
        if (room.width() <= 0) return;
        MusicBoxModel::ShownText& c = model_->Text(index.row(), index.column(), option.font);
        if (c.room != room.width()) {
            const QString full = MusicBoxModel::Shown(model_->Row(index.row()), index.column());
            c.text.setText(QFontMetrics(option.font).elidedText(full, Qt::ElideRight, room.width()));
            c.text.setTextFormat(Qt::PlainText);
            c.text.prepare(QTransform(), option.font);
            c.room = room.width();
        }
        const QSizeF size = c.text.size();
        // The timbre column is right-aligned.
        const qreal x = index.column() == fonel::kColNeiro ? room.right() + 1 - size.width() : room.left();
        const qreal y = room.top() + (room.height() - size.height()) / 2;
        p->save();
        p->setFont(option.font);
        p->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawStaticText(QPointF(x, y), c.text);
        p->restore();
    }

private:
    // The icons of the rows as pixmaps, made once per look.
    const QPixmap& IconPixmap(int icon, QIcon::Mode mode, QSize size, qreal ratio) const {
        const int kind = icon == 4 ? 1 : 0;
        Pix& c = pix_[kind][mode == QIcon::Selected ? 1 : mode == QIcon::Disabled ? 2 : 0];
        if (c.size != size || c.ratio != ratio) {
            c.size = size;
            c.ratio = ratio;
            c.pixmap = RowIconData(icon).value<QIcon>().pixmap(size, ratio, mode);
        }
        return c.pixmap;
    }
    struct Pix {
        QPixmap pixmap;
        QSize size;
        qreal ratio = 0;
    };
    mutable Pix pix_[2][3];
    const MusicBoxModel* model_;
};

// The song list: a table, whose rows are only counted (a tree view lays
// out every row again after each added or removed one), showing the
// current row framed whole while it has the focus, as a tree view does.
// A row in sight is drawn once, whole, and copied from then on (the table
// drew each cell anew at every paint): after an added or deleted song the
// rows in sight are copies, and only a row whose song, look (selected,
// under the mouse, current) or columns changed is drawn again.
class SongListView : public QTableView {
public:
    explicit SongListView(QWidget* parent) : QTableView(parent) {}
    void FitRowHeight() {
        const int h = RowHeight(this);
        QHeaderView* rows = verticalHeader();
        if (rows->defaultSectionSize() == h && rows->minimumSectionSize() <= h) return;
        rows->setMinimumSectionSize(std::min(h, rows->minimumSectionSize()));
        rows->setDefaultSectionSize(h);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!PaintRows(e)) QTableView::paintEvent(e);
        const QModelIndex cur = currentIndex();
        if (!hasFocus() || !cur.isValid()) return;
        const QHeaderView* cols = horizontalHeader();
        const int first = cols->logicalIndex(0), last = cols->logicalIndex(cols->count() - 1);
        if (first < 0 || last < 0) return;
        const int top = rowViewportPosition(cur.row()), height = rowHeight(cur.row());
        const int left = cols->sectionViewportPosition(first);
        const int right = cols->sectionViewportPosition(last) + cols->sectionSize(last);
        QRect row(left, top, std::min(right, viewport()->width()) - left, height);
        if (!row.intersects(e->rect())) return;
        QStyleOptionFocusRect f;
        f.initFrom(this);
        f.rect = row;
        f.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const bool selected = selectionModel() && selectionModel()->isSelected(cur);
        f.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
        QPainter p(viewport());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, &p, this);
    }
    void changeEvent(QEvent* e) override {
        QTableView::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) FitRowHeight();
        if (e->type() == QEvent::StyleChange || e->type() == QEvent::PaletteChange)
            if (auto* m = dynamic_cast<const MusicBoxModel*>(model())) m->ForgetShown();
    }
    // The cell under the mouse, as the table marks it.
    bool viewportEvent(QEvent* e) override {
        switch (e->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
                hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
                break;
            case QEvent::HoverLeave:
            case QEvent::Leave: hover_ = QPersistentModelIndex(); break;
            default: break;
        }
        return QTableView::viewportEvent(e);
    }
    // The table updates the current cell; its frame spans the row.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableView::currentChanged(current, previous);
        UpdateRow(previous);
        UpdateRow(current);
    }
    void focusInEvent(QFocusEvent* e) override {
        QTableView::focusInEvent(e);
        UpdateRow(currentIndex());
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableView::focusOutEvent(e);
        UpdateRow(currentIndex());
    }

private:
    // The rows in the event's region, each from its picture; false when
    // the list is drawn as a table draws it (a background of more than one
    // colour).
    bool PaintRows(QPaintEvent* e) {
        const auto* rows = dynamic_cast<const MusicBoxModel*>(model());
        const auto* cells = dynamic_cast<const RowDelegate*>(itemDelegate());
        if (!rows || !cells) return false;
        const int n = rows->Count();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QPalette::ColorGroup group = ColorGroupOf(option);
        const QBrush& base = option.palette.brush(group, QPalette::Base);
        if (base.style() != Qt::SolidPattern || showGrid() || alternatingRowColors()) return false;
        if (n == 0) return true;
        rows->UseFont(option.font);
        // The columns in sight, in the order shown.
        struct Column {
            int logical, x, width;
        };
        std::vector<Column> columns;
        const QHeaderView* header = horizontalHeader();
        const int wide = viewport()->width();
        quint64 placed = quint64(wide) * 0x9E3779B97F4A7C15ull;
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (c < 0 || header->isSectionHidden(c)) continue;
            const int x = columnViewportPosition(c), width = columnWidth(c);
            if (x + width <= 0 || x >= wide) continue;
            columns.push_back({c, x, width});
            placed = (placed ^ (quint64(c) << 48 ^ quint64(x + 0x8000) << 24 ^ quint64(width))) *
                     0xFF51AFD7ED558CCDull;
        }
        const qreal ratio = viewport()->devicePixelRatio();
        const quint64 colours =
            (quint64(base.color().rgba()) << 32 | option.palette.color(group, QPalette::Text).rgba()) ^
            quint64(option.palette.color(group, QPalette::Highlight).rgba()) * 31 ^
            quint64(option.palette.color(group, QPalette::HighlightedText).rgba()) * 131;
        const QModelIndex current = currentIndex();
        const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
        const QRegion region = e->region();
        const QRect bounds = region.boundingRect();
        int row = rowAt(bounds.top());
        if (row < 0) row = 0;
        QPainter p(viewport());
        for (; row < n; ++row) {
            const int y = rowViewportPosition(row), height = rowHeight(row);
            if (y > bounds.bottom()) break;
            if (!region.intersects(QRect(0, y, wide, height))) continue;
            const bool selected = selectionModel() && selectionModel()->isSelected(model()->index(row, 0));
            const int hovered = hover_.isValid() && hover_.row() == row ? hover_.column() : -1;
            const int focused = focus && current.row() == row ? current.column() : -1;
            const quint64 key =
                (placed ^ colours * 0xC2B2AE3D27D4EB4Full) ^
                (quint64(option.state & (QStyle::State_Enabled | QStyle::State_Active)) << 1) ^
                (quint64(selected) << 40) ^ (quint64(hovered + 1) << 44) ^ (quint64(focused + 1) << 50) ^
                (quint64(height) << 56) ^ quint64(qRound(ratio * 64));
            if (const QPixmap* kept = rows->Picture(row, key)) {
                p.drawPixmap(0, y, *kept);
                continue;
            }
            // The row drawn as the table draws its cells, into a picture.
            QPixmap picture(QSize(wide, height) * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(base.color());
            {
                QPainter q(&picture);
                for (const Column& c : columns) {
                    QStyleOptionViewItem o = option;
                    o.rect = QRect(c.x, 0, c.width, height);
                    if (selected) o.state |= QStyle::State_Selected;
                    if (c.logical == hovered) o.state |= QStyle::State_MouseOver;
                    if (c.logical == focused) o.state |= QStyle::State_HasFocus;
                    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &o, &q, this);
                    cells->paint(&q, o, model()->index(row, c.logical));
                }
            }
            // A few times what the list shows at once is kept.
            const qint64 budget = std::max<qint64>(3 * qint64(wide) * viewport()->height(), 256 * 1024);
            p.drawPixmap(0, y, rows->Keep(row, key, std::move(picture), budget));
        }
        return true;
    }
    void UpdateRow(const QModelIndex& i) {
        if (i.isValid())
            viewport()->update(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row()));
    }
    QPersistentModelIndex hover_;
};

// The music box's key and mouse handlers.
class MusicBoxFilter : public QObject {
public:
    explicit MusicBoxFilter(MusicBoxPanel* w) : QObject(w), w_(w) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        QTableView* lv = w_->lvwMusicBox;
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
            if (w_->RowCount() == 0) return false;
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
        MusicBoxPanel& w = *w_;
        if (w.RowCount() == 0) {
            w.peers_.FocusEditor();
            return;
        }
        if (key != Qt::Key_Up && key != Qt::Key_Down) return;
        if (w.gLvwKeyMove) {
            const int dir = key == Qt::Key_Up ? -1 : 1;
            const int i = w.CurrentRow();
            if (i >= 0 && mods != Qt::ShiftModifier) {
                w.SetRowSelected(i, false);
                w.peers_.FocusEditor();
            }
            if (i >= 0 && i + dir >= 0 && i + dir < w.RowCount()) {
                w.SelectRow(i + dir, mods != Qt::ShiftModifier);
            } else {
                if (i >= 0) w.SetRowSelected(i, true);
                w.peers_.FocusEditor();
            }
        }
        if (const int cur = w.CurrentRow(); cur >= 0 && !w.RowChange(cur)) {
            const int back = w.FindRow(w.lblM->text());
            if (back >= 0) w.SelectRow(back);
        }
        w.gLvwKeyMove = false;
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

    auto* list = new SongListView(lvwArea);
    lvwMusicBox = list;
    lvwMusicBox->setObjectName("lvwMusicBox");
    model_ = new MusicBoxModel(lvwMusicBox);
    lvwMusicBox->setModel(model_);
    lvwMusicBox->setItemDelegate(new RowDelegate(model_, lvwMusicBox));
    // A list of rows: no grid, no row numbers, one line each, all as high;
    // keys and the header as in a report list.
    lvwMusicBox->setShowGrid(false);
    lvwMusicBox->setWordWrap(false);
    lvwMusicBox->setTabKeyNavigation(false);
    lvwMusicBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwMusicBox->setCornerButtonEnabled(false);
    lvwMusicBox->verticalHeader()->hide();
    lvwMusicBox->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->FitRowHeight();
    lvwMusicBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwMusicBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwMusicBox->setSortingEnabled(false);
    QHeaderView* header = lvwMusicBox->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // The header shows nothing of the selection: with the list's selection
    // it would be drawn again at every selected row.
    header->setSelectionModel(new QItemSelectionModel(model_, header));
    lvwMusicBox->verticalHeader()->setSelectionModel(new QItemSelectionModel(model_, header));
    header->setSectionsMovable(true);
    header->setFirstSectionMovable(false);
    for (int c = 0; c < MusicBoxModel::kColumns; ++c)
        header->resizeSection(c, kDesignWidths[c] / fonel::kFormTwipsPerPixel);
    // The timbre column is read, not seen: its 50 twips hide it.
    lvwMusicBox->setColumnHidden(fonel::kColNeiro, true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    lvwAreaLayout->addWidget(lvwMusicBox, 1);
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { lvwMusicBox_ColumnClick(c + 1); });
    auto* filter = new MusicBoxFilter(this);
    lvwMusicBox->installEventFilter(filter);
    lvwMusicBox->viewport()->installEventFilter(filter);

    tbM = new QToolBar(pic);
    tbM->setObjectName("tbM");
    tbM->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbM->setIconSize(QSize(16, 16));
    for (const auto& b : kTbM) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = tbM->addAction(FadingIcon(frame_.Window()->style()->standardIcon(b.icon), tbM),
                                    QString::fromUtf8(b.caption));
        a->setObjectName("tbM_" + key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        connect(a, &QAction::triggered, this, [this, key] { tbM_ButtonClick(key); });
    }
    picLayout->insertWidget(0, tbM);

    openFolder = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

MusicBoxPanel::~MusicBoxPanel() = default;

QString MusicBoxPanel::SongName() const { return lblM->text(); }

void MusicBoxPanel::SetSongName(const QString& name) { lblM->setText(name); }

std::vector<std::u16string> MusicBoxPanel::SelectedTitles() const {
    std::vector<std::u16string> titles;
    for (int i : SelectedRows()) titles.push_back(model_->Row(i).Name);
    return titles;
}

std::vector<int> MusicBoxPanel::SelectedRows() const {
    // From the selection's ranges: a click does not ask every row.
    std::vector<int> rows;
    for (const QItemSelectionRange& r : lvwMusicBox->selectionModel()->selection())
        if (r.isValid() && r.left() == 0)
            for (int i = r.top(); i <= r.bottom(); ++i) rows.push_back(i);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int MusicBoxPanel::RowCount() const { return model_->Count(); }

int MusicBoxPanel::FindRow(const QString& name) const {
    return const_cast<MusicBoxPanel*>(this)->Songs().FindRow(U(name));
}

QString MusicBoxPanel::RowText(int row, int column) const {
    if (row < 0 || row >= model_->Count() || column < 0 || column >= MusicBoxModel::kColumns) return {};
    return Q(model_->Row(row).Column(column));
}

int MusicBoxPanel::RowIcon(int row) const {
    return row >= 0 && row < model_->Count() ? model_->Row(row).Icon : 0;
}

void MusicBoxPanel::SetSongIcon(const QString& name, int icon) {
    if (const int row = FindRow(name); row >= 0) model_->SetIcon(row, icon);
}

int MusicBoxPanel::CurrentRow() const { return lvwMusicBox->currentIndex().row(); }

bool MusicBoxPanel::IsRowSelected(int row) const {
    return lvwMusicBox->selectionModel()->isSelected(model_->index(row, 0));
}

void MusicBoxPanel::SelectRow(int row, bool only) {
    if (row < 0 || row >= model_->Count()) return;
    const QModelIndex i = model_->index(row, 0);
    lvwMusicBox->selectionModel()->setCurrentIndex(
        i, (only ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
               QItemSelectionModel::Rows);
    lvwMusicBox->scrollTo(i);
}

void MusicBoxPanel::SetRowSelected(int row, bool selected) {
    if (row < 0 || row >= model_->Count()) return;
    lvwMusicBox->selectionModel()->select(
        model_->index(row, 0),
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void MusicBoxPanel::ClearSelection() { lvwMusicBox->selectionModel()->clearSelection(); }

QRect MusicBoxPanel::RowRect(int row) const { return lvwMusicBox->visualRect(model_->index(row, 0)); }

int MusicBoxPanel::CurMusicItem() const { return gCurMusicItem.isValid() ? gCurMusicItem.row() : -1; }

void MusicBoxPanel::LoadDialogs() {
    if (!dlgMWin) dlgMWin = new dlgM(frame_.Window(), ctx_, *this);
}

void MusicBoxPanel::FillMusicBox() {
    model_->Reset({});
    gCurMusicItem = QPersistentModelIndex();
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

namespace {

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
    MusicBoxModel& m() const { return *w_.model_; }

    int RowCount() const override { return m().Count(); }
    const fonel::SongRow& Row(int i) const override { return m().Row(i); }
    bool IsSelected(int i) const override { return w_.IsRowSelected(i); }
    std::vector<int> SelectedRows() const override { return w_.SelectedRows(); }
    int CurrentRow() const override { return w_.CurrentRow(); }
    void SelectRow(int i, bool only) override { w_.SelectRow(i, only); }
    void ClearSelection() override { w_.ClearSelection(); }
    int InsertRow(const fonel::SongRow& r) override {
        if (!Ordered()) {
            m().Insert(m().Count(), r);
            // The new row's place: it is the one whose place the sort moves last.
            const QPersistentModelIndex added = m().index(m().Count() - 1, 0);
            w_.SortMusicBox();
            MarkOrdered();
            return added.row();
        }
        // The list is in order: the row goes where the sort would put it,
        // after the rows that compare equal, without sorting every row again.
        const int col = w_.gSortKey;
        const std::u16string& key = r.Column(col);
        int lo = 0, hi = m().Count();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = fonel::CompareSongText(key, m().Row(mid).Column(col));
            if (w_.gSortDesc ? c <= 0 : c >= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        m().Insert(lo, r);
        return lo;
    }
    void SetRow(int i, const fonel::SongRow& r) override {
        if (i < 0 || i >= m().Count()) return;
        // A changed sort key leaves the row where it is until the next sort.
        if (m().Row(i).Column(w_.gSortKey) != r.Column(w_.gSortKey)) sortedBy_ = -1;
        m().Set(i, r);
    }
    void RemoveRow(int i) override {
        if (i < 0 || i >= m().Count()) return;
        // The current row goes first, so the list does not pick another one
        // (and lay out every row) for a removal that a new choice follows.
        if (w_.CurrentRow() == i)
            w_.lvwMusicBox->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        m().Remove(i);
    }
    void SetRows(std::vector<fonel::SongRow> rows) override {
        w_.gCurMusicItem = QPersistentModelIndex();
        m().Reset(std::move(rows));
        w_.gSortKey = 0;
        w_.gSortDesc = false;
        // The rows come sorted by name (MusicBox sorts them): only the sort is shown.
        w_.lvwMusicBox->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        MarkOrdered();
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
    void SetCurMusicItem(int i) override {
        w_.gCurMusicItem =
            i < 0 || i >= m().Count() ? QPersistentModelIndex() : QPersistentModelIndex(m().index(i, 0));
    }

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
        const QString shown = Q(fonel::ShownName(U(title)));
        d->SetMode(mode);
        switch (mode) {
            case fonel::PropertyMode::New:
                d->setWindowTitle(QStringLiteral("新規曲の指定"));
                d->ClearFields();
                d->ShowRenameNote(false);
                break;
            case fonel::PropertyMode::Change:
                // No song open: no empty 「」 in the caption.
                d->setWindowTitle(title.isEmpty() ? QStringLiteral("曲名／コメントの変更")
                                                  : "「" + shown + "」の曲名／コメントの変更");
                d->ShowRenameNote(false);
                break;
            case fonel::PropertyMode::Save:
                // A song without a name yet is named as a new song is.
                if (title.isEmpty()) {
                    d->setWindowTitle(QStringLiteral("新規曲の指定"));
                    d->ShowRenameNote(false);
                } else {
                    d->setWindowTitle("「" + shown + "」の保存");
                    d->ShowRenameNote(true);
                }
                break;
        }
        d->ShowModal();
        return w_.gDlgOK;
    }
    fonel::MNameAnswer AskReceivedName(std::u16string_view s) override { return AskReceivedName(s, {}); }
    fonel::MNameAnswer AskReceivedName(std::u16string_view s, const ReceivedNameQuestion& q) override {
        QApplication::restoreOverrideCursor();
        // On the heap: the main window may go away while the dialog is open
        // and takes its child with it; the song is then discarded.
        QPointer<dlgMName> dlg = new dlgMName(w_.frame_.Window(), w_.ctx_.prompt, Q(s), Q(q.replaces),
                                              Q(q.unfit), q.whyNot, Q(q.refused));
        dlg->exec();
        if (!dlg) return {0, u""};
        const fonel::MNameAnswer r{dlg->Answer(), U(dlg->Name())};
        delete dlg;
        if (r.result == 2) w_.gMusicName = Q(r.name);
        return r;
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

std::optional<fonel::SongRow> MusicBoxPanel::SongValues() { return Songs().SongValues(); }

int MusicBoxPanel::SongProgram() const { return dlgMWin ? dlgMWin->SelectedProgram() : -1; }

void MusicBoxPanel::SortMusicBox() {
    const Qt::SortOrder order = gSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder;
    lvwMusicBox->horizontalHeader()->setSortIndicator(gSortKey, order);
    model_->sort(gSortKey, order);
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

bool MusicBoxPanel::RowChange(int row, bool keepText) { return Songs().RowChange(row, keepText); }

bool MusicBoxPanel::SaveM() {
    WaitCursor wait;
    return Songs().SaveM();
}

bool MusicBoxPanel::SaveM(int fromRow) {
    WaitCursor wait;
    return Songs().SaveM(fromRow);
}

void MusicBoxPanel::AddM(bool keepText) { Songs().AddM(keepText); }

void MusicBoxPanel::UpdM() { Songs().UpdM(); }

void MusicBoxPanel::DelM() { Songs().DelM(); }

bool MusicBoxPanel::ChkMusicName(QString& Name) {
    std::u16string n = U(Name);
    const bool ok = ChkMusicName(n);
    if (ok) Name = Q(n);
    return ok;
}

bool MusicBoxPanel::ChkMusicName(std::u16string& name) {
    std::u16string n = name;
    const bool ok = Songs().ChkMusicName(n);
    if (ok) {
        // Stored as a listed song that its name is another reading of.
        if (n != name) gMusicName = Q(n);
        name = std::move(n);
    }
    return ok;
}

bool MusicBoxPanel::AddMusicBoxItem(QString Name, const QString& Body, const QString& Kashu,
                                    const QString& Jan, const QString& From, const QString& Date,
                                    const QString& Tenpo, const QString& Neiro, int Icon) {
    WaitCursor wait;
    return Songs().AddMusicBoxItem(U(Name), U(Body), U(Kashu), U(Jan), U(From), U(Date), U(Tenpo), U(Neiro),
                                   Icon);
}

bool MusicBoxPanel::AddMusicBoxItem(const std::u16string& name, const fonel::SongHeader& h, int icon) {
    WaitCursor wait;
    return Songs().AddMusicBoxItem(name, h.Body, h.Kashu, h.Jan, h.From, h.Date, h.Tenpo, h.Neiro, icon);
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
    const int row = lvwMusicBox ? CurrentRow() : -1;
    return row >= 0 && IsRowSelected(row) && !RowText(row, fonel::kColNeiro).trimmed().isEmpty();
}
