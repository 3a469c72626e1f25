/*
 * Builds the settings dialog's five tabs and wires each control to a handler that writes straight
 * into the live settings held by the main window's settings model, then announces the changed
 * aspect so other windows follow. ShowSettings fills the controls from the settings with filling_
 * set, so the guarded handlers stay quiet while it runs. Form_Load reads Fonel.ini, or writes it
 * when it does not exist. ShowModal snapshots the settings and the MIDI port before exec. OK runs
 * DataChk and then SaveSettings, while Cancel restores the snapshot, reopens the old port and
 * reapplies everything. A precise timer drives the test scale, whose note length follows the
 * tempo.
 */
#include "shell/dlgSet.h"

#include "platform/QtText.h"
#include "shell/StoreMessages.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "melody/KeyTables.h"
#include "platform/FontList.h"
#include "platform/IniFile.h"
#include "platform/NoteFont.h"
#include "shell/SettingsLists.h"
#include "shell/Tempo.h"
#include "melody/KeyEntry.h"
#include "shell/frmFonel.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongFile.h"

namespace {

// A label that shows a note code in the note text font at size 14, not bold; the tempo examples
// use it for their C, D and E glyphs.
QLabel* NoteGlyph(const QString& code, QWidget* parent) {
    auto* l = new QLabel(code, parent);
    l->setFont(fonel::NoteTextFont(14, false));
    return l;
}

// The tips of the port list and the test scale say why the one is greyed
// and that the other sounds nothing, while there is no output.
void ShowSoundTips(QComboBox* port, QPushButton* test, frmFonel* w) {
    // The reason from the MIDI side is added on a new line only when it is non-empty. An enabled
    // port list or an existing output gets an empty tip, which clears any earlier one.
    const QString why = w->Midi().NoSoundReason();
    port->setToolTip(port->isEnabled() ? QString()
                                       : QStringLiteral("選べるMIDI出力がないため、選べません。") +
                                             (why.isEmpty() ? QString() : u'\n' + why));
    test->setToolTip(w->MidiOut() ? QString()
                                  : QStringLiteral("音源がないので、試聴しても音は鳴りません。") +
                                        (why.isEmpty() ? QString() : u'\n' + why));
}

}  // namespace

// Returns a reference to the model's values, so every handler's write lands in the live settings
// at once.
fonel::Settings& dlgSet::S() { return Model().Values(); }

