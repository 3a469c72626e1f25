#include "melody/Music.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

using namespace fonel;

namespace {
constexpr double kScale = 1.0 / kTwipsPerPixel;
// A row's clef reaches into the next row's band (its guide lines, 1700
// below its top, do too): a repaint there draws that row's clef again.
constexpr int kRowInk = 1800;
// The highest note of a row (高シ) inks a little above the row's band.
constexpr int kGlyphRise = 60;

QFont NoteFont(int points) {
    QFont f(Music::NoteFontFamily());
    f.setPixelSize(points * 20);  // the painter draws in twips
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int VbKeyCode(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        default: break;
    }
    const int k = e->key();
    return (k >= 0x20 && k <= 0x7E) ? k : 0;
}

int VbShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}
}  // namespace

QString Music::NoteFontFamily() { return QStringLiteral("Fonel"); }

Music::Music(QWidget* parent) : QWidget(parent) {
    setObjectName("cm5");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName("VScroll1");
    VScroll1->setRange(0, kRowHeight + kRowBase);
    VScroll1->setSingleStep(kRowHeight / 2);
    VScroll1->setPageStep(kRowHeight);
    VScroll1->installEventFilter(this);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        if (v == scaleTop_) return;
        // A scroll by the user redraws where it is, without going back to the cursor.
        scaleTop_ = v;
        const bool f = follow_;
        follow_ = false;
        update();
        follow_ = f;
    });
}

StaffGeometry Music::Geometry() const {
    StaffGeometry g;
    const int sw = VScroll1->sizeHint().width();
    g.vscrollWidth = sw * kTwipsPerPixel;
    g.scaleWidth = std::max(0, width() - sw) * kTwipsPerPixel;
    return g;
}

void Music::resizeEvent(QResizeEvent*) {
    const int sw = VScroll1->sizeHint().width();
    VScroll1->setGeometry(std::max(0, width() - sw), 0, sw, height());
    slots_ = fonel::SlotsPerRow(Geometry());
    Layout();
    VScroll1->setMaximum(drawing_.scrollMax);
    Refresh();
}

const StaffDrawing& Music::Drawing() const {
    whole_ = LayoutStaff(model_.Notes(), model_.CurPos, Geometry());
    whole_.rows = drawing_.rows;
    whole_.CurPos = drawing_.CurPos;
    whole_.curLeft = drawing_.curLeft;
    whole_.curTop = drawing_.curTop;
    whole_.scrollMax = drawing_.scrollMax;
    return whole_;
}

// Only what does not depend on the other notes' places: the rows, the cursor
// and the scroll range. The notes are laid out row by row as they are painted.
void Music::Layout() {
    drawing_ = LayoutStaffRows(model_.Notes(), model_.CurPos, model_.LastSelected(), Geometry(), 0, -1);
    model_.CurPos = drawing_.CurPos;
    curLeft_ = drawing_.curLeft;
    curTop_ = drawing_.curTop;
    if (VScroll1->maximum() < drawing_.scrollMax) VScroll1->setMaximum(drawing_.scrollMax);
}

void Music::ApplyScroll(int top) {
    if (VScroll1->maximum() < top) VScroll1->setMaximum(top);
    scaleTop_ = top;
    const bool b = VScroll1->blockSignals(true);
    VScroll1->setValue(top);
    VScroll1->blockSignals(b);
}

void Music::FollowCursor(int y) {
    if (!follow_) return;
    follow_ = false;
    const int top = ScrollToCur(scaleTop_, height() * kTwipsPerPixel - (scaleTop_ - ViewTop()), y);
    if (top != scaleTop_) ApplyScroll(top);
    follow_ = true;
}

void Music::Redraw(bool follow) {
    const QRect oldCursor = CursorRect();
    const int oldTop = scaleTop_;
    Layout();
    if (follow) FollowCursor(curTop_);
    RepaintChanged(oldCursor, oldTop);
}

