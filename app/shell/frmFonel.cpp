#include "shell/frmFonel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/PlaybackPart.h"
#include "songstore/OutsideSongs.h"
#include "songstore/SongFile.h"

#include "shell/HandOverQueue.h"
#include "shell/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "mail/dlgMail.h"
#include "platform/NoteFont.h"
#include "platform/StorePaths.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "shell/ShellPrompt.h"
#include "shell/Startup.h"
#include "shell/StoreMessages.h"
#include "shell/WindowLayout.h"
#include "shell/frmSplash.h"
#include "melody/KeyEntry.h"

#include <QEventLoop>
#include "melody/Music.h"

namespace {
constexpr int kStartHeight = 640;      // room for the staff with notes above and below
const QSize kFrameRoom(16, 40);        // the window frame and title bar
const QSize kDesignMinimum(640, 472);  // 9600 x 7080 twips
constexpr int kLabelRoom = 6;          // a button's frame either side of its label

// The window may not get so small that a key or toolbar button is cut (the
// keys' row and the toolbars give way first): the minimum is the layout's
// with every toolbar at its own size and every other button as wide as the
// longest line of its label. The buttons keep that width as their own
// minimum, so that the smallest window, which shares its width out by the
// buttons' size hints, never gives a long label less.
void KeepLabelsWhole(QMainWindow* w) {
    struct Kept {
        QWidget* widget;
        QSize minimum;
    };
    std::vector<Kept> kept;
    auto hold = [&](QWidget* c, QSize least) {
        kept.push_back({c, c->minimumSize()});
        c->setMinimumSize(c->minimumSize().expandedTo(least));
    };
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        if (!bar->isHidden()) hold(bar, bar->sizeHint());
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
        if (b->isHidden() || qobject_cast<QToolBar*>(b->parentWidget())) continue;
        // Measured again from the button's own minimum, so that a shorter
        // label (another key scheme, a smaller font) gives the room back.
        const char* own = "fonelOwnMinimum";
        if (!b->property(own).isValid()) b->setProperty(own, b->minimumSize());
        int longest = 0;
        for (const QString& line : b->text().split(u'\n'))
            longest = std::max(longest, b->fontMetrics().horizontalAdvance(line));
        b->setMinimumSize(b->property(own).toSize().expandedTo(QSize(longest + kLabelRoom, 0)));
    }
    // Every layout measures again now, not at its next event.
    auto remeasure = [w] {
        for (QWidget* c : w->findChildren<QWidget*>()) {
            c->updateGeometry();
            if (QLayout* l = c->layout()) l->invalidate();
        }
        if (QLayout* l = w->layout()) l->invalidate();
    };
    remeasure();
    const QSize need = w->minimumSizeHint();
    for (const Kept& k : kept) k.widget->setMinimumSize(k.minimum);
    remeasure();
    w->setMinimumSize(need.expandedTo(kDesignMinimum));
}
}  // namespace

