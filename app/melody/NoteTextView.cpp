/*
 * Shows the note text read-only and keeps a caret and a selection on it. The text is cut into
 * segments, each a token, its blanks and at most one line feed. Each segment keeps its measured
 * width and its x on its line, and each line is a range of segments. Lines break only in front of
 * a token. Replace cuts again only the segments an edit touches, and Rebreak wraps again only
 * until the lines line up with the old ones. A position is found by binary search over segment
 * starts, then over line starts, then by measuring inside the segment. Navigation keys move the
 * caret or scroll; any other key is ignored so the window gets it.
 */
#include "melody/NoteTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <cmath>

namespace {
// Used as both the left and the top offset in painting, caret placement and hit testing, and
// counted twice in AvailableWidth.
constexpr int kMargin = 4;  // the document margin of a plain text box

// Includes the ideographic space U+3000. A line feed is not a blank: Segment handles it on its
// own, so a "\r\n" ending gives blanks and then a hard break.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == QChar(0x3000); }
}  // namespace

NoteTextView::NoteTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // Sets the blank width and the line height before the first paint or hit test; with no
    // segments, BreakLines leaves one empty line.
    Remeasure();
}

// ---- text and tokens ----

qreal NoteTextView::TokenWidth(int start, int len) {
    // Widths are cached by token text, so a repeated token is measured once. The cache is cleared
    // on a font change, and in setPlainText once it holds more than 8192 entries.
    if (len <= 0) return 0;
    const QString t = text_.mid(start, len);
    auto it = widths_.constFind(t);
    if (it != widths_.constEnd()) return *it;
    const qreal w = QFontMetricsF(font()).horizontalAdvance(t);
    widths_.insert(t, w);
    return w;
}

// Cuts [from, to) into tokens with their blanks; from must start a token.
void NoteTextView::Segment(int from, int to, std::vector<Seg>& out) {
    // Example: "C4 D4\nE" gives {start 0, tokLen 2, blankLen 1}, {start 3, tokLen 2, blankLen 1,
    // hardBreak} and {start 6, tokLen 1, blankLen 0}. Leading blanks and empty lines give segments
    // with tokLen 0.
    int i = from;
    while (i < to) {
        Seg s;
        s.start = i;
        while (i < to && !IsBlank(text_[i]) && text_[i] != u'\n') ++i;
        s.tokLen = i - s.start;
        while (i < to && IsBlank(text_[i])) ++i;
        if (i < to && text_[i] == u'\n') {
            ++i;
            s.hardBreak = true;
        }
        // blankLen counts the line feed too when hardBreak is set, so End() lands after it.
        s.blankLen = i - s.start - s.tokLen;
        s.tokW = TokenWidth(s.start, s.tokLen);
        out.push_back(s);
    }
}

void NoteTextView::Remeasure() {
    const QFontMetricsF fm(font());
    widths_.clear();
    glyphs_.clear();
    blankW_ = fm.horizontalAdvance(QLatin1Char(' '));
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    ascent_ = static_cast<int>(std::ceil(fm.ascent()));
    // The caches were just cleared, so every segment is measured again with the new font before
    // the lines are broken again.
    for (Seg& s : segs_) s.tokW = TokenWidth(s.start, s.tokLen);
    BreakLines();
}

int NoteTextView::AvailableWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

// Lines break only in front of a token; blanks may hang past the edge. A token
// wider than the line stands on a line of its own.
void NoteTextView::BreakLines() {
    const qreal w = AvailableWidth();
    // Stored so that resizeEvent and Rebreak can tell when the width has changed since the last
    // full break.
    breakWidth_ = AvailableWidth();
    lines_.clear();
    const int n = static_cast<int>(segs_.size());
    int first = 0;
    qreal x = 0;
    for (int i = 0; i < n; ++i) {
        Seg& s = segs_[static_cast<size_t>(i)];
        // i > first makes each line take at least one segment, so a token wider than the line gets
        // a line of its own instead of an endless run of empty lines.
        if (i > first && x + s.tokW > w) {
            lines_.push_back(Line{first, i});
            first = i;
            x = 0;
        }
        s.x = x;
        // The line feed adds no width, and blanks are never tested against the width, so they may
        // run past the edge. Example: tokW 20, one blank, blankW_ 5 moves x from 0 to 25.
        x += s.tokW + (s.blankLen - (s.hardBreak ? 1 : 0)) * blankW_;
        if (s.hardBreak) {
            lines_.push_back(Line{first, i + 1});
            first = i + 1;
            x = 0;
        }
    }
    // lines_ is never empty. After a final line feed this line is empty (firstSeg == endSeg == n),
    // and LineOf, XOf, PositionAt and the Home key depend on that.
    lines_.push_back(Line{first, n});  // after a line feed: the empty last line
    UpdateScrollRange();
    viewport()->update();
}

