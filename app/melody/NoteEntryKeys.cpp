// Keyboard and on-screen note entry of the main window: the key preview that
// hands every key to Form_KeyDown, the on-screen keys and length toolbars,
// the preview-note timer, and the MIDI output.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include "melody/NoteTextView.h"
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "melody/EntryKeys.h"
#include "melody/Music.h"
#include "platform/QtText.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "melody/NoteEntryPanel.h"

namespace {

// Full-width form of an ASCII letter or digit, for the tool tips.
QString Wide(char16_t c) { return QString(QChar(static_cast<char16_t>(c - 0x20 + 0xFF00))); }

// Indexed by the octave o (0 to 2) in SetupKeys, this gives the lower, middle and upper octave
// word that opens each note key's tool tip.
const char* const kOctaveWord[3] = {"低音", "中音", "高音"};
// The modifier shown before the key in each tool tip, by octave: octave 0 needs Ctrl, 1 needs none
// and 2 needs Shift. For example, the first natural of octave 2 reads "Shift+１".
const char* const kModWord[3] = {"Ctrl+", "", "Shift+"};

// Turns a note name from the key table into its tool-tip form: "フ" is spelled out as "ファ" and an
// ASCII "#" becomes the full-width "＃", like the full-width key digits beside it.
QString PitchWord(const std::u16string& name) {
    QString n = Q(name);
    n.replace(QStringLiteral("フ"), QStringLiteral("ファ"));
    n.replace(QStringLiteral("#"), QStringLiteral("＃"));
    return n;
}

// One slot of the length toolbar, with the key text (also its data) and the tool tip; a null key
// marks a separator.
struct FuButton {
    const char* key;
    const char* tip;
};
// Indexed by n - 1 for the action named tbFu_n (n from 1 to 13). Slots 1 to 5 are note lengths, 7
// to 11 are rests, 13 is the dot, and 6 and 12 are separators.
const FuButton kFuButtons[13] = {
    {"A", "[全音符] キー入力：A"},  {"B", "[2分音符] キー入力：B"},  {"C", "[4分音符] キー入力：C"},
    {"D", "[8分音符] キー入力：D"}, {"E", "[16分音符] キー入力：E"}, {nullptr, nullptr},
    {"F", "[全休符] キー入力：F"},  {"G", "[2分休符] キー入力：G"},  {"H", "[4分休符] キー入力：H"},
    {"I", "[8分休符] キー入力：I"}, {"J", "[16分休符] キー入力：J"}, {nullptr, nullptr},
    {".", "[符点] キー入力：．"},
};

// Gives the tool button a toolbar made for an action, or null when either pointer is null or the
// widget is not a QToolButton.
QToolButton* ButtonOf(QToolBar* bar, QAction* a) {
    return bar && a ? qobject_cast<QToolButton*>(bar->widgetForAction(a)) : nullptr;
}

}  // namespace

// The window's side of the key decisions, and the key preview.
class EntryHost : public QObject, public fonel::KeyEntryHost {
public:
    // Being a QObject child of the panel, the host is deleted with it; it also holds references to
    // the panel and its peers, so it must not outlive them.
    explicit EntryHost(NoteEntryPanel& p) : QObject(&p), p_(p), peers_(p.peers_) {}

    // Set by the key preview on each press in the note-text box: true only while that press was
    // Shift+Right.
    bool shiftSelecting = false;

    // The view index and count are read from and written to the key view; the host keeps no copy.
    int ViewIndex() const override { return peers_.keyView.ViewIndex(); }
    int ViewCount() const override { return peers_.keyView.ViewCount(); }
    void SetViewIndex(int i) override { peers_.keyView.SetViewIndex(i); }
    void cmb_Click() override { peers_.keyView.ShowView(); }
    bool Playing() const override { return peers_.playback.Playing(); }
    bool ShiftSelecting() const override { return shiftSelecting; }

