// The note-text view: tokens laid out whole, edits that match a full reload,
// selection, hit test and copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "melody/NoteTextView.h"
#include "platform/NoteFont.h"

namespace {

// Cycles a 10-entry pool of note tokens, each ending in a blank, so Melody(12) is entries 0 to 9
// followed by entries 0 and 1 again.
QString Melody(int tokens) {
    const char* pool[] = {"中ド4 ",  "中レ8. ", "^ ",      "休4 ",   "高ファ#16 ",
                          "低シ2. ", "中ミ32 ", "中ソ#8 ", "高ド1 ", "休16. "};
    QString t;
    for (int i = 0; i < tokens; ++i) t += QString::fromUtf8(pool[i % 10]);
    return t;
}

// Shows the view and processes events in the constructor so the view has been laid out before a
// test reads its lines or tokens.
struct View {
    NoteTextView v;
    View(int w = 300, int h = 200) {
        v.setFont(fonel::NoteTextFont(12, true));
        v.resize(w, h);
        v.show();
        QApplication::processEvents();
    }
};

// Every token lies on one line, in text order, and a line is only as wide as
// the view unless it holds a single token.
void ExpectWholeTokens(NoteTextView& v, const std::string& name) {
    // Each token's first and last characters must fall on the same line, and a token's line may
    // never come before the previous token's line.
    const auto toks = v.Tokens();
    const auto starts = v.LineStarts();
    const QString text = v.toPlainText();
    for (size_t i = 0; i < toks.size(); ++i) {
        const int first = v.LineOf(toks[i].start);
        const int last = v.LineOf(toks[i].start + toks[i].length - 1);
        ASSERT_EQ(first, last) << name << ": token " << i << " \""
                               << text.mid(toks[i].start, toks[i].length).toStdString() << "\" split";
        if (i > 0) { ASSERT_GE(first, v.LineOf(toks[i - 1].start)) << name << ": token " << i; }
    }
    ASSERT_EQ(starts.size(), static_cast<size_t>(v.LineCount())) << name;
    const QFontMetricsF fm(v.font());
    // The widest a line may measure is the viewport width less 8, with one more pixel allowed
    // below for rounding.
    const int avail = v.viewport()->width() - 8;
    for (size_t l = 0; l < starts.size(); ++l) {
        const size_t a = static_cast<size_t>(starts[l]);
        // LineStarts holds token indices, so line l covers tokens a up to b-1, where b is the next
        // line's first token or, on the last line, the token count.
        const size_t b = l + 1 < starts.size() ? static_cast<size_t>(starts[l + 1]) : toks.size();
        if (b <= a + 1) continue;  // a single token may be wider than the line
        const QString lineText =
            text.mid(toks[a].start, toks[b - 1].start + toks[b - 1].length - toks[a].start);
        EXPECT_LE(fm.horizontalAdvance(lineText), avail + 1.0) << name << ": line " << l;
    }
}

struct Layout {
    QString text;
    std::vector<std::pair<int, int>> tokens;
    std::vector<int> lines;
};
// Reduces a view to plain values (text, start and length pairs, line starts) so that two views can
// be compared with ==.
Layout Snapshot(const NoteTextView& v) {
    Layout s{v.toPlainText(), {}, v.LineStarts()};
    for (const auto& t : v.Tokens()) s.tokens.emplace_back(t.start, t.length);
    return s;
}

}  // namespace

TEST(NoteTextView, TokensNeverSplitAtAnyWidth) {
    const QString wide = QString(40, QChar(u'ド'));
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"melody", Melody(300)},
        {"one token wider than the view", Melody(5) + wide + QStringLiteral(" ") + Melody(5)},
        {"leading and double blanks", QStringLiteral("  中ド4  中レ8   ^ ") + Melody(40)},
        {"line feeds", Melody(10) + QStringLiteral("\n\n") + Melody(10) + QStringLiteral("\n")},
        {"no trailing blank", Melody(20) + QStringLiteral("中ド4")},
    };
    // One view serves every text; each resize is followed by processEvents so the check sees the
    // layout for that width.
    View f;
    for (const auto& t : texts) {
        f.v.setPlainText(t.text);
        for (int width : {24, 40, 61, 97, 150, 233, 300, 377, 610, 987}) {
            f.v.resize(width, 200);
            QApplication::processEvents();
            ExpectWholeTokens(f.v, std::string(t.name) + " at " + std::to_string(width));
        }
    }
}

