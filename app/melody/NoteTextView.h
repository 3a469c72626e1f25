#pragma once
// The note text: a read-only view of blank-separated tokens that lays them
// out itself. A token is measured once (widths are cached per distinct token),
// lines break only at blanks so a token is never split, an edit re-reads only
// the tokens around it, and a repaint draws only the lines on screen. The
// window edits the text; the view only shows it and lets the user select.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <vector>

// A token of the note text: [start, start + length).
struct NoteToken {
    int start = 0;
    int length = 0;
};

class NoteTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit NoteTextView(QWidget* parent = nullptr);

    QString toPlainText() const { return text_; }
    void setPlainText(const QString& text);  // caret to 0
    void clear() { setPlainText(QString()); }
    // Replaces [from, to) by text; the caret and the anchor keep their place
    // in the text around the edit. Emits textChanged once.
    void Replace(int from, int to, const QString& text);

    int SelStart() const { return std::min(anchor_, pos_); }
    int SelLength() const { return std::abs(pos_ - anchor_); }
    int position() const { return pos_; }  // the moving end
    int anchor() const { return anchor_; }
    // Clamped to the text; scrolls the caret into view.
    void SetSelection(int start, int length = 0);
    QString SelectedText() const { return text_.mid(SelStart(), SelLength()); }
    void copy() const;
    void selectAll();

    QRect cursorRect() const;  // caret, in viewport coordinates
    int PositionAt(const QPoint& viewportPos) const;

    // Layout, for tests: the tokens of the text, and the index of the first
    // token of every line.
    std::vector<NoteToken> Tokens() const;
    std::vector<int> LineStarts() const;  // token index of each line's first token
    int LineCount() const { return static_cast<int>(lines_.size()); }
    int LineOf(int position) const;
    int LineHeight() const { return lineHeight_; }

signals:
    void textChanged();
    void selectionChanged();
    void mouseReleased();       // left button, after a click or the end of a drag
    void shiftRightReleased();  // Shift+Right let go: the window widens the selection

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    // A token with the blanks after it (and a line feed that ends its line).
    struct Seg {
        int start = 0;
        int tokLen = 0;
        int blankLen = 0;  // blanks, the line feed included
        bool hardBreak = false;
        qreal tokW = 0;
        qreal x = 0;  // left edge in its line
        int End() const { return start + tokLen + blankLen; }
    };
    struct Line {
        int firstSeg = 0;
        int endSeg = 0;  // one past the last
    };

    void Segment(int from, int to, std::vector<Seg>& out);
    qreal TokenWidth(int start, int len);
    void Remeasure();
    void BreakLines();
    void Rebreak(int si, int newEnd, int segDelta);
    void UpdateScrollRange();
    int SegAt(int position) const;
    qreal XOf(int position) const;  // in the line, without the margin
    int LineTop(int line) const;    // in viewport coordinates
    void Move(int position, bool keepAnchor);
    void EnsureCaretVisible();
    void RestartBlink();
    int AvailableWidth() const;

    QString text_;
    std::vector<Seg> segs_;
    std::vector<Line> lines_;
    QHash<QString, qreal> widths_;
    QHash<QString, QStaticText> glyphs_;  // laid-out tokens for painting
    qreal blankW_ = 0;
    int lineHeight_ = 1;
    int ascent_ = 0;
    int breakWidth_ = -1;  // the width the lines were broken for
    int anchor_ = 0;
    int pos_ = 0;
    bool caretOn_ = true;
    bool dragging_ = false;
    QBasicTimer blink_;
};