frmFonel::frmFonel(AppContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
    setWindowTitle(Caption());
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    topBand = new QWidget(central);
    topBand->setObjectName("topBand");
    topBandLayout = new QHBoxLayout(topBand);
    topBandLayout->setContentsMargins(0, 0, 0, 0);
    entryArea = new QWidget(central);
    entryArea->setObjectName("entryArea");
    entryAreaLayout = new QVBoxLayout(entryArea);
    entryAreaLayout->setContentsMargins(0, 0, 0, 0);

    Picture1 = new QSplitter(Qt::Vertical, central);
    Picture1->setObjectName("Picture1");
    Picture1->setHandleWidth(3);
    Picture1->setChildrenCollapsible(false);
    editArea = new QStackedWidget(Picture1);
    editArea->setObjectName("editArea");
    lvwArea = new QWidget(Picture1);
    lvwArea->setObjectName("lvwArea");
    lvwAreaLayout = new QVBoxLayout(lvwArea);
    lvwAreaLayout->setContentsMargins(0, 0, 0, 0);
    Picture1->addWidget(editArea);
    Picture1->addWidget(lvwArea);
    Picture1->setStretchFactor(0, 1);

    pic = new QWidget(central);
    pic->setObjectName("pic");
    picLayout = new QHBoxLayout(pic);
    picLayout->setContentsMargins(0, 0, 0, 0);
    picLayout->addStretch(1);

    lay->addWidget(topBand);
    lay->addWidget(entryArea);
    lay->addWidget(Picture1, 1);
    lay->addWidget(pic);
    setCentralWidget(central);

    QStatusBar* sts = statusBar();
    sts->setObjectName("sts");
    stsPanel1 = new QLabel(sts);
    stsPanel1->setObjectName("stsPanel1");
    sts->addWidget(stsPanel1, 1);
    resize(640, 472);

    SetupShell();
    SetupParts();
    SetupSettings();
    SetupComm();
    SetupImport();
    SetupMail();
    KeepLabelsWhole(this);
    resize(StartSize());
    // Other key labels or fonts need another minimum, measured once the
    // parts have shown them (and once for several changes at a time).
    auto* remeasure = new QTimer(this);
    remeasure->setObjectName("keepLabelsWhole");
    remeasure->setSingleShot(true);
    remeasure->setInterval(0);
    connect(remeasure, &QTimer::timeout, this, [this] { KeepLabelsWhole(this); });
    connect(&ctx_.settings, &SettingsModel::Changed, this, [remeasure](SettingsModel::Aspect a) {
        if (a == SettingsModel::Keys || a == SettingsModel::Font) remeasure->start();
    });
}

QSize frmFonel::StartSize() const {
    // Every key and toolbar button whole, on the screen the window opens on.
    QSize s = sizeHint().expandedTo(minimumSize()).expandedTo(QSize(0, kStartHeight));
    if (QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen())
        s = s.boundedTo(sc->availableGeometry().size() - kFrameRoom).expandedTo(minimumSize());
    return s;
}

frmFonel::~frmFonel() {
    // A mail exchange still running ends before the parts it calls go away.
    delete dlgMailWin;
    dlgMailWin = nullptr;
    // ~QWidget destroys the children after this object has stopped being a
    // frmFonel (and a dialog's children after it stopped being that dialog).
    // The events and signals of their destruction must reach no filter or
    // handler of ours: filters and connections to this window go first.
    const QList<QObject*> all = findChildren<QObject*>();
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets << this;
    for (QObject* f : all) {
        qApp->removeEventFilter(f);
        for (QWidget* w : widgets) w->removeEventFilter(f);
    }
    for (QObject* o : all) QObject::disconnect(o, nullptr, this, nullptr);
    // The context outlives the window: its output no longer calls back here.
    ctx_.midiDevices.SetAboutToClose([&ctx = ctx_](fonel::MidiOut* out) {
        if (ctx.midiOut == out) ctx.midiOut = nullptr;
    });
    ctx_.midiDevices.SetOnChanged({});
}

void frmFonel::SetStatusText(const QString& s) { stsPanel1->setText(s); }

void frmFonel::TellNoMidiAfterLoad() {
    noMidiToTell_ = true;
    ShowSoundState();
}

void frmFonel::ShowSoundState() {
    const bool silent = !ctx_.midiOut && !ctx_.midiDevices.Current();
    stsSound->setVisible(silent);
    // The tip says what was found: no synthesizer output, no MIDI device.
    QString tip = QStringLiteral("MIDIを鳴らす音源がないので、音は鳴りません。");
    if (const QString why = silent ? ctx_.midiDevices.NoSoundReason() : QString(); !why.isEmpty())
        tip += u'\n' + why;
    stsSound->setToolTip(tip);
}
QString frmFonel::StatusText() const { return stsPanel1->text(); }
void frmFonel::RepaintStatus() { stsPanel1->repaint(); }
fonel::Settings& frmFonel::Prefs() const { return ctx_.settings.Values(); }

void frmFonel::FocusEditor() { entry_->FocusEditor(); }

void frmFonel::ShowHelp() {
    if (gHelpViewer) gHelpViewer();
}

void frmFonel::ReleaseLastButton() {
    if (gLastButton) gLastButton->setDown(false);
    gLastButton = nullptr;
}