TEST(NoteTextView, ReplaceEqualsReload) {
    const QString base = Melody(60);
    const struct {
        const char* name;
        int from, to;
        const char* text;
    } cases[] = {
        {"append a token", -1, -1, "中ド4 "},
        {"insert at the start", 0, 0, "休4 "},
        {"insert in the middle", 20, 20, "中ミ8 "},
        {"insert inside a token", 2, 2, "#"},
        {"join two tokens", 3, 4, ""},
        {"split a token", 1, 1, " "},
        {"delete a token", 4, 9, ""},
        {"replace across tokens", 5, 30, "高ド1 ^ "},
        {"delete everything", 0, -1, ""},
        {"line feed in the middle", 12, 12, "\n"},
        {"blanks only", 7, 7, "   "},
        {"out of range", 5000, 9000, "中ド4 "},
        {"from after to", 30, 10, "^ "},
    };
    for (const auto& c : cases) {
        View edited, fresh;
        edited.v.setPlainText(base);
        const int len = static_cast<int>(base.size());
        // A negative bound stands for the end of the text, so "delete everything" (0, -1) becomes
        // (0, len).
        const int from = c.from < 0 ? len : c.from, to = c.to < 0 ? len : c.to;
        int changes = 0;
        QObject::connect(&edited.v, &NoteTextView::textChanged, [&] { ++changes; });
        edited.v.Replace(from, to, QString::fromUtf8(c.text));
        // Every Replace must emit textChanged exactly once, even when it is out of range or
        // changes nothing.
        EXPECT_EQ(changes, 1) << c.name;
        QString want = base;
        // The expected text clamps like this: from goes to [0, len] and to goes to [from, len]. So
        // (30, 10) becomes an insert at 30, and (5000, 9000) becomes an append at len.
        const int f = std::clamp(from, 0, len);
        want.replace(f, std::clamp(to, f, len) - f, QString::fromUtf8(c.text));
        fresh.v.setPlainText(want);
        const Layout a = Snapshot(edited.v), b = Snapshot(fresh.v);
        EXPECT_EQ(a.text, b.text) << c.name;
        EXPECT_EQ(a.tokens, b.tokens) << c.name;
        EXPECT_EQ(a.lines, b.lines) << c.name;
    }
    // A run of edits at two widths, each checked against a reload.
    for (int width : {300, 90}) {
        View edited(width), fresh(width);
        QString want;
        for (int i = 0; i < 200; ++i) {
            // Takes the last token of Melody(i % 7 + 1). For i = 3 that is the fourth token of
            // Melody(4).
            QString tok = Melody(i % 7 + 1).section(u' ', i % 7, i % 7) + QStringLiteral(" ");
            // Edits 22, 45, 68 and so on insert a line feed instead of a token.
            if (i % 23 == 22) tok = QStringLiteral("\n");
            // Multiplying by 37 scatters the edit point over the whole range 0 to size, both ends
            // included.
            const int at = (i * 37) % (static_cast<int>(want.size()) + 1);
            // Every fifth edit deletes 5 characters at at/2, which stays in range because at/2 + 5
            // <= size once size exceeds 10.
            if (i % 5 == 4 && want.size() > 10) {
                edited.v.Replace(at / 2, at / 2 + 5, QString());
                want.remove(at / 2, 5);
            } else {
                edited.v.Replace(at, at, tok);
                want.insert(at, tok);
            }
            // The view is reloaded after every edit, and ASSERT stops at the first mismatch, so a
            // failure names the edit that first drifted.
            fresh.v.setPlainText(want);
            const Layout a = Snapshot(edited.v), b = Snapshot(fresh.v);
            ASSERT_EQ(a.text, b.text) << "edit " << i << " at width " << width;
            ASSERT_EQ(a.tokens, b.tokens) << "edit " << i << " at width " << width;
            ASSERT_EQ(a.lines, b.lines) << "edit " << i << " at width " << width;
        }
    }
}

TEST(NoteTextView, CaretFollowsEditsAndSelectionClamps) {
    View f;
    f.v.setPlainText(QStringLiteral("中ド4 中レ8. 休4 "));  // 12 characters
    EXPECT_EQ(f.v.position(), 0);
    const struct {
        int start, length, wantStart, wantLength;
    } sel[] = {
        {4, 4, 4, 4}, {-3, 2, 0, 2}, {10, 10, 10, 2}, {40, 2, 12, 0}, {5, -2, 5, 0}, {12, 0, 12, 0},
    };
    for (const auto& c : sel) {
        f.v.SetSelection(c.start, c.length);
        EXPECT_EQ(f.v.SelStart(), c.wantStart) << c.start << "+" << c.length;
        EXPECT_EQ(f.v.SelLength(), c.wantLength) << c.start << "+" << c.length;
        // The caret sits at the selection's end.
        EXPECT_EQ(f.v.position(), c.wantStart + c.wantLength) << c.start << "+" << c.length;
    }
    // An edit before the caret moves it on; one after it leaves it.
    f.v.SetSelection(8);
    // Inserting 2 characters before caret 8 moves it to 10.
    f.v.Replace(0, 0, QStringLiteral("^ "));
    EXPECT_EQ(f.v.position(), 10);
    f.v.Replace(12, 12, QStringLiteral("^ "));
    EXPECT_EQ(f.v.position(), 10);
    // When the removed span 5..12 contains caret 10, the caret goes to 5, where the span started.
    f.v.Replace(5, 12, QString());  // the caret was inside what went
    EXPECT_EQ(f.v.position(), 5);
    // Loading new text resets the caret to 0 and clears the selection.
    f.v.setPlainText(QStringLiteral("中ド4 "));
    EXPECT_EQ(f.v.position(), 0);
    EXPECT_EQ(f.v.SelLength(), 0);
}