// After segments [si, newEnd) replaced others (segDelta more than before):
// lines are broken again from the line before the change and only until a
// line starts where an old one did; the lines after it are kept.
void NoteTextView::Rebreak(int si, int newEnd, int segDelta) {
    // A changed width makes every old line stale, so everything is broken again.
    if (AvailableWidth() != breakWidth_ || lines_.empty() || segs_.empty()) return BreakLines();
    const qreal w = AvailableWidth();
    std::vector<Line> old;
    old.swap(lines_);
    auto it =
        std::upper_bound(old.begin(), old.end(), si, [](int sg, const Line& l) { return sg < l.firstSeg; });
    // The line before the change may now take its first token.
    const size_t from = static_cast<size_t>(std::max<std::ptrdiff_t>(0, (it - old.begin()) - 2));
    lines_.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(from));
    size_t k = from + 1;
    // Once j is past the new segments, j - segDelta is the same segment in old numbering. If an
    // old line started there, the old lines from there on still hold: segments after the edit kept
    // their x, so those lines are copied with their indices shifted.
    auto keepRest = [&](int j) {
        if (j < newEnd) return false;
        const int oldJ = j - segDelta;
        while (k < old.size() && old[k].firstSeg < oldJ) ++k;
        if (k >= old.size() || old[k].firstSeg != oldJ) return false;
        for (; k < old.size(); ++k)
            lines_.push_back(Line{old[k].firstSeg + segDelta, old[k].endSeg + segDelta});
        return true;
    };
    const int n = static_cast<int>(segs_.size());
    int first = old[from].firstSeg;
    qreal x = 0;
    for (int i = first; i < n; ++i) {
        Seg& s = segs_[static_cast<size_t>(i)];
        if (i > first && x + s.tokW > w) {
            lines_.push_back(Line{first, i});
            first = i;
            x = 0;
            if (keepRest(i)) return;
        }
        s.x = x;
        x += s.tokW + (s.blankLen - (s.hardBreak ? 1 : 0)) * blankW_;
        if (s.hardBreak) {
            lines_.push_back(Line{first, i + 1});
            first = i + 1;
            x = 0;
            if (keepRest(i + 1)) return;
        }
    }
    // Reached only when no old line start matched, so the tail ends as in BreakLines.
    lines_.push_back(Line{first, n});
}

void NoteTextView::UpdateScrollRange() {
    // The scroll value counts lines, not pixels, so the largest value puts the last line at the
    // bottom of the view.
    const int visible = std::max(1, viewport()->height() / lineHeight_);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    bar->setRange(0, std::max(0, LineCount() - visible));
}

void NoteTextView::setPlainText(const QString& text) {
    // Taken before the caret is reset, so selectionChanged fires only when a selection really went
    // away.
    const bool hadSel = SelLength() > 0;
    text_ = text;
    segs_.clear();
    if (widths_.size() > 8192) {
        widths_.clear();
        glyphs_.clear();
    }
    Segment(0, static_cast<int>(text_.size()), segs_);
    BreakLines();
    // A new text always starts with the caret and the anchor at 0 and the view at the top.
    anchor_ = pos_ = 0;
    verticalScrollBar()->setValue(0);
    RestartBlink();
    emit textChanged();
    if (hadSel) emit selectionChanged();
}