dlgSet::dlgSet(frmFonel* owner) : QDialog(owner), w_(owner) {
    setObjectName("dlgSet");
    setWindowTitle(QStringLiteral("Fonel の設定"));
    setModal(true);
    // The song dialog changes the settings' tempo too; the lists here follow it.
    connect(&Model(), &SettingsModel::Changed, this, [this](SettingsModel::Aspect a) {
        // announcing_ skips the refill when the Tempo notice came from this dialog's own Announce.
        // A hidden dialog is not refreshed, because ShowModal refills the controls each time it
        // opens.
        if (a == SettingsModel::Tempo && !announcing_ && isVisible()) ShowSettings();
    });
    resize(560, 430);
    auto* top = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    top->addWidget(SSTab1, 1);

    BuildSoundTab();
    BuildKeyTab();
    BuildFontTab();
    BuildFamilyTab();
    BuildUserTab();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cmdEnd[0] = new QPushButton(QStringLiteral("ＯＫ(&O)"), this);
    cmdEnd[0]->setObjectName("cmdEnd0");
    cmdEnd[0]->setDefault(true);
    cmdEnd[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    cmdEnd[1]->setObjectName("cmdEnd1");
    bottom->addWidget(cmdEnd[0]);
    bottom->addWidget(cmdEnd[1]);
    top->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // The test scale is what a handset's tempo is matched against: its notes
    // keep time as closely as live playback's.
    Timer1->setTimerType(Qt::PreciseTimer);

    // FillSetCombos
    for (const auto& it : fonel::NeiroList()) cmbNeiro->addItem(Q(it.text), it.data);
    for (const auto& it : fonel::OnpuList()) cmbOnpu->addItem(Q(it.text), it.data);
    for (const auto& t : fonel::TenpoList()) cmbTenpo->addItem(Q(t));
    // The test note list is built from the same OnpuList, in the same order, because Timer1_Timer
    // indexes OnpuList with OnpuTestIndex.
    for (const auto& it : fonel::OnpuList()) cmbOnpuTest->addItem(Q(it.text), it.data);
    for (auto t : fonel::kInpuOnItems) cmbInpuOn->addItem(Q(t));

    // Wraps a handler so that it drops the signal's arguments and runs only while filling_ is
    // false. Filling the controls therefore neither writes the settings back, nor sends a program
    // change, nor opens a port. The test button, the timer, the select buttons and OK/Cancel are
    // connected unguarded.
    auto guard = [this](auto fn) {
        return [this, fn](auto&&...) {
            if (!filling_) fn();
        };
    };
    connect(cmbNeiro, &QComboBox::currentIndexChanged, this, guard([this] { cmbNeiro_Click(); }));
    connect(cmbInpuOn, &QComboBox::currentIndexChanged, this, guard([this] { cmbInpuOn_Click(); }));
    connect(cmbPort, &QComboBox::currentIndexChanged, this, guard([this] { cmbPort_Click(); }));
    connect(cmbTenpo, &QComboBox::currentIndexChanged, this, guard([this] { cmbTenpo_Click(); }));
    connect(cmbOnpu, &QComboBox::currentIndexChanged, this, guard([this] { cmbOnpu_Click(); }));
    connect(cmbOnpuTest, &QComboBox::currentIndexChanged, this, guard([this] { cmbOnpuTest_Click(); }));
    connect(txtKT, &QLineEdit::textChanged, this, guard([this] { txtKT_Change(); }));
    connect(VScroll1, &QScrollBar::valueChanged, this, guard([this] { VScroll1_Change(); }));
    connect(cmdTest, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    // The tick handler runs first, so any interval it sets is the one NextWait schedules from.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1_Timer();
        // Each tick is timed from when the one before was due, not from when it ran.
        Timer1->start(static_cast<int>(gTest.NextWait(Timer1->interval(), w_->Context().clock.NowMs())));
    });
    // toggled fires for the button turned off as well as for the one turned on; optKey_Click
    // ignores the unchecked one.
    for (int i = 0; i < 3; ++i)
        connect(optKey[i], &QRadioButton::toggled, this, guard([this, i] { optKey_Click(i); }));
    connect(chkCur5, &QCheckBox::toggled, this, guard([this] { chkCur5_Click(); }));
    for (int i = 0; i < 2; ++i) {
        connect(cmbFont[i], &QComboBox::currentIndexChanged, this, guard([this, i] { cmbFont_Click(i); }));
        connect(chkFBold[i], &QCheckBox::toggled, this, guard([this, i] { chkFBold_Click(i); }));
        // A choice picked from the list and typed text reach FontSize with different events, so
        // CheckFontSize can treat them differently.
        connect(cmbFSize[i], &QComboBox::activated, this, guard([this, i] { cmbFSize_Click(i); }));
        connect(cmbFSize[i], &QComboBox::editTextChanged, this, guard([this, i] { cmbFSize_Change(i); }));
        connect(txtFontPre[i], &QLineEdit::textChanged, this, guard([this, i] { txtFontPre_Change(i); }));
    }
    connect(lstT, &QListWidget::itemSelectionChanged, this, guard([this] { lstT_Change(); }));
    connect(txtName, &QLineEdit::textChanged, this, guard([this] { txtName_Change(); }));
    for (int i = 0; i < 2; ++i) {
        connect(cmd[i], &QPushButton::clicked, this, [this, i] { cmd_Click(i); });
        connect(cmdEnd[i], &QPushButton::clicked, this, [this, i] { cmdEnd_Click(i); });
    }
    // Runs last, after every list is filled and every handler is connected, so the stored indices
    // can be selected.
    ShowSettings();
}

// Reset button i is passed to SetDefaults as i. The tab builders pass 0 to 4 in tab order, so each
// button resets its own tab's group.
QPushButton* dlgSet::ResetButton(int i, QWidget* page) {
    cmdReset[i] = new QPushButton(QStringLiteral("既定値に 戻す(&B)"), page);
    cmdReset[i]->setObjectName(QStringLiteral("cmdReset%1").arg(i));
    connect(cmdReset[i], &QPushButton::clicked, this, [this, i] { cmdReset_Click(i); });
    return cmdReset[i];
}