TEST(NoteTextView, PositionAtAndCursorRectAgree) {
    View f(180, 90);  // several lines, some scrolled out of view
    const QString text = Melody(40) + QStringLiteral("\n") + Melody(3);
    f.v.setPlainText(text);
    ASSERT_GT(f.v.LineCount(), 5);
    for (int p = 0; p <= text.size(); ++p) {
        f.v.SetSelection(p);
        const QRect r = f.v.cursorRect();
        // SetSelection must scroll the caret into view, even for positions on lines that begin
        // below the 90-pixel viewport.
        ASSERT_TRUE(f.v.viewport()->rect().intersects(r)) << "position " << p << " not scrolled into view";
        // Hit-testing the left edge of the caret rectangle at its vertical centre must give back
        // the same position.
        EXPECT_EQ(f.v.PositionAt(QPoint(r.left(), r.center().y())), p) << "position " << p;
    }
    // Beyond the end of the text: the end.
    EXPECT_EQ(f.v.PositionAt(QPoint(170, 5000)), text.size());
}

TEST(NoteTextView, MouseKeysAndCopy) {
    View f;
    const QString text = QStringLiteral("中ド4 中レ8. ^ 休4 ");
    f.v.setPlainText(text);
    int released = 0, shiftRight = 0;
    QObject::connect(&f.v, &NoteTextView::mouseReleased, [&] { ++released; });
    QObject::connect(&f.v, &NoteTextView::shiftRightReleased, [&] { ++shiftRight; });

    // A press places the caret and takes the focus; a drag selects.
    f.v.SetSelection(4);
    // The caret's screen points for positions 4 and 9 are found by placing the caret there and
    // reading cursorRect.
    const QPoint at4 = f.v.cursorRect().center();
    f.v.SetSelection(9);
    const QPoint at9 = f.v.cursorRect().center();
    f.v.SetSelection(0);
    QTest::mousePress(f.v.viewport(), Qt::LeftButton, {}, at4);
    EXPECT_EQ(f.v.position(), 4);
    QTest::mouseMove(f.v.viewport(), at9);
    // This move is sent by hand with the left button held in buttons(), so the view sees a drag
    // and not a plain hover.
    QMouseEvent move(QEvent::MouseMove, at9, f.v.viewport()->mapToGlobal(at9), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.v.viewport(), &move);
    QTest::mouseRelease(f.v.viewport(), Qt::LeftButton, {}, at9);
    EXPECT_EQ(f.v.SelStart(), 4);
    // The drag from 4 to 9 selects 5 characters, and the single release emits mouseReleased once.
    EXPECT_EQ(f.v.SelLength(), 5);
    EXPECT_EQ(released, 1);

    // Shift+Right widens, Shift+Left narrows; letting go of Shift+Right is told.
    QTest::keyClick(&f.v, Qt::Key_Right, Qt::ShiftModifier);
    // Shift+Right grows the selection from 5 to 6, and releasing the key emits shiftRightReleased
    // once.
    EXPECT_EQ(f.v.SelLength(), 6);
    EXPECT_EQ(shiftRight, 1);
    QTest::keyClick(&f.v, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.v.SelLength(), 5);

    // Typing never changes the text.
    QTest::keyClicks(&f.v, "abc");
    QTest::keyClick(&f.v, Qt::Key_Backspace);
    EXPECT_EQ(f.v.toPlainText(), text);

    QApplication::clipboard()->clear();
    QTest::keyClick(&f.v, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the selection 4..9, which is the 5 characters of the second token including
    // its blank.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("中レ8. "));
    QTest::keyClick(&f.v, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.v.SelStart(), 0);
    EXPECT_EQ(f.v.SelLength(), text.size());
}

TEST(NoteTextView, PaintsOnlyWhatIsThereAndGreysWhenDisabled) {
    View f(200, 80);
    // 2000 tokens in a 200x80 view give far more lines than fit, so moving the caret to the end
    // must scroll.
    f.v.setPlainText(Melody(2000));
    f.v.SetSelection(static_cast<int>(f.v.toPlainText().size()));
    EXPECT_GT(f.v.verticalScrollBar()->value(), 0);
    const QImage on = f.v.viewport()->grab().toImage();
    f.v.setEnabled(false);
    const QImage off = f.v.viewport()->grab().toImage();
    // A disabled view must paint differently from an enabled one.
    EXPECT_NE(on, off);
    // A larger font measures again: more lines.
    f.v.setEnabled(true);
    const int lines = f.v.LineCount();
    QFont big = f.v.font();
    // Doubling the point size fits fewer tokens on each line, so the line count has to rise and
    // tokens must still stay whole.
    big.setPointSize(big.pointSize() * 2);
    f.v.setFont(big);
    EXPECT_GT(f.v.LineCount(), lines);
    ExpectWholeTokens(f.v, "big font");
}