void NoteTextView::Replace(int from, int to, const QString& text) {
    const int len = static_cast<int>(text_.size());
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    // A replacement that changes nothing returns before any signal.
    if (from == to && text.isEmpty()) return;
    // Only the tokens touching the edit are cut again: from the one holding the
    // character before it to the one holding the character after it.
    const int n = static_cast<int>(segs_.size());
    int si = 0, ei = n;
    if (n > 0) {
        // The segment holding the character before the edit is cut again too, since removing or
        // adding a blank can join a token to its neighbour or split it off. Example: segments at
        // 0, 3 and 6 in "C4 D4 E4 " with Replace(3, 5, "F4") give si 0 and ei 2.
        si = from > 0 ? SegAt(from - 1) : 0;
        ei = to < len ? SegAt(to) + 1 : n;
    }
    const int start = si < n ? segs_[static_cast<size_t>(si)].start : len;
    // oldEnd is in old positions; oldEnd + delta is the same point once the text has been
    // replaced.
    const int oldEnd = ei > 0 ? segs_[static_cast<size_t>(ei - 1)].End() : 0;
    const int delta = static_cast<int>(text.size()) - (to - from);
    text_.replace(from, to - from, text);

    std::vector<Seg> fresh;
    Segment(std::min(start, from), oldEnd + delta, fresh);
    // Runs before the erase, while ei still indexes the old vector. Later segments keep their
    // token, width and x; only their start moves.
    for (int i = ei; i < n; ++i) segs_[static_cast<size_t>(i)].start += delta;
    segs_.erase(segs_.begin() + si, segs_.begin() + ei);
    segs_.insert(segs_.begin() + si, fresh.begin(), fresh.end());
    const int newEnd = si + static_cast<int>(fresh.size());
    Rebreak(si, newEnd, newEnd - ei);
    // Needed because Rebreak can return early through keepRest without updating the range, and the
    // line count may have changed.
    UpdateScrollRange();
    viewport()->update();

    const int selStart = SelStart(), selLength = SelLength();
    // Positions before the edit stay, positions at or after its end shift by delta, and positions
    // inside collapse to from. Example: delta 2 and to 5 move position 7 to 9.
    auto adjust = [&](int p) { return p < from ? p : p >= to ? p + delta : from; };
    anchor_ = adjust(anchor_);
    pos_ = adjust(pos_);
    RestartBlink();
    emit textChanged();
    if (SelStart() != selStart || SelLength() != selLength) emit selectionChanged();
}

std::vector<NoteToken> NoteTextView::Tokens() const {
    std::vector<NoteToken> t;
    for (const Seg& s : segs_)
        if (s.tokLen > 0) t.push_back(NoteToken{s.start, s.tokLen});
    return t;
}

std::vector<int> NoteTextView::LineStarts() const {
    // Token indices: segments without a token (leading blanks, empty lines)
    // do not count.
    std::vector<int> tokenIndex(segs_.size() + 1, 0);
    int k = 0;
    for (size_t i = 0; i < segs_.size(); ++i) {
        tokenIndex[i] = k;
        if (segs_[i].tokLen > 0) ++k;
    }
    tokenIndex[segs_.size()] = k;
    std::vector<int> r;
    for (const Line& l : lines_) r.push_back(tokenIndex[static_cast<size_t>(l.firstSeg)]);
    return r;
}

// ---- positions ----

int NoteTextView::SegAt(int position) const {
    if (segs_.empty()) return -1;
    // Returns the last segment starting at or before the position, so a position in a token's
    // blanks, or at the text end, belongs to that segment. It is -1 only for empty text.
    auto it = std::upper_bound(segs_.begin(), segs_.end(), position,
                               [](int p, const Seg& s) { return p < s.start; });
    return std::max(0, static_cast<int>(it - segs_.begin()) - 1);
}

int NoteTextView::LineOf(int position) const {
    const int seg = SegAt(position);
    if (seg < 0) return 0;
    // The end of a text ending in a line feed sits on the empty last line, which has no segment.
    if (position >= static_cast<int>(text_.size()) && segs_.back().hardBreak) return LineCount() - 1;
    auto it = std::upper_bound(lines_.begin(), lines_.end(), seg,
                               [](int sg, const Line& l) { return sg < l.firstSeg; });
    return std::max(0, static_cast<int>(it - lines_.begin()) - 1);
}