// What a key changes is painted again, not the whole view: the cursor's old
// and new place, and the rows from the first changed note down (the notes
// after it have moved a slot). A scroll repaints everything.
void Music::RepaintChanged(const QRect& oldCursor, int oldTop) {
    const long from = model_.TakeChangedFrom();
    if (scaleTop_ != oldTop) {
        update();
        return;
    }
    QRegion dirty(oldCursor.adjusted(-1, -1, 1, 1));
    dirty += CursorRect().adjusted(-1, -1, 1, 1);
    if (from != MusicModel::kUnchanged) {
        const int row = static_cast<int>(from / std::max(1, slots_));
        const int top = ToPixels(0, row * kRowHeight - kGlyphRise).y() - 1;
        dirty += QRect(0, std::max(0, top), width(), height());
    }
    // The scroll bar beside the drawing is not the drawing's to repaint.
    update(dirty & QRect(0, 0, std::max(0, width() - VScroll1->width()), height()));
}

void Music::Refresh() {
    model_.Refresh();
    Redraw(true);
    int c = model_.CurPos;
    emit Click(c);
    model_.CurPos = c;
}

void Music::RefreshCur() {
    const QRect oldCursor = CursorRect();
    const int oldTop = scaleTop_;
    const CursorBox b = CursorAt(model_.CurPos, slots_);
    curLeft_ = b.left;
    curTop_ = b.top;
    FollowCursor(curTop_);
    RepaintChanged(oldCursor, oldTop);
    int c = model_.CurPos;
    emit Click(c);
    model_.CurPos = c;
}

void Music::SetSel(long Index) {
    if (model_.SetSel(Index)) Refresh();
}

void Music::Add(const QString& Tone, const QString& Length) {
    model_.Add(Tone.toStdU16String(), Length.toStdU16String());
}

void Music::Ins(const QString& Tone, const QString& Length) {
    model_.Ins(Tone.toStdU16String(), Length.toStdU16String());
    Refresh();
}

void Music::SetCurType(bool block) {
    blockCursor_ = block;
    update();
}

QRect Music::CursorRect() const {
    const QPoint tl = ToPixels(curLeft_, curTop_);
    const int w = blockCursor_ ? kCursorWidthBlock / kTwipsPerPixel : 1;
    return QRect(tl, QSize(w, kCursorHeight / kTwipsPerPixel));
}

// The view shows the snap-back position with the room above it, so notes
// and ledger lines above the staff (高ラ, 高シ) are not cut at the top.
int Music::ViewTop() const { return std::max(0, scaleTop_ - kScrollTop); }

QPoint Music::ToPixels(int xTwips, int yTwips) const {
    return QPoint(xTwips / kTwipsPerPixel, (yTwips - ViewTop()) / kTwipsPerPixel);
}