// Tab: sound and tempo.
void dlgSet::BuildSoundTab() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* f1 = new QGroupBox(QStringLiteral("音"), page);
    f1->setObjectName("Frame1_0");
    auto* g1 = new QGridLayout(f1);
    cmbNeiro = new QComboBox(f1);
    cmbNeiro->setObjectName("cmbNeiro");
    cmbInpuOn = new QComboBox(f1);
    cmbInpuOn->setObjectName("cmbInpuOn");
    cmbPort = new QComboBox(f1);
    cmbPort->setObjectName("cmbPort");
    g1->addWidget(new QLabel(QStringLiteral("音色"), f1), 0, 0);
    g1->addWidget(cmbNeiro, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("入力音の長さ"), f1), 1, 0);
    g1->addWidget(cmbInpuOn, 1, 1);
    g1->addWidget(new QLabel(QStringLiteral("MIDI出力ポート"), f1), 2, 0);
    g1->addWidget(cmbPort, 2, 1);
    g1->setColumnStretch(1, 1);
    v->addWidget(f1);

    auto* f2 = new QGroupBox(QStringLiteral("テンポ"), page);
    f2->setObjectName("Frame2");
    auto* g2 = new QGridLayout(f2);
    auto* tempoRow = new QHBoxLayout;
    cmbOnpu = new QComboBox(f2);
    cmbOnpu->setObjectName("cmbOnpu");
    cmbOnpu->setFont(fonel::NoteTextFont(12, true));
    cmbTenpo = new QComboBox(f2);
    cmbTenpo->setObjectName("cmbTenpo");
    tempoRow->addWidget(cmbOnpu);
    tempoRow->addWidget(new QLabel(QStringLiteral("＝"), f2));
    tempoRow->addWidget(cmbTenpo);
    tempoRow->addStretch(1);
    g2->addLayout(tempoRow, 0, 0, 1, 3);
    auto example = [f2](const char* pre, const char* mid, const char* post) {
        auto* h = new QHBoxLayout;
        h->addWidget(NoteGlyph(QStringLiteral("C"), f2));
        h->addWidget(new QLabel(QString::fromUtf8(pre), f2));
        h->addWidget(NoteGlyph(QStringLiteral("D"), f2));
        h->addWidget(new QLabel(QString::fromUtf8(mid), f2));
        h->addWidget(NoteGlyph(QStringLiteral("E"), f2));
        h->addWidget(new QLabel(QString::fromUtf8(post), f2));
        h->addStretch(1);
        return h;
    };
    g2->addLayout(example("＝１００ で、", "が0.3秒　　", "が0.15秒です。"), 1, 0, 1, 3);
    g2->addLayout(example("＝１５０で、", "が0.2秒　　", "が0.1秒です。"), 2, 0, 1, 3);
    auto* ktRow = new QHBoxLayout;
    ktRow->addWidget(new QLabel(QStringLiteral("テンポの基準値"), f2));
    txtKT = new QLineEdit(f2);
    txtKT->setObjectName("txtKT");
    txtKT->setMaximumWidth(48);
    VScroll1 = new QScrollBar(Qt::Vertical, f2);
    VScroll1->setObjectName("VScroll1");
    // The range matches what txtKT_Change accepts, 0 to kMaxKT, so the bar and the text box can
    // always agree.
    VScroll1->setRange(0, fonel::kMaxKT);
    VScroll1->setPageStep(1);
    VScroll1->setFixedHeight(36);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(new QLabel(QStringLiteral("↑ 遅く"), f2));
    arrows->addWidget(new QLabel(QStringLiteral("↓ 速く"), f2));
    ktRow->addWidget(txtKT);
    ktRow->addWidget(VScroll1);
    ktRow->addLayout(arrows);
    auto* hint =
        new QLabel(QStringLiteral("この値をいじって携帯電話のテンポとＰＣのテンポを合わせて下さい。"), f2);
    hint->setWordWrap(true);
    ktRow->addWidget(hint, 1);
    g2->addLayout(ktRow, 3, 0, 1, 3);
    auto* testRow = new QHBoxLayout;
    cmbOnpuTest = new QComboBox(f2);
    cmbOnpuTest->setObjectName("cmbOnpuTest");
    cmbOnpuTest->setFont(fonel::NoteTextFont(12, true));
    // The caption comes from the test scale, so it reflects whether the test is running.
    cmdTest = new QPushButton(Q(gTest.Caption()), f2);
    cmdTest->setObjectName("cmdTest");
    testRow->addWidget(cmbOnpuTest);
    testRow->addWidget(cmdTest);
    testRow->addStretch(1);
    g2->addLayout(testRow, 4, 0, 1, 3);
    v->addWidget(f2);
    auto* r = new QHBoxLayout;
    r->addStretch(1);
    r->addWidget(ResetButton(0, page));
    v->addLayout(r);
    SSTab1->addTab(page, QStringLiteral("音・テンポ"));
}