qreal NoteTextView::XOf(int position) const {
    const int si = SegAt(position);
    if (si < 0) return 0;
    if (position >= static_cast<int>(text_.size()) && segs_.back().hardBreak) return 0;
    const Seg& s = segs_[static_cast<size_t>(si)];
    const int k = position - s.start;
    if (k <= 0) return s.x;
    // Prefixes are measured each time and not cached; only whole tokens are cached.
    if (k < s.tokLen) return s.x + QFontMetricsF(font()).horizontalAdvance(text_.mid(s.start, k));
    // Capped so that a caret after the line feed does not count it as a blank. Example: x 10, tokW
    // 20, blankW_ 5, one blank in gives 35.
    const int blanks = std::min(k - s.tokLen, s.blankLen - (s.hardBreak ? 1 : 0));
    return s.x + s.tokW + blanks * blankW_;
}

int NoteTextView::LineTop(int line) const {
    // Lines scrolled out above the view get a negative top.
    return kMargin + (line - verticalScrollBar()->value()) * lineHeight_;
}

QRect NoteTextView::cursorRect() const {
    // The caret is one pixel wide and as tall as the line.
    return QRect(kMargin + static_cast<int>(std::lround(XOf(pos_))), LineTop(LineOf(pos_)), 1, lineHeight_);
}

int NoteTextView::PositionAt(const QPoint& p) const {
    if (segs_.empty()) return 0;
    int line =
        static_cast<int>(std::floor(double(p.y() - kMargin) / lineHeight_)) + verticalScrollBar()->value();
    line = std::clamp(line, 0, LineCount() - 1);
    const Line& l = lines_[static_cast<size_t>(line)];
    // Only the empty last line after a line feed has no segments; a click there goes to the text
    // end.
    if (l.firstSeg == l.endSeg) return static_cast<int>(text_.size());
    const qreal x = p.x() - kMargin;
    // The token or blanks under x: the last segment starting at or before it.
    int si = l.firstSeg;
    while (si + 1 < l.endSeg && segs_[static_cast<size_t>(si + 1)].x <= x) ++si;
    const Seg& s = segs_[static_cast<size_t>(si)];
    // Inside the token, the nearest character boundary is chosen by comparing with the midpoint of
    // successive prefix widths. Example: prefixes 8 and 16 with a click at 11 give 11 < 12, so
    // position start + 1.
    if (x < s.x + s.tokW) {
        const QFontMetricsF fm(font());
        qreal prev = 0;
        for (int k = 1; k <= s.tokLen; ++k) {
            const qreal adv = k == s.tokLen ? s.tokW : fm.horizontalAdvance(text_.mid(s.start, k));
            if (x - s.x < (prev + adv) / 2) return s.start + k - 1;
            prev = adv;
        }
        return s.start + s.tokLen;
    }
    const int blanks = s.blankLen - (s.hardBreak ? 1 : 0);
    // Rounded to the nearest blank and clamped so a click never puts the caret after the line
    // feed.
    const int k = blankW_ > 0 ? static_cast<int>(std::lround((x - s.x - s.tokW) / blankW_)) : 0;
    return s.start + s.tokLen + std::clamp(k, 0, blanks);
}

// ---- selection ----

void NoteTextView::Move(int position, bool keepAnchor) {
    // Snapshot so selectionChanged fires only when the selection really changes.
    const int selStart = SelStart(), selLength = SelLength();
    pos_ = std::clamp(position, 0, static_cast<int>(text_.size()));
    if (!keepAnchor) anchor_ = pos_;
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    if (SelStart() != selStart || SelLength() != selLength) emit selectionChanged();
}

void NoteTextView::SetSelection(int start, int length) {
    const int n = static_cast<int>(text_.size());
    start = std::clamp(start, 0, n);
    // A negative length counts as 0. The caret goes to the end, so the caret is at the selection's
    // end.
    const int end = std::clamp(start + std::max(0, length), start, n);
    const int selStart = SelStart(), selLength = SelLength();
    anchor_ = start;
    pos_ = end;
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    if (SelStart() != selStart || SelLength() != selLength) emit selectionChanged();
}