    // Text and selection come straight from the panel's note-text box on every call.
    std::u16string Text() const override { return p_.TxtText(); }
    int SelStart() const override { return p_.SelStart(); }
    int SelLength() const override { return p_.SelLength(); }
    void CancelSelection() override { p_.Select(p_.SelStart(), 0); }
    // The order matters: the text is set, the staff is rebuilt (which moves the caret), then the
    // caret is placed. Last, the staff cursor is set from the note at the caret and moved without
    // a full redraw.
    void ReplaceText(const std::u16string& text, int caret) override {
        p_.SetNoteText(Q(text));
        // The rebuilt staff moves the caret to its cursor: the caret goes
        // where the edit puts it (after pasted notes) afterwards.
        p_.RefreshMusic();
        p_.Select(caret, 0);
        p_.cm5->setCurPos(p_.GetCurOnpuNo());
        p_.cm5->RefreshCur();
    }
    void InsOnpu(const std::u16string& token, const std::u16string& tone,
                 const std::u16string& length) override {
        p_.InsOnpu(Q(token), Q(tone), Q(length));
    }
    void SetTen() override { p_.SetTen(); }
    void SetSlur() override { p_.SetSlur(); }
    void DelOnpuBack() override { p_.DelOnpuBack(); }
    void DelOnpuFore() override { p_.DelOnpuFore(); }
    // Only Home, End, Right and Left move the caret; any other code is ignored.
    void CaretKey(int k) override {
        switch (k) {
            case fonel::vk::Home: p_.CaretHome(); break;
            case fonel::vk::End: p_.CaretEnd(); break;
            case fonel::vk::Right: p_.CaretRight(); break;
            case fonel::vk::Left: p_.CaretLeft(); break;
            default: break;
        }
    }

    void SetStatusText(const std::u16string& s) override { p_.frame_.SetStatusText(Q(s)); }
    void Beep() override { QApplication::beep(); }
    // Draws one panel key down or up. Naturals take indexes 0 to 20 (3 octaves of 7) and sharps 0
    // to 14 (3 of 5); an index out of range leaves b null, so nothing is drawn. The Ref kind is
    // drawn by the key view instead.
    void ShowPanel(const fonel::PanelRef& p, bool pressed) override {
        QToolButton* b = nullptr;
        switch (p.kind) {
            case fonel::EntryPanel::K:
                b = p.index >= 0 && p.index < 21 ? p_.pnlK[static_cast<size_t>(p.index)] : nullptr;
                break;
            case fonel::EntryPanel::S:
                b = p.index >= 0 && p.index < 15 ? p_.pnlS[static_cast<size_t>(p.index)] : nullptr;
                break;
            case fonel::EntryPanel::SR: b = p_.pnlSR; break;
            case fonel::EntryPanel::Clr: b = p_.pnlClr; break;
            case fonel::EntryPanel::Ref: peers_.keyView.ShowRefreshPressed(pressed); break;
            default: break;
        }
        if (b) b->setDown(pressed);
    }
    void ShowButton(const fonel::ButtonRef& r, bool pressed) override {
        switch (r.bar) {
            case fonel::EntryBar::Fu:
                if (auto* b = ButtonOf(p_.tbFu, p_.tbFuButton(r.index))) b->setDown(pressed);
                break;
            case fonel::EntryBar::Top:
                // PressTopButton draws it pressed; the release raises it.
                if (!pressed && p_.frame_.LastButton()) p_.frame_.LastButton()->setDown(false);
                break;
            case fonel::EntryBar::M: peers_.box.ShowSongButtonPressed(r.index, pressed); break;
            default: break;
        }
    }
    // Checks length button n and unchecks the other checkable ones among 1 to 8, raising every
    // drawn-down button. An n of 6 or above, or 0, leaves no button checked.
    void ShowLenButtons(int n) override {
        for (int i = 1; i <= 8; ++i) {
            QAction* a = p_.tbFuButton(i);
            if (!a) continue;
            if (a->isCheckable()) a->setChecked(i == n);
            if (auto* b = ButtonOf(p_.tbFu, a)) b->setDown(false);
        }
    }
    void FocusEdit() override { p_.FocusEditor(); }
    void FocusMusicBox() override { peers_.box.FocusMusicBox(); }

    void ClipboardSetText(const std::u16string& s) override { QGuiApplication::clipboard()->setText(Q(s)); }
    std::u16string ClipboardText() override { return QGuiApplication::clipboard()->text().toStdU16String(); }
    // True only for an explicit Yes; any other answer counts as No.
    bool AskYesNo(const std::u16string& q) override {
        return p_.ctx_.prompt.Ask(q, fonel::PromptButtons::YesNo) == fonel::PromptAnswer::Yes;
    }