// Tab: key assignment.
void dlgSet::BuildKeyTab() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* f3 = new QGroupBox(Q(fonel::kKeySchemeFrameCaption), page);
    f3->setObjectName("Frame3");
    auto* g = new QGridLayout(f3);
    for (int i = 0; i < 3; ++i) {
        optKey[i] = new QRadioButton(Q(fonel::kKeySchemeCaptions[i]), f3);
        optKey[i]->setObjectName(QStringLiteral("optKey%1").arg(i));
        g->addWidget(optKey[i], i, 0);
        g->addWidget(new QLabel(Q(fonel::kKeySchemeLabels[i]), f3), i, 1);
    }
    v->addWidget(f3);
    auto* f4 = new QGroupBox(QStringLiteral("その他"), page);
    f4->setObjectName("Frame1_1");
    auto* h = new QVBoxLayout(f4);
    chkCur5 = new QCheckBox(
        QStringLiteral("再生時、５線譜の音符を カーソルが追いかけない。(再生テンポ正常化)"), f4);
    chkCur5->setObjectName("chkCur5");
    h->addWidget(chkCur5);
    v->addWidget(f4);
    v->addStretch(1);
    auto* r = new QHBoxLayout;
    r->addStretch(1);
    r->addWidget(ResetButton(1, page));
    v->addLayout(r);
    SSTab1->addTab(page, QStringLiteral("キー割り当て"));
}

// Tab: fonts.
void dlgSet::BuildFontTab() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    const char* frames[2] = {"メロディー入力画面", "着信音入力手順表示画面"};
    for (int i = 0; i < 2; ++i) {
        auto* f = new QGroupBox(QString::fromUtf8(frames[i]), page);
        f->setObjectName(QStringLiteral("Frame4_%1").arg(i));
        auto* g = new QGridLayout(f);
        cmbFont[i] = new QComboBox(f);
        cmbFont[i]->setObjectName(QStringLiteral("cmbFont%1").arg(i));
        cmbFSize[i] = new QComboBox(f);
        cmbFSize[i]->setObjectName(QStringLiteral("cmbFSize%1").arg(i));
        cmbFSize[i]->setEditable(true);
        cmbFSize[i]->setInsertPolicy(QComboBox::NoInsert);
        cmbFSize[i]->setMaxVisibleItems(12);
        chkFBold[i] = new QCheckBox(QStringLiteral("太字(ボールド)"), f);
        chkFBold[i]->setObjectName(QStringLiteral("chkFBold%1").arg(i));
        txtFontPre[i] = new QLineEdit(f);
        txtFontPre[i]->setObjectName(QStringLiteral("txtFontPre%1").arg(i));
        txtFontPre[i]->setMinimumHeight(40);
        g->addWidget(cmbFont[i], 0, 0);
        g->addWidget(new QLabel(QStringLiteral("サイズ："), f), 0, 1);
        g->addWidget(cmbFSize[i], 0, 2);
        g->addWidget(chkFBold[i], 0, 3);
        g->addWidget(txtFontPre[i], 1, 0, 1, 4);
        g->setColumnStretch(0, 1);
        v->addWidget(f);
        // Sizes 1 to kMaxFontSize are listed. The box is editable with NoInsert, so a typed size
        // is checked but never added to the list.
        for (int n = 1; n <= fonel::kMaxFontSize; ++n) cmbFSize[i]->addItem(QString::number(n));
        fonel::GetFontList(cmbFont[i]);
        // A FocusOut that reaches eventFilter from this box runs the lost-focus size check.
        cmbFSize[i]->installEventFilter(this);
        if (cmbFSize[i]->lineEdit()) cmbFSize[i]->lineEdit()->installEventFilter(this);
    }
    v->addWidget(new QLabel(QStringLiteral("注)Fonel以外のフォントを指定すると音符が表示されません"), page));
    v->addStretch(1);
    auto* r = new QHBoxLayout;
    r->addStretch(1);
    r->addWidget(ResetButton(2, page));
    v->addLayout(r);
    SSTab1->addTab(page, QStringLiteral("フォント"));
}

// Tab: the handset families in use.
void dlgSet::BuildFamilyTab() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    lstT = new QListWidget(page);
    lstT->setObjectName("lstT");
    // MultiSelection lets each click toggle one family without a modifier key.
    lstT->setSelectionMode(QAbstractItemView::MultiSelection);
    lstT->setToolTip(QStringLiteral("保存または、編集を行う携帯タイプを選択します。"));
    lstT->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Item i stands for Families[i]; ShowSettings and lstT_Change map them by index for i below
    // kFamilyCount.
    for (const auto& f : fonel::SetFamilyList()) lstT->addItem(Q(f));
    v->addWidget(lstT, 1);
    auto* h = new QHBoxLayout;
    cmd[0] = new QPushButton(QStringLiteral("全選択 (&A)"), page);
    cmd[0]->setObjectName("cmd0");
    cmd[0]->setToolTip(QStringLiteral("携帯電話のタイプを全て選択する。"));
    cmd[1] = new QPushButton(QStringLiteral("全解除 (&C)"), page);
    cmd[1]->setObjectName("cmd1");
    cmd[1]->setToolTip(QStringLiteral("携帯電話のタイプの選択を全て解除する。"));
    h->addWidget(cmd[0]);
    h->addWidget(cmd[1]);
    h->addWidget(new QLabel(QStringLiteral("注)多くを選ぶと処理が遅くなります。"), page), 1);
    h->addWidget(ResetButton(3, page));
    v->addLayout(h);
    SSTab1->addTab(page, QStringLiteral("使用携帯電話"));
}

