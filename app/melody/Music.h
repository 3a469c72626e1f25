#pragma once
// The staff view: the notes of the melody on five-line staves in the note
// font, a cursor between notes, clicks and keys reported to the main window.
// Geometry comes from the core layout (twips), painted at 15 twips per pixel.
#include <QScrollBar>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <map>
#include <string>

#include "melody/StaffLayout.h"
#include "melody/StaffModel.h"

class Music : public QWidget {
    Q_OBJECT
public:
    explicit Music(QWidget* parent = nullptr);

    fonel::MusicModel& Model() { return model_; }
    const fonel::MusicModel& Model() const { return model_; }

    // The control's interface, in its order.
    int CurPos() const { return model_.CurPos; }
    void setCurPos(int v) { model_.CurPos = v; }  // no redraw
    void SetSel(long Index);
    void Refresh();     // redraw, place the cursor, raise Click
    void RefreshCur();  // move the cursor only, raise Click
    void Add(const QString& Tone, const QString& Length);
    void Ins(const QString& Tone, const QString& Length);  // at the cursor, then Refresh
    const fonel::clsOnpu& Item(long index) const { return model_.Item(index); }
    long Count() const { return model_.Count(); }
    void Remove(long index) { model_.Remove(index); }
    void RemoveALL() { model_.RemoveALL(); }
    void SetTen(bool removeDot) { model_.SetTen(removeDot); }
    void SetRen(const QString& Length) { model_.SetRen(Length.toStdU16String()); }
    void SetCurType(bool block);

    // Redraw without raising Click (the caller has already placed the caret).
    void Redraw(bool follow = true);

    // Geometry, for the window and for tests.
    QScrollBar* ScrollBar() const { return VScroll1; }
    fonel::StaffGeometry Geometry() const;
    // The whole drawing (every note laid out); the view itself lays out and
    // paints only the rows on screen.
    const fonel::StaffDrawing& Drawing() const;
    int ScaleTop() const { return scaleTop_; }
    int SlotsPerRow() const { return slots_; }
    QRect CursorRect() const;  // in pixels of the widget
    // The pixel position of a twips point of the drawing (scroll applied).
    QPoint ToPixels(int xTwips, int yTwips) const;

    static QString NoteFontFamily();  // "Fonel"

signals:
    void Click(int& CurPos);
    void TrueClick(int& CurPos);
    void KeyDown(int& KeyCode, int& Shift);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Layout();
    void ApplyScroll(int top);
    void FollowCursor(int y);
    void RepaintChanged(const QRect& oldCursor, int oldTop);

    QScrollBar* VScroll1 = nullptr;
    fonel::MusicModel model_;
    fonel::StaffDrawing drawing_;  // rows, cursor and scroll range; no items
    mutable fonel::StaffDrawing whole_;
    int slots_ = 1;
    int scaleTop_ = 0;
    int ViewTop() const;  // the top of what is shown, in twips
    bool follow_ = true;
    bool blockCursor_ = false;
    int curLeft_ = fonel::kFirstSlotX + 100;
    int curTop_ = fonel::kRowBase;
    std::map<std::u16string, QStaticText> glyphs_;  // note glyphs, laid out once
    QPoint press_;
    bool pressed_ = false;
};