    // Takes the first *.fnl file by name in the store's log directory; when there is none, nothing
    // happens.
    void HandOver() override {
        // The first song file a second copy left in log/.
        QDir log(QString::fromStdU16String(fonel::LogDirIn(p_.ctx_.storeRoot).u16string()));
        const QStringList files = log.entryList({QStringLiteral("*.fnl")}, QDir::Files, QDir::Name);
        if (!files.isEmpty()) peers_.window.HandOver(log.filePath(files.front()));
    }
    void Help() override { peers_.window.ShowHelp(); }
    // Top-bar buttons are found by key and song buttons by index; other bars are ignored.
    void ClickButton(const fonel::ButtonRef& r) override {
        if (r.bar == fonel::EntryBar::Top) {
            peers_.window.PressTopButton(Q(r.key));
        } else if (r.bar == fonel::EntryBar::M) {
            peers_.box.ClickSongButton(r.index);
        }
    }
    void PlayStop() override { peers_.playback.PlayStop(); }
    void RefreshKeys() override { peers_.keyView.RefreshKeyText(); }
    void ClearMelody() override { p_.pnlClr_MouseDown(); }
    void CloseWindow() override { peers_.window.CloseWindow(); }
    // A positive time starts or restarts the single-shot preview timer, and zero or less stops it.
    void SetFuTimer(int ms) override {
        if (ms > 0)
            p_.tmFu->start(ms);
        else
            p_.tmFu->stop();
    }

protected:
    // Key preview: the first delivery of a key event in this window goes to
    // Form_KeyDown / Form_KeyUp before the control sees it.
    bool eventFilter(QObject* o, QEvent* e) override {
        // Only key presses and releases are previewed; every other event passes on untouched.
        const auto t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return false;
        auto* wdg = qobject_cast<QWidget*>(o);
        // Keys for widgets of other windows are left alone.
        if (!wdg || wdg->window() != p_.frame_.Window()) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // The same event travelling up to the parents is not a new key.
        if (k == last_ && t == lastType_ && lastReceiver_ && lastReceiver_ != wdg &&
            wdg->isAncestorOf(lastReceiver_)) {
            // Moving the receiver up lets each further parent in the chain be recognised too. For
            // example, a key sent to a button and then to its parent widget reaches Form_KeyDown
            // only once.
            lastReceiver_ = wdg;
            return false;
        }
        // The event pointer is only compared, never read later, to tell a fresh delivery from a
        // propagated one.
        last_ = k;
        lastType_ = t;
        lastReceiver_ = wdg;
        const int code = fonel::EntryKeyCode(k), shift = fonel::EntryShift(k->modifiers());
        // The note-text box receives keys either itself or through its viewport, so both count.
        const bool toTxt = wdg == p_.txt || wdg == p_.txt->viewport();
        const bool shiftRight = code == fonel::vk::Right && (shift & fonel::kShiftMask);
        if (t == QEvent::KeyPress) {
            // A press of the key just released, at the same moment, is the
            // platform's auto-repeat even when it did not say so (X11 tells
            // only when its next event is already read): the key is held.
            if (upPending_ && code == upCode_ && (k->isAutoRepeat() || k->timestamp() == upTime_))
                upPending_ = false;
            else
                FlushKeyUp();
            // A key with no entry code (0) is still filtered below but is not reported.
            if (code) p_.Form_KeyDown(code, shift);
            // The note-text box takes only Shift+Right (to extend its selection).
            if (toTxt) shiftSelecting = shiftRight;
        } else if (code && !k->isAutoRepeat()) {
            // Any release still held back is reported first, so releases keep their order.
            FlushKeyUp();
            // A zero timestamp gives nothing to match a repeat against, so the release is reported
            // at once.
            if (k->timestamp() == 0) {
                p_.Form_KeyUp(code, shift);
            } else {
                // Held back until the events already sent have been read.
                upPending_ = true;
                upCode_ = code;
                upShift_ = shift;
                upTime_ = k->timestamp();
                // If no matching press clears upPending_ within the window, the release is
                // reported. For example, a release at time 1000 followed by a press of the same
                // key at time 1000 cancels it: the key counts as held and Form_KeyUp never runs.
                QTimer::singleShot(kRepeatWindowMs, this, [this] { FlushKeyUp(); });
            }
        }
        // Tab still moves the focus on.
        if (code == 9) return false;
        // The box never sees entry keys except Shift+Right, which reaches it to extend the
        // selection.
        if (toTxt) return !shiftRight;
        // The staff view's keys are all handled here.
        if (wdg == p_.cm5 || p_.cm5->isAncestorOf(wdg)) return true;
        // Other widgets still get the key after Form_KeyDown has seen it.
        return false;
    }

private:
    // The time a release is held back while waiting for an auto-repeat press of the same key.
    static constexpr int kRepeatWindowMs = 30;
    void FlushKeyUp() {
        if (!upPending_) return;
        upPending_ = false;
        p_.Form_KeyUp(upCode_, upShift_);
    }
    bool upPending_ = false;
    int upCode_ = 0, upShift_ = 0;
    quint64 upTime_ = 0;
    NoteEntryPanel& p_;
    const EntryPeers& peers_;
    QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    QPointer<QWidget> lastReceiver_;
};

