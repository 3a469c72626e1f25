#pragma once
// Geometry of the staff view in twips: fixed slots of 420 on rows of 1440, the
// glyph of the note font for each note and where it is printed, the cursor,
// scrolling to the cursor and the hit test. Drawing and hit test walk the
// notes with the same layout step, so what is drawn is what a click finds.
#include <string>
#include <string_view>
#include <vector>

#include "melody/StaffModel.h"

namespace fonel {

constexpr int kTwipsPerPixel = 15;
constexpr int kRowHeight = 1440;
constexpr int kRowBase = 480;  // base of row 0; rows are kRowHeight apart
constexpr int kSlotWidth = 420;
constexpr int kFirstSlotX = 600;   // room for the clef
constexpr int kNoteFontSize = 22;  // points; print y is the top of the text cell
constexpr int kClefFontSize = 35;
constexpr int kTieDrop = 340;
constexpr int kStemDownDrop = 170;
constexpr int kCursorWidthBlock = 420;
constexpr int kCursorHeight = 960;
constexpr int kScrollTop = 480;                // the scroll position the view snaps back to
constexpr unsigned kColorSelected = 0x0000FF;  // RGB: blue
constexpr unsigned kColorGuide = 0x00FFFF;     // RGB: cyan guide lines

// Offset of a pitch from the row base (sharps at their natural's height); 0
// for a rest or anything else.
int PitchOffset(std::u16string_view Tone);

struct OnpuGlyph {
    std::u16string glyph;  // characters of the note font, sharp sign first
    int offset = 0;        // from the row base
    bool stemDown = false;
};
OnpuGlyph ChooseGlyph(std::u16string_view Tone, std::u16string_view Length);

// The running position of the layout step. x is a slot's left edge, 0 at the
// start of a row; y the base of the current row.
struct LayoutPos {
    int x = 0;
    int y = kRowBase;
    int row = 0;
};

struct PlacedGlyph {
    std::u16string glyph;
    int x = 0, y = 0;  // print position: top-left of the text cell
};

// One layout step: places the note in the next slot and advances. rowLimit is
// the drawing width less the scroll bar width less 210: a row holds the slots
// that end within it (at least one), so its last note stays clear of the
// closing bar line. Returns the print position.
PlacedGlyph LayoutOnpu(LayoutPos& p, std::u16string_view Tone, std::u16string_view Length, int rowLimit);

// The width of the drawing area and of the scroll bar, in twips.
struct StaffGeometry {
    int scaleWidth = 9000;
    int vscrollWidth = 255;
    int RowLimit() const { return scaleWidth - vscrollWidth - 210; }
};

// Note slots per row (at least 1), measured as the resize does.
int SlotsPerRow(const StaffGeometry& g);

struct StaffItem {
    PlacedGlyph g;
    int index = 0;  // 0-based note index
    bool selected = false;
};

struct StaffDrawing {
    std::vector<StaffItem> items;
    int rows = 0;     // row reached by the layout (staves 0..rows are drawn)
    int CurPos = 0;   // after the marked note moved it
    int curLeft = 0;  // cursor box
    int curTop = 0;
    int scrollMax = 0;  // (rows + 1) * 1440 + 480
};

// The whole redraw: every note, the cursor position (before the last marked
// note, else at CurPos).
StaffDrawing LayoutStaff(const std::vector<clsOnpu>& notes, int CurPos, const StaffGeometry& g);

// The same drawing with only the items of rows firstRow..lastRow (notes keep
// their slot: row index / slots, so nothing before firstRow is walked); rows,
// cursor and scroll range as in the whole redraw. selected is the index of the
// last marked note or -1 (MusicModel::LastSelected).
StaffDrawing LayoutStaffRows(const std::vector<clsOnpu>& notes, int CurPos, long selected,
                             const StaffGeometry& g, int firstRow, int lastRow);

// Cursor box of RefreshCur (left, top).
struct CursorBox {
    int left = 0, top = 0;
};
CursorBox CursorAt(int CurPos, int slotsPerRow);

// The scale top that keeps the row whose base is y visible, from the current
// scale top and the height of the view.
int ScrollToCur(int scaleTop, int scaleHeight, int y);

// A press at (px, py), in twips with the scroll offset included: the new
// cursor position, at most the note count (a press beyond the end puts the
// cursor after the last note).
int HitTest(const std::vector<clsOnpu>& notes, int px, int py, const StaffGeometry& g);

// Horizontal lines of the staff of a row: y of the eleven lines (1..5 are the
// staff, the others guide lines), from row * 1440.
int StaffLineY(int row, int i);

}  // namespace fonel