namespace {
namespace fs = std::filesystem;

// Main toolbar buttons, left to right. The function keys of the captions
// reach PressTopButton through the window's key handler (key preview).
struct TopButtonDef {
    const char* key;
    const char* caption;
    const char* tip;
    QStyle::StandardPixmap icon;
};
const TopButtonDef kTopButtons[] = {
    {"Mail", "ﾒｰﾙ F10", "曲データのメール送受信(PHSとの着信音交換も可能)", QStyle::SP_DialogApplyButton},
    {"Comm", "ｹｰﾌﾞﾙ F11", "シリアルケーブルでの着信音編集", QStyle::SP_DriveNetIcon},
    {"Change", "ｲﾝﾎﾟｰﾄ F3", "１機種の携帯電話の着信音操作手順を全タイプに変換。",
     QStyle::SP_FileDialogContentsView},
    {"Server", "曲ｻｰﾊﾞ", "サーバから曲をダウンロード・アップロードします。", QStyle::SP_ComputerIcon},
    {"Set", "設定 F2", "Fonel の各種設定をします", QStyle::SP_FileDialogDetailedView},
    {"Help", "ヘルプ F1", "ヘルプを起動します", QStyle::SP_DialogHelpButton},
    {"Close", "閉じる F12", "Fonel を終了します", QStyle::SP_DialogCloseButton},
};

constexpr int kMinEditorHeight = 41;  // the splitter stays more than 40 px below the editor's top
constexpr int kMinListHeight = 20;    // and the list at least 20 px high
constexpr int kDesignListHeight = 1185 / 15;

// Calls fn for a press and release on the splitter bar that did not move it.
class SplitterClick : public QObject {
public:
    SplitterClick(QSplitter* sp, std::function<void()> fn) : QObject(sp), sp_(sp), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) sizes_ = sp_->sizes();
        if (e->type() == QEvent::MouseButtonRelease && sp_->sizes() == sizes_) fn_();
        return false;
    }

private:
    QSplitter* sp_;
    std::function<void()> fn_;
    QList<int> sizes_;
};
}  // namespace

// The load of the main window, top to bottom: each step's name and its work.
// A step without work is passed over and not recorded in LoadDone().
std::vector<frmFonel::Step> frmFonel::LoadSteps() {
    return {
        {"Splash", [this] { ShowSplash(); }},  // the first-run wizard before it
        {"Caption", [this] { setWindowTitle(Caption()); }},
        {"LoadFormPos", [this] { LoadFormPos(); }},
        {"Show", [this] { ShowUnlessSplash(); }},
        {"KeyTables", [this] { gKeys.Fill(); }},
        {"OpenMidi", [this] { entry_->OpenMidi(); }},
        {"dlgM", [this] { box_->LoadDialogs(); }},
        {"dlgSet", [this] { LoadSettingsDialog(); }},
        {"dlgMail", {}},  // made on first use: its load reads the account and the keyring
        {"dlgImport", [this] { LoadImportDialog(); }},
        {"gPlaying", [this] { playback_->Stop(); }},
        {"Folders", [this] { MakeFolders(); }},
        {"cmb", [this] { ShowFirstView(); }},
        {"gAppEnding", [this] { gAppEnding = false; }},
        {"KeyLabels", [this] { entry_->ApplyKeyScheme(gKeys.gKeyScheme); }},
        {"Octaves", [this] { ResetOctaves(); }},
        {"MusicBox", [this] { LoadMusicBox(); }},
        {"KeyPreview", [this] { entry_->RestartKeyPreview(); }},
        {"Program", [this] { SendProgram(); }},
    };
}

// The unload of the close, once the save question let it go on and the
// layout is saved; Form_Unload then ends a cable transfer and the MIDI output.
std::vector<frmFonel::Step> frmFonel::UnloadSteps() {
    return {
        {"dlgM", [this] { box_->UnloadDialogs(); }},
        {"dlgSet", [this] { CloseSettingsDialog(); }},
        {"dlgMail", [this] { UnloadMailDialogs(); }},
        {"dlgImport", [this] { UnloadImportDialog(); }},
    };
}

QStringList frmFonel::LoadStepNames() {
    QStringList names;
    for (const Step& s : LoadSteps()) names << s.name;
    return names;
}

