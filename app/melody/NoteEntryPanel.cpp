// Note text editing and the staff view of the main window: the whole-token
// edits of the core applied to txt and cm5, and the handlers that keep the
// caret of txt and the staff cursor equal.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include "melody/NoteTextView.h"
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "melody/MmlReader.h"
#include "melody/Music.h"
#include "melody/Transpose.h"
#include "platform/NoteFont.h"
#include "melody/NoteEntryPanel.h"

fonel::NoteEditor& NoteEntryPanel::LoadEditor() {
    fonel::NoteEditor& e = *gEditor;
    e.text = TxtText();
    e.SelStart = txt->SelStart();
    e.SelLength = txt->SelLength();
    e.viewIndex = peers_.keyView.ViewIndex();
    return e;
}

void NoteEntryPanel::SetCaret(int start, int len) { txt->SetSelection(start, std::max(0, len)); }

// Only the part that differs is replaced, so the view lays out the changed
// token and not the whole melody again.
void NoteEntryPanel::WriteText(const std::u16string& text) {
    const bool keep = gNoRefresh;
    gNoRefresh = true;
    const std::u16string& old = TxtText();
    const size_t n = std::min(old.size(), text.size());
    size_t head = 0;
    while (head < n && old[head] == text[head]) ++head;
    size_t tail = 0;
    while (tail < n - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
    if (head == old.size() && head == text.size()) {
        // unchanged
    } else {
        txt->Replace(static_cast<int>(head), static_cast<int>(old.size() - tail),
                     QString::fromStdU16String(text.substr(head, text.size() - tail - head)));
    }
    gTxtShadow = text;
    gTxtShadowValid = true;
    gNoRefresh = keep;
}

// Writes back what an edit changed: the text (quietly), the refusal, the
// staff drawing and the caret.
void NoteEntryPanel::StoreEditor(const fonel::EditResult& r) {
    fonel::NoteEditor& e = *gEditor;
    if (r.changed) WriteText(e.text);
    if (r.refused) {
        QApplication::beep();
        if (!r.message.empty()) frame_.SetStatusText(QString::fromStdU16String(r.message));
    }
    cm5->Redraw();
    SetCaret(e.SelStart, e.SelLength);
}

// txt: a press puts the caret at the start of its token and the staff cursor
// follows; a selection always ends with a token's closing blank. Characters
// never reach the view (it is read-only); the window's key handler edits.
void NoteEntryPanel::txt_ShiftRightUp() {
    fonel::NoteEditor& ed = LoadEditor();
    if (ed.SelLength > 0) {
        ed.ExtendSelectionToBlank();
        SetCaret(ed.SelStart, ed.SelLength);
    }
}

void NoteEntryPanel::txt_MouseUp() {
    fonel::NoteEditor& ed = LoadEditor();
    if (ed.SelLength > 0) {
        // Selections cover whole tokens: from a token start to a closing blank.
        const int end = ed.SelStart + ed.SelLength;
        int s = ed.SelStart;
        while (s > 0 && !fonel::IsOnpuKeyChar(ed.text[static_cast<size_t>(s)])) --s;
        ed.SelStart = s;
        ed.SelLength = end - s;
        ed.ExtendSelectionToBlank();
        SetCaret(ed.SelStart, ed.SelLength);
        return;
    }
    const int pos = ed.txt_MouseDown();
    cm5->setCurPos(ed.cm5.CurPos);
    cm5->RefreshCur();  // Click puts the caret on the token boundary
    if (peers_.playback.Playing()) peers_.playback.Reposition(pos, false);
}

NoteEntryPanel::NoteEntryPanel(PartFrame& frame, EntryPeers peers, AppContext& ctx, fonel::NoteKeyboard& keys,
                               QStackedWidget* editArea, QVBoxLayout* entryArea)
    : QObject(frame.Window()), frame_(frame), peers_(peers), ctx_(ctx), gKeys(keys), editArea_(editArea) {
    SetupText(editArea, entryArea);
    SetupKeys(entryArea);
}

NoteEntryPanel::~NoteEntryPanel() = default;

QString NoteEntryPanel::NoteText() const { return txt->toPlainText(); }

void NoteEntryPanel::SetNoteText(const QString& text) {
    const bool keep = gNoRefresh;
    gNoRefresh = true;
    txt->setPlainText(text);
    gNoRefresh = keep;
}

void NoteEntryPanel::FocusEditor() {
    if (txt->isVisible())
        txt->setFocus();
    else if (cm5 && cm5->isVisible())
        cm5->setFocus();
}

void NoteEntryPanel::FocusEditor(bool staff) {
    if (staff)
        cm5->setFocus();
    else
        txt->setFocus();
}

void NoteEntryPanel::ShowEditor(bool staff) {
    editArea_->setCurrentWidget(staff ? static_cast<QWidget*>(cm5) : txt);
}

bool NoteEntryPanel::TextShown() const { return editArea_->currentWidget() == txt; }

int NoteEntryPanel::SelStart() const { return txt->SelStart(); }

int NoteEntryPanel::SelLength() const { return txt->SelLength(); }

void NoteEntryPanel::Select(int start, int length) { SetCaret(start, length); }

const std::u16string& NoteEntryPanel::TxtText() const {
    if (!gTxtShadowValid) {
        gTxtShadow = txt->toPlainText().toStdU16String();
        gTxtShadowValid = true;
    }
    return gTxtShadow;
}

void NoteEntryPanel::SetupText(QStackedWidget* editArea, QVBoxLayout* entryAreaLayout) {
    fonel::LoadNoteFont();
    txt = new NoteTextView(editArea);
    txt->setObjectName("txt");
    editArea->insertWidget(0, txt);
    // Any change of the text, whoever makes it, makes the shadow stale.
    connect(txt, &NoteTextView::textChanged, this, [this] { gTxtShadowValid = false; });
    txt->setFont(fonel::NoteTextFont(12, true));

    cm5 = new Music(editArea);
    cm5->setObjectName("cm5");
    editArea->addWidget(cm5);
    gEditor = std::make_unique<fonel::NoteEditor>(cm5->Model());

    connect(txt, &NoteTextView::textChanged, this, [this] { txt_Change(); });
    connect(txt, &NoteTextView::mouseReleased, this, [this] { txt_MouseUp(); });
    connect(txt, &NoteTextView::shiftRightReleased, this, [this] { txt_ShiftRightUp(); });
    connect(cm5, &Music::Click, this, [this](int& c) { cm5_Click(c); });
    connect(cm5, &Music::TrueClick, this, [this](int& c) { cm5_TrueClick(c); });
    connect(cm5, &Music::KeyDown, this, [this](int& k, int& s) { cm5_KeyDown(k, s); });

    // Transposition toolbar.
    auto* bar = new QToolBar(entryAreaLayout->parentWidget());
    bar->setObjectName("tbIchou");
    auto* lbl = new QLabel(QStringLiteral("音階をずらす"), bar);
    bar->addWidget(lbl);
    QAction* down = bar->addAction(QStringLiteral("下げる <"));
    down->setObjectName("Down");
    down->setToolTip(QStringLiteral("曲全体の音階を１つ下げます。"));
    QAction* up = bar->addAction(QStringLiteral("上げる >"));
    up->setObjectName("Up");
    up->setToolTip(QStringLiteral("曲全体の音階を１つ上げます。"));
    for (auto [a, step] : {std::pair{down, -1}, std::pair{up, 1}}) {
        connect(a, &QAction::triggered, this, [this, bar, step = step] {
            if (peers_.playback.Playing()) return;
            IchouOnpuText(step);
            // The length button the keyboard showed pressed comes up again.
            if (QToolButton* b = frame_.LastButton()) b->setDown(false);
            RaiseButtons(bar);
        });
    }
    entryAreaLayout->addWidget(bar);
}

void NoteEntryPanel::RefreshMusic() {
    fonel::NoteEditor& e = LoadEditor();
    e.RefreshMusic();
    cm5->Refresh();  // Click: the caret follows the cursor
}

void NoteEntryPanel::txt_Change() {
    if (!gNoRefresh) RefreshMusic();
}

void NoteEntryPanel::SetTxt(const QString& token) {
    fonel::NoteEditor& e = LoadEditor();
    const fonel::EditResult r = e.SetTxt(token.toStdU16String());
    // The staff is not touched: the caller inserts the matching note.
    WriteText(e.text);
    SetCaret(e.SelStart, 0);
    (void)r;
}

void NoteEntryPanel::InsOnpu(const QString& token, const QString& Tone, const QString& Length) {
    fonel::NoteEditor& e = LoadEditor();
    StoreEditor(e.InsOnpu(token.toStdU16String(), Tone.toStdU16String(), Length.toStdU16String()));
}

void NoteEntryPanel::SetTen() { StoreEditor(LoadEditor().SetTen()); }
void NoteEntryPanel::SetRen(const QString& mark) { StoreEditor(LoadEditor().SetRen(mark.toStdU16String())); }
void NoteEntryPanel::SetSlur() { StoreEditor(LoadEditor().SetSlur()); }
void NoteEntryPanel::DelOnpuBack() { StoreEditor(LoadEditor().DelOnpuBack(peers_.playback.Playing())); }
void NoteEntryPanel::DelOnpuFore() { StoreEditor(LoadEditor().DelOnpuFore(peers_.playback.Playing())); }

int NoteEntryPanel::GetCurOnpuNo() const {
    const QString t = txt->toPlainText();
    const int s = std::min<int>(txt->SelStart(), t.size());
    int c = 0;
    for (int i = 0; i < s; ++i)
        if (t[i] == u' ') ++c;
    return c;
}

void NoteEntryPanel::FindOnpuPos(int No) {
    fonel::NoteEditor& e = LoadEditor();
    const int before = e.SelStart, beforeLen = e.SelLength;
    e.FindOnpuPos(No);
    if (e.SelStart != before || e.SelLength != beforeLen) SetCaret(e.SelStart, e.SelLength);
}

template <class Op>
void NoteEntryPanel::CaretMove(Op op) {
    fonel::NoteEditor& e = LoadEditor();
    op(e);
    SetCaret(e.SelStart, 0);
    cm5->setCurPos(e.cm5.CurPos);
    cm5->RefreshCur();
}

void NoteEntryPanel::CaretHome() {
    CaretMove([](fonel::NoteEditor& e) { e.CaretHome(); });
}
void NoteEntryPanel::CaretEnd() {
    CaretMove([](fonel::NoteEditor& e) { e.CaretEnd(); });
}
void NoteEntryPanel::CaretRight() {
    CaretMove([](fonel::NoteEditor& e) { e.CaretRight(); });
}
void NoteEntryPanel::CaretLeft() {
    CaretMove([](fonel::NoteEditor& e) { e.CaretLeft(); });
}

void NoteEntryPanel::IchouOnpuText(int step) {
    gNoRefresh = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    txt->setEnabled(false);
    std::u16string text = txt->toPlainText().toStdU16String();
    fonel::IchouOnpuText(text, step);
    WriteText(text);
    QApplication::restoreOverrideCursor();
    txt->setEnabled(true);
    txt->setFocus();
    SetCaret(0, 0);
    RefreshMusic();
    gNoRefresh = false;
}

void NoteEntryPanel::ImportMmlText(QString& text) {
    gNoRefresh = true;
    txt->clear();
    txt->setPlainText(QString::fromStdU16String(fonel::MmlTextToNoteText(text.toStdU16String())));
}

void NoteEntryPanel::ImportCodeText(QString& text) {
    gNoRefresh = true;
    txt->clear();
    txt->setPlainText(QString::fromStdU16String(fonel::CodeTextToNoteText(text.toStdU16String())));
}

void NoteEntryPanel::cm5_Click(int& CurPos) { FindOnpuPos(CurPos); }

void NoteEntryPanel::cm5_TrueClick(int& CurPos) {
    if (!peers_.playback.Playing()) return;
    FindOnpuPos(CurPos);
    peers_.playback.Reposition(txt->position() + 1, true);
}

void NoteEntryPanel::cm5_KeyDown(int& KeyCode, int& Shift) {
    (void)Shift;
    // Arrow keys go on to the window's key handler; every other key stops here.
    if (KeyCode < 37 || KeyCode > 40) KeyCode = 0;
}