// Unlike Move, it neither scrolls nor restarts the blink.
void NoteTextView::selectAll() {
    const int selStart = SelStart(), selLength = SelLength();
    anchor_ = 0;
    pos_ = static_cast<int>(text_.size());
    viewport()->update();
    if (SelStart() != selStart || SelLength() != selLength) emit selectionChanged();
}

void NoteTextView::copy() const {
    if (SelLength() > 0) QApplication::clipboard()->setText(SelectedText());
}

void NoteTextView::EnsureCaretVisible() {
    const int line = LineOf(pos_);
    QScrollBar* bar = verticalScrollBar();
    const int visible = std::max(1, viewport()->height() / lineHeight_);
    // Scrolls by whole lines just far enough for the caret line to be seen.
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + visible)
        bar->setValue(line - visible + 1);
}

void NoteTextView::RestartBlink() {
    // Any move shows the caret at once. Each tick toggles it, hence half the flash time; a flash
    // time of 0 means a steady caret.
    caretOn_ = true;
    if (!hasFocus()) return;
    const int t = QApplication::styleHints()->cursorFlashTime();
    if (t > 0)
        blink_.start(t / 2, this);
    else
        blink_.stop();
}

void NoteTextView::timerEvent(QTimerEvent* e) {
    // Other timers go to the base class.
    if (e->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(e);
    caretOn_ = !caretOn_;
    // Only the caret's rectangle, one pixel wider on each side, is repainted.
    viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
}

// ---- painting ----

void NoteTextView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setFont(font());
    const QPalette::ColorGroup cg = !isEnabled() ? QPalette::Disabled
                                    : hasFocus() ? QPalette::Active
                                                 : QPalette::Inactive;
    const QPalette& pal = palette();
    const QColor textColor = pal.color(cg, QPalette::Text);
    const QColor highlight = pal.color(cg, QPalette::Highlight);
    const QColor highlighted = pal.color(cg, QPalette::HighlightedText);
    const int selS = SelStart(), selE = SelStart() + SelLength();
    const QRect area = e->rect();

    // One line earlier than the first line the dirty rectangle reaches, so a partly covered line
    // is still drawn.
    const int first = std::max(0, verticalScrollBar()->value() + (area.top() - kMargin) / lineHeight_ - 1);
    for (int line = first; line < LineCount(); ++line) {
        const int top = LineTop(line);
        if (top > area.bottom()) break;
        if (top + lineHeight_ < area.top()) continue;
        const Line& l = lines_[static_cast<size_t>(line)];
        for (int i = l.firstSeg; i < l.endSeg; ++i) {
            const Seg& s = segs_[static_cast<size_t>(i)];
            const qreal left = kMargin + s.x;
            QRectF sel;
            const int a = std::max(selS, s.start), b = std::min(selE, s.End());
            if (a < b) {
                const qreal xa = kMargin + XOf(a);
                // When the selection reaches the segment end, the highlight is drawn to the end of
                // its blanks here, because XOf(End()) would measure the next segment, which may be
                // on another line.
                const qreal xb = b == s.End() && s.blankLen > 0
                                     ? kMargin + s.x + s.tokW + (s.blankLen - (s.hardBreak ? 1 : 0)) * blankW_
                                     : kMargin + XOf(b);
                sel = QRectF(xa, top, std::max<qreal>(xb - xa, 1), lineHeight_);
                p.fillRect(sel, highlight);
            }
            // A segment with no token only draws its highlight.
            if (s.tokLen == 0) continue;
            const QString tok = text_.mid(s.start, s.tokLen);
            auto it = glyphs_.find(tok);
            if (it == glyphs_.end()) {
                QStaticText st(tok);
                st.setTextFormat(Qt::PlainText);
                st.prepare(QTransform(), font());
                it = glyphs_.insert(tok, st);
            }
            p.setPen(textColor);
            p.drawStaticText(QPointF(left, top), *it);
            // The selected part is drawn again in the highlighted color, clipped to the selection,
            // so a partly selected token shows both colors.
            if (!sel.isNull()) {
                p.save();
                p.setClipRect(sel);
                p.setPen(highlighted);
                p.drawStaticText(QPointF(left, top), *it);
                p.restore();
            }
        }
    }
    if (hasFocus() && caretOn_ && isEnabled()) p.fillRect(cursorRect(), textColor);
}