void frmFonel::ShowSplash() {
    RunWizardIfNeeded();
    if (!gShowSplash || gSplash) return;
    // Shown and painted at once; the load goes on behind it.
    gSplash = std::make_unique<frmSplash>();
    gSplash->ShowPainted();
}

void frmFonel::ShowUnlessSplash() {
    // Behind a splash (also one a key closed already) the window shows
    // once the splash is gone: at the end of the load, or earlier while
    // the load waits for the songs (WhileLoadWaits).
    if (gSplash) {
        gShowAfterSplash = true;
        return;
    }
    show();
}

void frmFonel::MakeFolders() {
    // An existing folder, or one that cannot be made, is passed over.
    std::error_code ec;
    fs::create_directories(fonel::TextDirIn(StoreRoot()), ec);
    fs::create_directories(fonel::LogDirIn(StoreRoot()), ec);
}

void frmFonel::ShowFirstView() {
    // Selecting row 0 runs the view switch once, whatever row was shown.
    QComboBox* cmb = keyView_->Combo();
    if (cmb->count() > 0) {
        QSignalBlocker block(cmb);
        cmb->setCurrentIndex(0);
    }
    keyView_->cmb_Click();
}

void frmFonel::ResetOctaves() {
    gKeys.gOctaveName = {u"低", u"中", u"高"};
    gKeys.gCurLenCode = u"D";
}

void frmFonel::LoadMusicBox() {
    if (gMusicBoxFill) {
        gMusicBoxFill();
        return;
    }
    if (gCommandLine.isEmpty())
        box_->FillMusicBox();
    else
        box_->ChgCommandMusic();
}

void frmFonel::SendProgram() {
    if (fonel::MidiOut* out = MidiOut()) out->ShortMsg(fonel::MidiProgram(Prefs().NeiroProgram()));
}