// Tab: the user.
void dlgSet::BuildUserTab() {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    txtName = new QLineEdit(page);
    txtName->setObjectName("txtName");
    g->addWidget(new QLabel(QStringLiteral("お名前："), page), 0, 0);
    g->addWidget(txtName, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("※メールを送る時の From: にも使用されます。"), page), 1, 1);
    g->setRowStretch(2, 1);
    g->addWidget(ResetButton(4, page), 3, 1, Qt::AlignRight);
    SSTab1->addTab(page, QStringLiteral("個人情報"));
}

void dlgSet::Form_Load() {
    // Centred on the main window.
    const QRect g = w_->geometry();
    // Centres the dialog on the main window. For a window at left 100 that is 800 wide, a dialog
    // 560 wide lands at 100 + 400 − 280 = 220.
    move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    StopTest();
    std::error_code ec;
    // On an error this exists overload reports false, so the file is then written from the current
    // settings.
    if (std::filesystem::exists(w_->IniPath(), ec)) {
        LoadSettings();
    } else {
        // With no file, the current settings (the defaults) are saved, then shown and applied, the
        // same way LoadSettings does it after reading.
        SaveSettings();
        ShowSettings();
        ApplyAll();
    }
}

void dlgSet::ShowModal() {
    // The snapshot is taken before the controls are refilled and exec blocks, so Cancel can return
    // to exactly what was shown on opening.
    shown_ = S();
    shownPort_ = w_->Midi().CurrentIndex();
    ShowSettings();
    exec();
}

void dlgSet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Form_Activate
    gSetOK = false;
    closing_ = false;
    CalcTenpo();
    Timer1->start();
}

void dlgSet::ShowSettings() {
    filling_ = true;
    const fonel::Settings& s = S();
    cmbNeiro->setCurrentIndex(s.NeiroIndex);
    cmbInpuOn->setCurrentIndex(s.InpuOn);
    // The port list is rebuilt on every fill, so devices that have appeared or gone are shown.
    cmbPort->clear();
    if (w_->Midi().Names().isEmpty()) {
        // Not an empty list the user cannot make sense of: it says why.
        cmbPort->addItem(QString::fromStdU16String(fonel::kMsgNoMidiDevice));
        cmbPort->setEnabled(false);
    } else {
        cmbPort->addItems(w_->Midi().Names());
        cmbPort->setCurrentIndex(w_->Midi().CurrentIndex());
        cmbPort->setEnabled(true);
    }
    ShowSoundTips(cmbPort, cmdTest, w_);
    cmbOnpu->setCurrentIndex(s.OnpuIndex);
    cmbTenpo->setCurrentIndex(s.TenpoIndex);
    cmbOnpuTest->setCurrentIndex(s.OnpuTestIndex);
    VScroll1->setValue(s.KT);
    txtKT->setText(QString::number(s.KT));
    // A KeyScheme outside 0 to 2 leaves the radio buttons as they were.
    if (s.KeyScheme >= 0 && s.KeyScheme < 3) optKey[s.KeyScheme]->setChecked(true);
    chkCur5->setChecked(s.Cur5);
    for (int i = 0; i < 2; ++i) {
        cmbFont[i]->setCurrentIndex(
            cmbFont[i]->findText(Q(s.Font[i]), Qt::MatchExactly | Qt::MatchCaseSensitive));
        // The size is set as edit text, not as an index, so any stored text is shown as it is.
        cmbFSize[i]->setEditText(Q(s.FontSize[i]));
        chkFBold[i]->setChecked(s.FontBold[i]);
        txtFontPre[i]->setText(Q(s.FontPreview[i]));
    }
    for (int i = 0; i < lstT->count() && i < fonel::kFamilyCount; ++i)
        lstT->item(i)->setSelected(s.Families[i]);
    txtName->setText(Q(s.UserName));
    cmdTest->setText(Q(gTest.Caption()));
    filling_ = false;
    // The fonts are applied after filling_ is cleared, so each refill also announces Font to the
    // other windows.
    for (int i = 0; i < 2; ++i) ApplyFont(i);
}