// The host is made before keyEntry, which is built on it, and the application filter is installed
// last, so key preview starts only once every widget it names exists.
void NoteEntryPanel::SetupKeys(QVBoxLayout* entryAreaLayout) {
    QWidget* entryArea = entryAreaLayout->parentWidget();
    auto* host = new EntryHost(*this);
    host_ = host;
    host->setObjectName("entryHost");
    keyEntry =
        std::make_unique<fonel::KeyEntry>(*host, gKeys, ctx_.settings.Values(), ctx_.midiOut, ctx_.clock);

    // An output closed by whoever closes it is no longer sent to.
    ctx_.midiDevices.SetAboutToClose([this](fonel::MidiOut* out) {
        // Only the output in use matters; the preview is stopped before its pointer is cleared.
        if (ctx_.midiOut != out) return;
        keyEntry->PreviewOff();
        ctx_.midiOut = nullptr;
    });

    // The note-preview timer runs once per start; its timeout hands control to keyEntry's timer
    // step.
    tmFu = new QTimer(this);
    tmFu->setObjectName("tmFu");
    tmFu->setSingleShot(true);
    // A previewed note lasts its length as exactly as live playback plays it.
    tmFu->setTimerType(Qt::PreciseTimer);
    connect(tmFu, &QTimer::timeout, this, [this] { keyEntry->tmFu_Timer(); });

    // The note keyboard: sharps above the naturals, tie and clear beside them.
    auto* keys = new QWidget(entryArea);
    keys->setObjectName("pnlKeys");
    auto* grid = new QGridLayout(keys);
    // The outer keys keep their frames off the window's edges.
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    auto makeKey = [keys](const QString& name) {
        auto* b = new QToolButton(keys);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumWidth(18);
        return b;
    };
    // Sharp p sits in row 0 at column (o * 7 + naturalsBefore[p]) * 2 + 1, across the join of two
    // naturals. For o = 1 and p = 2 this gives natural 10, so column 21, which spans the naturals
    // at columns 20 to 21 and 22 to 23.
    const int naturalsBefore[5] = {0, 1, 3, 4, 5};  // the natural each sharp follows
    for (int o = 0; o < 3; ++o) {
        for (int p = 0; p < 7; ++p) {
            // Natural i (0 to 20) sits in row 1 across columns 2i and 2i + 1, so the last ends at
            // column 41.
            const int i = o * 7 + p;
            QToolButton* b = makeKey(QStringLiteral("pnlK_%1").arg(i));
            b->setToolTip(QStringLiteral("[%1%2] キー入力：%3%4")
                              .arg(QString::fromUtf8(kOctaveWord[o]), PitchWord(gKeys.gKeyTable[p].OnpuName),
                                   QString::fromUtf8(kModWord[o]), Wide(u"1234567"[p])));
            grid->addWidget(b, 1, i * 2, 1, 2);
            connect(b, &QToolButton::pressed, this, [this, i] { keyEntry->pnlK_MouseDown(i); });
            connect(b, &QToolButton::released, this, [this, i] { keyEntry->pnlK_MouseUp(i); });
            pnlK[i] = b;
        }
        for (int p = 0; p < 5; ++p) {
            // Sharp index i runs from 0 to 14, octave by octave, matching pnlS and pnlS_MouseDown.
            const int i = o * 5 + p;
            QToolButton* b = makeKey(QStringLiteral("pnlS_%1").arg(i));
            b->setToolTip(QStringLiteral("[%1%2] キー入力：%3%4")
                              .arg(QString::fromUtf8(kOctaveWord[o]),
                                   PitchWord(gKeys.gKeyTable[7 + p].OnpuName), QString::fromUtf8(kModWord[o]),
                                   Wide(u"QWRTY"[p])));
            grid->addWidget(b, 0, (o * 7 + naturalsBefore[p]) * 2 + 1, 1, 2);
            connect(b, &QToolButton::pressed, this, [this, i] { keyEntry->pnlS_MouseDown(i); });
            connect(b, &QToolButton::released, this, [this, i] { keyEntry->pnlS_MouseUp(i); });
            pnlS[i] = b;
        }
    }
    pnlSR = makeKey(QStringLiteral("pnlSR"));
    pnlSR->setToolTip(QStringLiteral("前の音符分、音を伸ばします。連続して使用できます。"));
    // The tie key spans both rows in columns 43 to 45, right of the keyboard; the clear key
    // follows at 46 to 48.
    grid->addWidget(pnlSR, 0, 43, 2, 3);
    connect(pnlSR, &QToolButton::pressed, this,
            [this] { keyEntry->pnlSR_MouseDown(pnlSR->property("Tag").toString().toStdU16String()); });
    // While a melody plays, the release leaves the key as it is; otherwise it raises the key and
    // returns focus to the note text.
    connect(pnlSR, &QToolButton::released, this, [this, host] {
        if (peers_.playback.Playing()) return;
        pnlSR->setDown(false);
        host->FocusEdit();
    });
    pnlClr = makeKey(QStringLiteral("pnlClr"));
    pnlClr->setText(QStringLiteral("クリア sEsc"));
    pnlClr->setToolTip(QStringLiteral("音の入力をクリアします。"));
    grid->addWidget(pnlClr, 0, 46, 2, 3);
    // A press during playback does not clear the melody.
    connect(pnlClr, &QToolButton::pressed, this, [this] {
        if (!peers_.playback.Playing()) pnlClr_MouseDown();
    });
    connect(pnlClr, &QToolButton::released, this, [this, host] {
        if (peers_.playback.Playing()) return;
        pnlClr->setDown(false);
        host->FocusEdit();
    });

    // Lengths and tuplets.
    auto* bars = new QWidget(entryArea);
    bars->setObjectName("entryBars");
    auto* row = new QHBoxLayout(bars);
    row->setContentsMargins(0, 0, 0, 0);
    tbFu = new QToolBar(bars);
    tbFu->setObjectName("tbFu");
    tbFu->setFocusPolicy(Qt::NoFocus);
    // Each slot, separators included, is named tbFu_n so that tbFuButton(n) finds it by the same
    // number.
    for (int n = 1; n <= 13; ++n) {
        const FuButton& fb = kFuButtons[n - 1];
        if (!fb.key) {
            QAction* sep = tbFu->addSeparator();
            sep->setObjectName(QStringLiteral("tbFu_%1").arg(n));
            continue;
        }
        QAction* a = tbFu->addAction(QString::fromUtf8(fb.key));
        a->setObjectName(QStringLiteral("tbFu_%1").arg(n));
        a->setData(QString::fromUtf8(fb.key));
        a->setToolTip(QString::fromUtf8(fb.tip));
        // Only the five note lengths can stay checked; rests and the dot act once per click.
        a->setCheckable(n <= 5);
        connect(a, &QAction::triggered, this, [this, n, a] {
            keyEntry->tbFu_ButtonClick(n, a->data().toString().toStdU16String(), a->text().toStdU16String());
        });
        if (auto* b = ButtonOf(tbFu, a)) b->setFocusPolicy(Qt::NoFocus);
    }
    // tbFuButton relies on the names set just above, so this must come after the loop.
    tbFuButton(4)->setChecked(true);  // "D", the length typed notes start with
    rbRen = new QToolBar(bars);
    rbRen->setObjectName("rbRen");
    // Two tuplet actions: triplet and sextuplet, passing SetRen the mark "3" or "6".
    for (auto [key, caption, mark] : {std::tuple{"三", "3連", "3"}, std::tuple{"六", "6連", "6"}}) {
        QAction* a = rbRen->addAction(QString::fromUtf8(caption));
        a->setObjectName(QStringLiteral("rbRen_") + QString::fromUtf8(key));
        a->setData(QString::fromUtf8(key));
        const QString m = QString::fromUtf8(mark);
        // Changes the note before the caret even while a melody plays.
        connect(a, &QAction::triggered, this, [this, m] { SetRen(m); });
        if (auto* b = ButtonOf(rbRen, a)) b->setFocusPolicy(Qt::NoFocus);
    }
    row->addWidget(tbFu);
    row->addWidget(rbRen);
    row->addStretch(1);
    entryAreaLayout->insertWidget(0, keys);
    entryAreaLayout->insertWidget(1, bars);

    // Must run after the keys and bars exist, because it writes their captions.
    ApplyKeyScheme(gKeys.gKeyScheme);
    // The font and keys follow the settings, whoever changes them.
    connect(&ctx_.settings, &SettingsModel::Changed, this, [this](SettingsModel::Aspect a) {
        if (a == SettingsModel::Font)
            txt->setFont(ctx_.settings.FontOf(0));
        else if (a == SettingsModel::Keys)
            ApplyKeyScheme(ctx_.settings.Values().KeyScheme);
    });

    // An application-wide filter sees keys for every widget before the widget does; eventFilter
    // narrows this to the panel's window.
    qApp->installEventFilter(host);
}