void frmFonel::SetupShell() {
    gHelpViewer = [this] { ::ShowHelp(this); };
    setWindowTitle(Caption());
    setMinimumSize(kDesignMinimum);
    setAcceptDrops(true);

    tbTop = new QToolBar(topBand);
    tbTop->setObjectName("tbTop");
    tbTop->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbTop->setIconSize(QSize(20, 20));
    for (const auto& b : kTopButtons) {
        QString key = QString::fromLatin1(b.key);
        QAction* a = tbTop->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName("tbTop_" + key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        bool ready = key == "Help" || key == "Close";
        a->setEnabled(ready);
        connect(a, &QAction::triggered, this, [this, key] { tbTop_ButtonClick(key); });
    }
    cmdPlay = new QToolBar(topBand);
    cmdPlay->setObjectName("cmdPlay");
    cmdPlay->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cmdPlay->setIconSize(QSize(20, 20));
    cmdPlayButton = cmdPlay->addAction(style()->standardIcon(QStyle::SP_MediaPlay), "再生 F4");
    cmdPlayButton->setObjectName("cmdPlayButton");
    connect(cmdPlayButton, &QAction::triggered, this, [this] { cmdPlay_ButtonClick(); });
    topBandLayout->insertWidget(0, tbTop);
    topBandLayout->insertWidget(1, cmdPlay);

    // Splitter: the editor views above, the music box below; a taller window
    // goes to the editor while the list keeps its height.
    editArea->setMinimumHeight(kMinEditorHeight);
    lvwArea->setMinimumHeight(kMinListHeight);
    Picture1->setStretchFactor(0, 1);
    Picture1->setStretchFactor(1, 0);
    // A click on the bar that drags nothing sends the keys back to the editor.
    if (QSplitterHandle* bar = Picture1->handle(1)) {
        bar->installEventFilter(new SplitterClick(Picture1, [this] { FocusEditor(); }));
    }

    QStatusBar* sts = statusBar();
    // Without sound the message of the load goes at the first key; this stays.
    stsSound = new QLabel(QStringLiteral("音源なし"), sts);
    stsSound->setObjectName("stsSound");
    stsSound->setVisible(false);
    sts->addPermanentWidget(stsSound);
    ctx_.midiDevices.SetOnChanged([this] { ShowSoundState(); });
    stsPanel2 = new QLabel(sts);
    stsPanel2->setObjectName("stsPanel2");
    stsPanel3 = new QLabel(sts);
    stsPanel3->setObjectName("stsPanel3");
    sts->addPermanentWidget(stsPanel2);
    sts->addPermanentWidget(stsPanel3);
    auto tick = [this] {
        stsPanel2->setText(QDate::currentDate().toString("yyyy/MM/dd"));
        stsPanel3->setText(QTime::currentTime().toString("H:mm"));
    };
    tick();
    auto* clock = new QTimer(this);
    clock->setObjectName("stsClock");
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
}

void frmFonel::SetSplash(std::unique_ptr<frmSplash> splash) { gSplash = std::move(splash); }

void frmFonel::WhileLoadWaits() {
    if (gSplash && gSplash->isVisible()) {
        gSplash->TakeInput();
        return;
    }
    // A splash a key or a click closed: the window need not wait for the
    // rest of the load to be seen (its list may be empty for a moment).
    if (gShowAfterSplash && !isVisible()) show();
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmFonel::SetLoadStep(const QString& name, std::function<void()> fn) {
    Q_ASSERT(LoadStepNames().contains(name));
    gLoadSteps[name] = std::move(fn);
}

void frmFonel::SetUnloadStep(const QString& name, std::function<void()> fn) {
    Q_ASSERT(std::ranges::any_of(UnloadSteps(), [&](const Step& s) { return s.name == name; }));
    gUnloadSteps[name] = std::move(fn);
}

void frmFonel::RunSteps(std::vector<Step> steps, const std::map<QString, std::function<void()>>& replaced,
                        QStringList& done, const std::function<void()>& between) {
    for (Step& s : steps) {
        if (auto it = replaced.find(s.name); it != replaced.end()) s.work = it->second;
        if (s.work) {
            done << s.name;
            s.work();
        }
        if (between) between();
    }
}

void frmFonel::Form_Load() {
    gLoading = true;
    RunSteps(LoadSteps(), gLoadSteps, gLoadDone, [this] {
        // A key or a click closes the splash at once, not when the load ends.
        if (gSplash && gSplash->isVisible()) gSplash->TakeInput();
    });
    if (gSplash) {
        // Loaded: the splash stays its time (or until a key or a click).
        if (gSplash->isVisible()) {
            QEventLoop wait;
            connect(gSplash.get(), &QDialog::finished, &wait, &QEventLoop::quit);
            wait.exec();
        }
        gSplash.reset();
        if (gShowAfterSplash) {
            gShowAfterSplash = false;
            show();
            FocusEditor();
        }
    }
    gLoaded = true;
    gLoading = false;
    if (gCloseAfterLoad) QTimer::singleShot(0, this, [this] { close(); });
    KeepLabelsWhole(this);  // with the key labels of the settings
    ShowSoundState();
    if (noMidiToTell_ && !MidiOut()) SetStatusText(QString::fromStdU16String(fonel::kMsgNoMidiDevice));
    noMidiToTell_ = false;
    // Without the note font the notes show as plain text: the user learns which file is missing.
    if (!fonel::LoadNoteFont()) SetStatusText(fonel::NoteFontMissingText());
    auto waiting = std::move(gPendingHandOver);
    gPendingHandOver.clear();
    for (const QString& f : waiting) HandOver(f);
}

bool frmFonel::Form_QueryUnload() {
    // Playback ends first: the editor then holds the user's own text again.
    playback_->Stop();
    // A mail run waits while the close is decided: it changes no song under
    // the question, and goes on when the close does not.
    const std::shared_ptr<void> mailHeld = dlgMailWin ? dlgMailWin->HoldRun() : nullptr;
    const bool changed = box_->Songs().Changed();
    const QString name = box_->SongName();
    fonel::CloseOutcome r = fonel::DecideClose(
        changed,
        [&] {
            switch (box_->Songs().AskSaveQuestion()) {
                case fonel::PromptAnswer::Yes: return fonel::SaveAnswer::Yes;
                case fonel::PromptAnswer::No: return fonel::SaveAnswer::No;
                default: return fonel::SaveAnswer::Cancel;
            }
        },
        [&] { return gCloseSave ? gCloseSave() : box_->SaveM(); });
    if (r.saveFailed) {
        // The song was not kept: the save has said why; the window stays open.
        SetStatusText("「" + QString::fromStdU16String(fonel::SongNameAsked(name.toStdU16String())) +
                      "」を保存できませんでした。");
    }
    if (!r.proceed) return true;
    // The close is certain: a mail run left behind a closed mail dialog
    // changes no song from now on.
    if (dlgMailWin) dlgMailWin->EndRun();
    SaveFormPos();
    gAppEnding = true;
    RunSteps(UnloadSteps(), gUnloadSteps, gUnloadDone, {});
    return false;
}

void frmFonel::Form_Unload() {
    EndComm();
    if (fonel::MidiOut* out = MidiOut()) {
        out->Reset();
        out->Close();
    }
    gUnloaded = true;
    if (gQuitOnUnload) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void frmFonel::closeEvent(QCloseEvent* e) {
    if (gUnloaded) {
        e->accept();
        return;
    }
    // Shown while its load waited: the close comes when the load is done.
    if (gLoading) {
        gCloseAfterLoad = true;
        e->ignore();
        return;
    }
    if (gCloseHolds > 0) {
        gCloseAfterHold = true;
        e->ignore();
        return;
    }
    if (Form_QueryUnload()) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

frmFonel::CloseHold::~CloseHold() {
    if (!w_ || --w_->gCloseHolds > 0 || !w_->gCloseAfterHold) return;
    w_->gCloseAfterHold = false;
    QTimer::singleShot(0, w_.data(), [w = w_.data()] { w->close(); });
}

void frmFonel::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void frmFonel::dropEvent(QDropEvent* e) {
    // One file from elsewhere than this machine's disks: show where it is.
    const auto urls = e->mimeData()->urls();
    if (urls.size() == 1 && !urls.front().isLocalFile())
        Prompt().Inform(urls.front().toString().toStdU16String(), fonel::PromptIcon::None);
    e->acceptProposedAction();
}

void frmFonel::HandOver(const QString& file) {
    if (!gLoaded) {
        gPendingHandOver.push_back(file);
        return;
    }
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (!handOvers_)
        handOvers_ = new HandOverQueue([this](const QString& f) { TakeHandOver(f); },
                                       [this] { return gAppEnding || (playback_ && playback_->IsPlaying()); },
                                       [this](const QString& waiting, const QString& added) {
                                           return fonel::DropRepeatedHandOver(box_->Songs().Store(),
                                                                              waiting.toStdU16String(),
                                                                              added.toStdU16String());
                                       },
                                       this);
    handOvers_->Add(file);
}

void frmFonel::TakeHandOvers() {
    if (handOvers_) handOvers_->TakeWaiting();
}

void frmFonel::TakeHandOver(const QString& file) {
    gHandedOver << file;
    qInfo("hand-over: %s", qUtf8Printable(file));
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    box_->ImportHandedOver(file);
}

void frmFonel::LoadFormPos() {
    const fonel::FormPos p = fonel::LoadFormPosFrom(IniPath());
    auto px = [](double twips) {
        return static_cast<int>(std::lround(std::clamp(twips / fonel::kFormTwipsPerPixel, 0.0, 16000.0)));
    };
    QSize sz = size();
    if (p.Height) sz.setHeight(px(*p.Height));
    if (p.Width) sz.setWidth(px(*p.Width));
    resize(sz.expandedTo(minimumSize()));
    // Always centred, whatever Top and Left say.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect a = s->geometry();
        move(a.left() + a.width() / 2 - width() / 2, a.top() + a.height() / 2 - height() / 2);
    }
    // Lay the window out at its new size first, so the splitter's place in
    // the client area is known before the window is shown.
    if (QLayout* l = layout()) l->activate();
    if (QLayout* l = centralWidget()->layout()) l->activate();
    const int total = Picture1->height() - Picture1->handleWidth();
    // No saved value: the list itself gets its design height (the list's
    // area may hold more than the list, such as the song-name label).
    int beside = 0;
    if (auto* lv = findChild<QTableView*>("lvwMusicBox"); lv && lvwArea->layout()) {
        QLayout* l = lvwArea->layout();
        const QMargins m = l->contentsMargins();
        beside = m.top() + m.bottom();
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* it = l->itemAt(i);
            if (it->widget() == lv) continue;
            if (it->widget() && it->widget()->isHidden()) continue;
            beside += it->sizeHint().height() + std::max(0, l->spacing());
        }
    }
    int h = total - kDesignListHeight - beside;
    if (p.SplitTop) {
        const int top = Picture1->mapTo(this, QPoint(0, 0)).y();
        h = static_cast<int>(std::lround(std::clamp(*p.SplitTop, -1e6, 1e6))) - top;
    }
    auto place = [&](int editor) {
        editor = std::clamp(editor, kMinEditorHeight, std::max(kMinEditorHeight, total - kMinListHeight));
        Picture1->setSizes({editor, std::max(kMinListHeight, total - editor)});
        return editor;
    };
    h = place(h);
    if (auto* lv = findChild<QTableView*>("lvwMusicBox")) {
        QHeaderView* hd = lv->horizontalHeader();
        for (int n = 0; n < fonel::kMusicBoxColumns && n < hd->count(); ++n)
            if (const auto& w = p.lvwWidth[static_cast<size_t>(n)]) hd->resizeSection(n, px(*w));
    }
}

void frmFonel::SaveFormPos() {
    fonel::FormPos p;
    p.SplitTop = editArea->mapTo(this, QPoint(0, editArea->height())).y();
    if (auto* lv = findChild<QTableView*>("lvwMusicBox")) {
        QHeaderView* hd = lv->horizontalHeader();
        for (int n = 0; n < fonel::kMusicBoxColumns && n < hd->count(); ++n)
            p.lvwWidth[static_cast<size_t>(n)] = hd->sectionSize(n) * fonel::kFormTwipsPerPixel;
    }
    // The normal geometry, so a maximised or minimised window keeps the size
    // it comes back to.
    QRect g = normalGeometry();
    if (!g.isValid()) g = geometry();
    p.Top = g.top() * fonel::kFormTwipsPerPixel;
    p.Left = g.left() * fonel::kFormTwipsPerPixel;
    p.Height = g.height() * fonel::kFormTwipsPerPixel;
    p.Width = g.width() * fonel::kFormTwipsPerPixel;
    std::u16string why;
    if (!fonel::SaveFormPosTo(IniPath(), p, &why))
        Prompt().Inform(fonel::SettingsNotSavedText(why), fonel::PromptIcon::Warning);
}

QAction* frmFonel::TopButton(const QString& key) const {
    for (QAction* a : tbTop->actions())
        if (a->data().toString() == key) return a;
    return nullptr;
}

void frmFonel::SetTopButtonAction(const QString& key, std::function<void()> fn) {
    gTopActions[key] = std::move(fn);
    if (QAction* a = TopButton(key)) a->setEnabled(static_cast<bool>(gTopActions[key]));
}

void frmFonel::PressTopButton(const QString& key) {
    QAction* a = TopButton(key);
    if (!a || !a->isEnabled()) return;
    if (playback_->IsPlaying() && key != "Close") return;
    if (auto* b = qobject_cast<QToolButton*>(tbTop->widgetForAction(a))) {
        b->setDown(true);
        gLastButton = b;
    }
    tbTop_ButtonClick(key);
}

void frmFonel::tbTop_ButtonClick(const QString& key) {
    // While a song plays only "Close" is taken.
    if (playback_->IsPlaying() && key != "Close") return;
    if (key == "Help") {
        QWidget* f = QApplication::focusWidget();
        if (!f) f = this;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(f, &down);
        QApplication::sendEvent(f, &up);
    } else if (key == "Close") {
        close();
    } else if (auto it = gTopActions.find(key); it != gTopActions.end() && it->second) {
        it->second();
    }
    ReleaseLastButton();
    RaiseButtons(tbTop);
}

void frmFonel::cmdPlay_ButtonClick() {
    playback_->PlayStop();
    RaiseButtons(cmdPlay);
}