// ---- events ----

void NoteTextView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Only a width change needs the lines broken again; a height change only alters the scroll
    // range.
    if (AvailableWidth() != breakWidth_)
        BreakLines();
    else
        UpdateScrollRange();
}

void NoteTextView::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Remeasure();
    else if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange)
        viewport()->update();
}

void NoteTextView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
    viewport()->update();
}

void NoteTextView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    blink_.stop();
    viewport()->update();
}

void NoteTextView::keyPressEvent(QKeyEvent* e) {
    // Copy and select-all are taken before the switch, so they never reach the window.
    if (e == QKeySequence::Copy) {
        copy();
        return e->accept();
    }
    if (e == QKeySequence::SelectAll) {
        selectAll();
        return e->accept();
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int n = static_cast<int>(text_.size());
    switch (e->key()) {
        case Qt::Key_Left: Move(pos_ - 1, shift); break;
        case Qt::Key_Right: Move(pos_ + 1, shift); break;
        case Qt::Key_Home: {
            const Line& l = lines_[static_cast<size_t>(LineOf(pos_))];
            if (ctrl)
                Move(0, shift);
            else
                Move(l.firstSeg < l.endSeg ? segs_[static_cast<size_t>(l.firstSeg)].start : n, shift);
            break;
        }
        case Qt::Key_End: {
            const Line& l = lines_[static_cast<size_t>(LineOf(pos_))];
            if (ctrl || l.firstSeg >= l.endSeg) {
                Move(ctrl ? n : pos_, shift);
            } else {
                const Seg& s = segs_[static_cast<size_t>(l.endSeg - 1)];
                // Stops before the line feed so the caret stays on this line.
                Move(s.End() - (s.hardBreak ? 1 : 0), shift);
            }
            break;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const QRect r = cursorRect();
            const int dy = e->key() == Qt::Key_Up ? -lineHeight_ : lineHeight_;
            const int line = LineOf(pos_) + (dy < 0 ? -1 : 1);
            if (line < 0 || line >= LineCount()) break;
            // The caret keeps its x and is hit-tested in the middle of the next line; nothing
            // happens on the first or last line.
            Move(PositionAt(QPoint(r.left(), LineTop(line) + lineHeight_ / 2)), shift);
            break;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Page keys only scroll; the caret stays where it is.
            verticalScrollBar()->triggerAction(e->key() == Qt::Key_PageUp
                                                   ? QAbstractSlider::SliderPageStepSub
                                                   : QAbstractSlider::SliderPageStepAdd);
            break;
        default:
            // Read-only: typing reaches the window, never the text.
            e->ignore();
            return;
    }
    e->accept();
}

void NoteTextView::keyReleaseEvent(QKeyEvent* e) {
    // The panel uses this signal to widen a shift-right selection.
    if (e->key() == Qt::Key_Right && (e->modifiers() & Qt::ShiftModifier)) emit shiftRightReleased();
    QAbstractScrollArea::keyReleaseEvent(e);
}

void NoteTextView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // Shift extends the selection from the current anchor.
    Move(PositionAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
    e->accept();
}

void NoteTextView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    QPoint pt = e->position().toPoint();
    // Dragging past the top or bottom scrolls on.
    if (pt.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (pt.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Move(PositionAt(pt), true);
}

void NoteTextView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
    dragging_ = false;
    e->accept();
    // Emitted after the drag ends, so the listener reads the final selection.
    emit mouseReleased();
}

void NoteTextView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(e);
    // A double click selects the token under it.
    const int si = SegAt(PositionAt(e->position().toPoint()));
    if (si >= 0 && segs_[static_cast<size_t>(si)].tokLen > 0) {
        const Seg& s = segs_[static_cast<size_t>(si)];
        SetSelection(s.start, s.tokLen);
    }
    dragging_ = true;
    e->accept();
}