// Removing and reinstalling the filter puts it first again among the application's filters, since
// Qt calls the most recently installed filter first.
void NoteEntryPanel::RestartKeyPreview() {
    qApp->removeEventFilter(host_);
    qApp->installEventFilter(host_);
}

// The lookup is by object name, so it gives null before SetupKeys has run or for a number with no
// such action.
QAction* NoteEntryPanel::tbFuButton(int button) const {
    return tbFu ? tbFu->findChild<QAction*>(QStringLiteral("tbFu_%1").arg(button)) : nullptr;
}

void NoteEntryPanel::Form_KeyDown(int KeyCode, int Shift) { keyEntry->Form_KeyDown(KeyCode, Shift); }
void NoteEntryPanel::Form_KeyUp(int KeyCode, int Shift) { keyEntry->Form_KeyUp(KeyCode, Shift); }

// The scheme is first applied to gKeys, and the settings then store the scheme gKeys ended up
// with. The null checks let this run before the key panels exist.
void NoteEntryPanel::ApplyKeyScheme(int scheme) {
    gKeys.SetScheme(scheme);
    ctx_.settings.Values().KeyScheme = gKeys.gKeyScheme;
    for (int o = 0; o < 3; ++o) {
        for (int p = 0; p < 7; ++p)
            if (pnlK[o * 7 + p]) pnlK[o * 7 + p]->setText(Q(gKeys.NaturalPanelCaption(p, o)));
        for (int p = 0; p < 5; ++p)
            if (pnlS[o * 5 + p]) pnlS[o * 5 + p]->setText(Q(gKeys.SharpPanelCaption(p, o)));
    }
    // Captions for actions tbFu_1 to tbFu_11 come from LenButtonCaption(0) to (10); the dot is
    // fixed.
    for (int i = 0; i <= 10; ++i)
        if (QAction* a = tbFuButton(i + 1)) a->setText(Q(gKeys.LenButtonCaption(i)));
    if (QAction* dot = tbFuButton(13)) dot->setText(QStringLiteral("．"));
    // The tie key's Tag property is what the press handler passes to pnlSR_MouseDown.
    if (pnlSR) {
        pnlSR->setText(Q(gKeys.TieCaption()));
        pnlSR->setProperty("Tag", Q(gKeys.TieTag()));
    }
}