void dlgSet::ApplyAll() {
    // In order: a program change on the output when there is one, the Timbre notice, the tempo
    // recalculation (which announces Tempo), the Keys notice, then both fonts.
    if (w_->MidiOut()) w_->MidiOut()->ShortMsg(fonel::MidiProgram(S().NeiroProgram()));
    SyncDefaultNeiro();
    CalcTenpo();
    Announce(SettingsModel::Keys);
    ApplyFont(0);
    ApplyFont(1);
}

void dlgSet::LoadSettings() {
    fonel::IniFile ini(w_->IniPath(), fonel::IniReading::BySection);
    // A missing file is not reported, while any other load error gets a warning. Loading still
    // goes on with whatever was read.
    if (!ini.Load() && ini.LoadError() != fonel::ReadError::Missing)
        w_->Prompt().Inform(fonel::SettingsNotReadText(ini), fonel::PromptIcon::Warning);
    fonel::LoadSettings(ini, S(), [this](std::u16string_view f) {
        // Tells LoadSettings whether a stored font name exists. Both font lists are filled by
        // GetFontList, so list 0 serves for both.
        return cmbFont[0]->findText(Q(f), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    });
    ShowSettings();
    ApplyAll();
}

bool dlgSet::SaveSettings() {
    fonel::IniFile ini(w_->IniPath(), fonel::IniReading::BySection);
    // The existing file is loaded first, so the save starts from its contents rather than from an
    // empty file.
    ini.Load();
    fonel::SaveSettings(ini, S());
    if (ini.Save()) return true;
    w_->Prompt().Inform(fonel::SettingsNotSavedText(ini.SaveErrorText()), fonel::PromptIcon::Warning);
    return false;
}

void dlgSet::SetDefaults(int Index) {
    // Index selects which tab's group is reset; the controls are then refilled and the effects
    // reapplied.
    fonel::SetDefaults(S(), Index);
    ShowSettings();
    ApplyAll();
}

bool dlgSet::DataChk() {
    // What Fonel.ini cannot keep of the text the dialog writes is named and
    // refused, never written "?" (a file in UTF-8 holds almost any).
    fonel::IniFile ini(w_->IniPath(), fonel::IniReading::BySection);
    ini.Load();
    const struct {
        int tab;
        QWidget* box;
        const char16_t* field;
        std::u16string text;
    } texts[] = {
        {4, txtName, u"お名前", txtName->text().toStdU16String()},
        {2, cmbFont[0], u"メロディー入力画面のフォント", S().Font[0]},
        {2, txtFontPre[0], u"メロディー入力画面のプレビュー", S().FontPreview[0]},
        {2, cmbFont[1], u"着信音入力手順表示画面のフォント", S().Font[1]},
        {2, txtFontPre[1], u"着信音入力手順表示画面のプレビュー", S().FontPreview[1]},
    };
    for (const auto& t : texts) {
        // The checks go in the order of texts[]. The first text holding a part the file cannot
        // keep switches to its tab, focuses its box and warns, and nothing is saved. The name
        // comes from the text box; the other texts come from the settings.
        const std::u16string unfit = ini.Unfit(fonel::kSetSection, t.text);
        if (unfit.empty()) continue;
        SSTab1->setCurrentIndex(t.tab);
        t.box->setFocus();
        w_->Prompt().Inform(fonel::Cp932UnfitMessage(t.field, unfit), fonel::PromptIcon::Warning);
        return false;
    }
    // When every text fits, the check on the settings themselves decides. A failure sends the user
    // to the family list tab.
    if (fonel::DataChk(S())) return true;
    SSTab1->setCurrentIndex(3);
    lstT->setFocus();
    w_->Prompt().Inform(fonel::kMsgNoFamily, fonel::PromptIcon::Warning);
    return false;
}

void dlgSet::cmdEnd_Click(int Index) {
    // Index 0 is OK and 1 is Cancel; gSetOK records which one FinishClose acts on.
    gSetOK = Index == 0;
    FinishClose();
}

// Escape and other rejects take the Cancel path, so the snapshot is restored instead of the dialog
// simply closing.
void dlgSet::reject() { cmdEnd_Click(1); }

void dlgSet::closeEvent(QCloseEvent* e) {
    // While the program is ending, the close goes through and only the test is stopped. Otherwise
    // the close is ignored and handled as Cancel, and FinishClose hides the dialog with done.
    if (w_->AppEnding()) {
        StopTest();
        e->accept();
        return;
    }
    e->ignore();
    gSetOK = false;
    FinishClose();
}

void dlgSet::FinishClose() {
    // The test stops first on every path, so no test note keeps sounding after the dialog closes.
    StopTest();
    if (w_->AppEnding()) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    if (gSetOK) {
        if (!DataChk()) {
            // A failed check leaves the dialog open, so the timer stopped above is started again.
            Timer1->start();
            return;
        }
        SaveSettings();
        // closing_ is set before done, so focus leaving a size box while the dialog hides runs no
        // size check.
        closing_ = true;
        QDialog::done(QDialog::Accepted);
        return;
    }
    // Cancel: everything back as it was shown.
    const double unit = S().gTenpoUnit;
    S() = shown_;
    S().gTenpoUnit = unit;
    // The old port is reopened only when the snapshot held a valid index and the current one
    // differs.
    if (shownPort_ >= 0 && shownPort_ != w_->Midi().CurrentIndex()) w_->Entry().OpenMidiPort(shownPort_);
    ShowSettings();
    ApplyAll();
    closing_ = true;
    QDialog::done(QDialog::Rejected);
}

void dlgSet::StopTest() {
    Timer1->stop();
    // Any message Stop returns is sent when there is an output, and the caption is refreshed to
    // the stopped state.
    if (auto m = gTest.Stop(); m && w_->MidiOut()) w_->MidiOut()->ShortMsg(*m);
    cmdTest->setText(Q(gTest.Caption()));
}

void dlgSet::cmdReset_Click(int Index) { SetDefaults(Index); }

void dlgSet::cmd_Click(int Index) {
    // Each selection change fires itemSelectionChanged, so lstT_Change copies the whole selection
    // into Families.
    for (int i = 0; i < lstT->count(); ++i) lstT->item(i)->setSelected(Index == 0);
}

void dlgSet::cmbNeiro_Click() {
    if (cmbNeiro->currentIndex() < 0) return;
    S().NeiroIndex = cmbNeiro->currentIndex();
    // The item's data from NeiroList is sent as the program, so the user hears the new timbre at
    // once.
    if (w_->MidiOut()) w_->MidiOut()->ShortMsg(fonel::MidiProgram(cmbNeiro->currentData().toInt()));
    SyncDefaultNeiro();
}

void dlgSet::SyncDefaultNeiro() {
    // The settings' timbre is the timbre of songs that have none.
    Announce(SettingsModel::Timbre);
}

void dlgSet::cmbInpuOn_Click() {
    if (cmbInpuOn->currentIndex() >= 0) S().InpuOn = cmbInpuOn->currentIndex();
}

void dlgSet::cmbPort_Click() {
    const int i = cmbPort->currentIndex();
    if (i < 0 || w_->Midi().Names().isEmpty()) return;
    // The tips are refreshed whether or not the port opened, since the available output may have
    // changed either way.
    if (!w_->Entry().OpenMidiPort(i)) w_->Prompt().Inform(fonel::kMsgNoMidiPort, fonel::PromptIcon::Warning);
    ShowSoundTips(cmbPort, cmdTest, w_);
}

void dlgSet::CalcTenpo() {
    fonel::Settings& s = S();
    // Settings::CalcTenpo derives gTenpoUnit from the stored indices, and PlayIntervalMs turns
    // that unit and KT into the test note's interval.
    s.CalcTenpo();
    const long interval = fonel::PlayIntervalMs(s.gTenpoUnit, s.KT);
    // A running timer starts again from the change, and the test scale's
    // schedule with it: the note sounding ends interval after the change,
    // then the usual 1 ms gap and notes of the new length.
    if (Timer1->isActive())
        Timer1->start(static_cast<int>(gTest.Restart(interval, w_->Context().clock.NowMs())));
    else
        Timer1->setInterval(static_cast<int>(interval));
    // Other windows take the new tempo from this notice, and this dialog's own Changed handler
    // skips it because announcing_ is set.
    Announce(SettingsModel::Tempo);
}

void dlgSet::cmbTenpo_Click() {
    if (cmbTenpo->currentIndex() >= 0) S().TenpoIndex = cmbTenpo->currentIndex();
    CalcTenpo();
}

void dlgSet::cmbOnpu_Click() {
    if (cmbOnpu->currentIndex() >= 0) S().OnpuIndex = cmbOnpu->currentIndex();
    CalcTenpo();
}

void dlgSet::cmbOnpuTest_Click() {
    if (cmbOnpuTest->currentIndex() >= 0) S().OnpuTestIndex = cmbOnpuTest->currentIndex();
}

void dlgSet::txtKT_Change() {
    const auto v = fonel::ParseWhole(txtKT->text().toStdU16String());
    // Text that is not a whole number, or that lies outside 0 to kMaxKT, is ignored. For example,
    // "abc" changes nothing.
    if (!v || *v < 0 || *v > fonel::kMaxKT) return;  // the interval stays as it was
    S().KT = static_cast<int>(*v);
    {
        // Blocked so that setting the bar does not call VScroll1_Change, which would rewrite the
        // text the user is typing.
        QSignalBlocker b(VScroll1);
        VScroll1->setValue(S().KT);
    }
    CalcTenpo();
}

// Only the text is written here. txtKT_Change then parses it and updates KT and the tempo, so the
// bar and the box share one path.
void dlgSet::VScroll1_Change() { txtKT->setText(QString::number(VScroll1->value())); }

// Toggle returns the caption for the new state.
void dlgSet::cmdTest_Click() { cmdTest->setText(Q(gTest.Toggle())); }

void dlgSet::Timer1_Timer() {
    const fonel::Settings& s = S();
    const int data = s.OnpuTestIndex >= 0 ? fonel::OnpuList()[s.OnpuTestIndex].data : 40;
    const fonel::TestScale::Tick t = gTest.Timer(data, s.gTenpoUnit, s.KT);
    if (t.msg && w_->MidiOut()) w_->MidiOut()->ShortMsg(*t.msg);
    // The interval is kept at 1 ms or more; a returned 0, for example, becomes 1.
    if (t.interval) Timer1->setInterval(static_cast<int>(std::max(1L, *t.interval)));
}

void dlgSet::optKey_Click(int Index) {
    // Only the newly checked button records the scheme and announces Keys.
    if (!optKey[Index]->isChecked()) return;
    S().KeyScheme = Index;
    Announce(SettingsModel::Keys);
}

void dlgSet::chkCur5_Click() { S().Cur5 = chkCur5->isChecked(); }

void dlgSet::ApplyFont(int i) {
    // FontOf builds the font from the settings. The preview box shows it, and the notice lets
    // other windows follow.
    txtFontPre[i]->setFont(Model().FontOf(i));
    Announce(SettingsModel::Font);
}

SettingsModel& dlgSet::Model() { return w_->Context().settings; }

void dlgSet::Announce(SettingsModel::Aspect what) {
    // While Notify runs, announcing_ tells this dialog's own Changed handler not to refill the
    // controls.
    announcing_ = true;
    Model().Notify(what);
    announcing_ = false;
}

void dlgSet::cmbFont_Click(int i) {
    if (cmbFont[i]->currentIndex() < 0) return;
    S().Font[i] = cmbFont[i]->currentText().toStdU16String();
    ApplyFont(i);
}

void dlgSet::chkFBold_Click(int i) {
    S().FontBold[i] = chkFBold[i]->isChecked();
    ApplyFont(i);
}

void dlgSet::FontSize(int i, fonel::FontSizeEvent ev) {
    // sizeMsg_ blocks re-entry: showing the warning and moving the focus back can raise further
    // focus or text events that would stack more messages.
    if (sizeMsg_) return;
    const fonel::FontSizeCheck c = fonel::CheckFontSize(cmbFSize[i]->currentText().toStdU16String(), ev);
    if (c.apply) {
        // An accepted size is stored as the decimal text of the number CheckFontSize returned.
        S().FontSize[i] = QString::number(c.size).toStdU16String();
        ApplyFont(i);
    } else if (!c.message.empty()) {
        sizeMsg_ = true;
        w_->Prompt().Inform(c.message, fonel::PromptIcon::Warning);
        cmbFSize[i]->setFocus();
        sizeMsg_ = false;
    }
}

void dlgSet::cmbFSize_Click(int i) { FontSize(i, fonel::FontSizeEvent::Click); }
void dlgSet::cmbFSize_Change(int i) { FontSize(i, fonel::FontSizeEvent::Change); }
void dlgSet::cmbFSize_LostFocus(int i) { FontSize(i, fonel::FontSizeEvent::LostFocus); }

bool dlgSet::eventFilter(QObject* o, QEvent* e) {
    // Leaving a size box checks it; hiding the dialog does not.
    if (e->type() == QEvent::FocusOut && !filling_ && !closing_ && isVisible()) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Opening the list's popup or switching to another window does not count as leaving the
        // box. Any event is always passed on to QDialog.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            for (int i = 0; i < 2; ++i) {
                if (o != cmbFSize[i]) continue;
                cmbFSize_LostFocus(i);
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void dlgSet::lstT_Change() {
    // Only the first kFamilyCount items are copied into Families.
    for (int i = 0; i < lstT->count() && i < fonel::kFamilyCount; ++i)
        S().Families[i] = lstT->item(i)->isSelected();
}

// The preview text is stored as typed; DataChk checks at OK whether Fonel.ini can hold it.
void dlgSet::txtFontPre_Change(int i) { S().FontPreview[i] = txtFontPre[i]->text().toStdU16String(); }

// The name is stored as typed; DataChk checks it against the file at OK.
void dlgSet::txtName_Change() { S().UserName = txtName->text().toStdU16String(); }