void Music::paintEvent(QPaintEvent* e) {
    const QRect clip = e->rect();
    QPainter p(this);
    p.fillRect(clip, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(kScale, kScale);
    p.translate(0, -ViewTop());

    const StaffGeometry g = Geometry();
    const int picW = g.scaleWidth;
    // Only the rows the repainted part can show are laid out and drawn.
    const int top = ViewTop() + clip.top() * kTwipsPerPixel;
    const int bottom = ViewTop() + (clip.bottom() + 1) * kTwipsPerPixel;
    QPen black(Qt::black, 0);
    QPen guide(QColor(0x00, 0xFF, 0xFF), 0);
    const QFont clef = NoteFont(kClefFontSize);
    const QFont notes = NoteFont(kNoteFontSize);

    // Rows that can show anything: a note prints up to a row above its own.
    const int firstRow = std::max(0, top / kRowHeight - 2);
    const int lastRow = std::min(drawing_.rows, bottom / kRowHeight + 1);

    // Lines stay crisp: one pixel, not smoothed across two. Only the lines
    // in the repainted part are drawn, each colour in one go.
    p.setRenderHint(QPainter::Antialiasing, false);
    std::vector<QLineF> staffLines, guideLines;
    auto within = [&](int y0, int y1) { return y1 >= top - kTwipsPerPixel && y0 <= bottom + kTwipsPerPixel; };
    for (int r = firstRow; r <= lastRow; ++r) {
        const int b = r * kRowHeight;
        for (int i = 0; i <= 10; ++i) {
            const int y = StaffLineY(r, i);
            if (within(y, y)) (i >= 1 && i <= 5 ? staffLines : guideLines).emplace_back(0, y, picW - 100, y);
        }
        if (within(b + 620, b + 1100)) {
            staffLines.emplace_back(600, b + 620, 600, b + 1100);
            staffLines.emplace_back(picW - 100, b + 620, picW - 100, b + 1100);
        }
    }
    p.setPen(guide);
    p.drawLines(guideLines.data(), static_cast<int>(guideLines.size()));
    p.setPen(black);
    p.drawLines(staffLines.data(), static_cast<int>(staffLines.size()));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(clef);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int b = r * kRowHeight;
        if (b > bottom || b + kRowInk < top) continue;
        p.drawText(QPointF(0, b + 300 + kClefFontSize * 20), QStringLiteral("ト"));
    }

    p.setFont(notes);
    const int em = kNoteFontSize * 20;
    const qreal ascent = QFontMetricsF(notes).ascent();  // a static text is placed by its top
    const StaffDrawing shown =
        LayoutStaffRows(model_.Notes(), model_.CurPos, model_.LastSelected(), g, firstRow, lastRow);
    for (const StaffItem& it : shown.items) {
        if (it.g.y > bottom || it.g.y + 2 * em < top || it.g.glyph.empty()) continue;
        p.setPen(it.selected ? QPen(QColor(0, 0, 0xFF)) : black);
        // A few dozen glyph strings make every melody: each is shaped once.
        auto st = glyphs_.find(it.g.glyph);
        if (st == glyphs_.end()) {
            QStaticText t(QString::fromStdU16String(it.g.glyph));
            t.setTextFormat(Qt::PlainText);
            t.setPerformanceHint(QStaticText::AggressiveCaching);
            st = glyphs_.emplace(it.g.glyph, std::move(t)).first;
        }
        p.drawStaticText(QPointF(it.g.x, it.g.y + em - ascent), st->second);
    }

    p.setPen(QPen(Qt::black, 0));
    p.setRenderHint(QPainter::Antialiasing, false);
    if (blockCursor_)
        p.drawRect(QRectF(curLeft_, curTop_, kCursorWidthBlock, kCursorHeight));
    else
        p.drawLine(QPointF(curLeft_, curTop_), QPointF(curLeft_, curTop_ + kCursorHeight));
}

void Music::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    press_ = QPoint(pt.x() * kTwipsPerPixel, pt.y() * kTwipsPerPixel + ViewTop());
    pressed_ = true;
}

void Music::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (!rect().contains(e->position().toPoint())) return;
    const int cur = HitTest(model_.Notes(), press_.x(), press_.y(), Geometry());
    model_.ClearSelected();
    model_.CurPos = cur;
    drawing_ = LayoutStaffRows(model_.Notes(), model_.CurPos, model_.LastSelected(), Geometry(), 0, -1);
    RefreshCur();
    int c = model_.CurPos;
    emit TrueClick(c);
}

void Music::keyPressEvent(QKeyEvent* e) {
    int code = VbKeyCode(e), shift = VbShift(e->modifiers());
    emit KeyDown(code, shift);
    e->accept();
}

bool Music::eventFilter(QObject* o, QEvent* e) {
    if (o == VScroll1 && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        // Keys on the scroll bar reach the window; the bar never scrolls on a key.
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            int code = VbKeyCode(k), shift = VbShift(k->modifiers());
            emit KeyDown(code, shift);
        }
        return true;
    }
    return QWidget::eventFilter(o, e);
}