// Reached both from the clear key and from ClearMelody; the key is drawn down here and raised
// again by the release handler.
void NoteEntryPanel::pnlClr_MouseDown() {
    SetNoteText(QString());
    RefreshMusic();  // the staff view is emptied with the text
    peers_.keyView.ShowView();
    if (pnlClr) pnlClr->setDown(true);
}

// The device list is read again before the first port is opened.
void NoteEntryPanel::OpenMidi() {
    ctx_.midiDevices.Enumerate();
    OpenFirstMidiPort();
}

// With no device the output stays null and the user is told; with devices, port 0 is opened.
// Either way the preview is marked idle afterwards.
void NoteEntryPanel::OpenFirstMidiPort() {
    if (ctx_.midiDevices.Names().isEmpty()) {
        // The program goes on without sound; the user is told once the
        // window has loaded (the load's view switch clears the status bar).
        ctx_.midiOut = nullptr;
        peers_.window.TellNoMidiAfterLoad();
        frame_.SetStatusText(Q(fonel::kMsgNoMidiDevice));
    } else {
        OpenMidiPort(0);
    }
    keyEntry->gPreviewIdle = true;
}

// The preview is stopped and the old output dropped before the new port is opened, so a failed
// open leaves no output. The result is true only when the open gave an output.
bool NoteEntryPanel::OpenMidiPort(int listIndex) {
    keyEntry->PreviewOff();
    ctx_.midiOut = nullptr;
    ctx_.midiOut = ctx_.midiDevices.Open(listIndex);
    return ctx_.midiOut != nullptr;
}
