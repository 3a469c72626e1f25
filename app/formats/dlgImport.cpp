/*
 * Builds the import dialog over the main window, which it reaches through ImportPeers. It has one
 * radio button per file kind, a handset-family box used only by key text, and a path field with a
 * browse button. Import hands the kind, the path and the family index to fonel::ImportFlow. It
 * then manages the main window's status line so that an earlier import's message is put back when
 * a new import has nothing to say. Every way of closing saves the family index to the ini; when
 * the program is ending the close is accepted, and otherwise it becomes a reject.
 */
#include "formats/dlgImport.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/QtText.h"
#include "platform/UserPrompt.h"
#include "shell/StoreMessages.h"

namespace {

// The path goes in the platform's file-name encoding, so names outside ASCII reach the file system
// as Qt encodes them.
std::filesystem::path PathOf(const QString& s) {
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

}  // namespace

dlgImport::dlgImport(std::unique_ptr<ImportPeers> w) : QDialog(w->Window()), w_(std::move(w)) {
    setObjectName("dlgImport");
    setModal(true);
    setWindowTitle(Q(fonel::kImportCaption));

    auto* outer = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // Top to bottom as the options are laid out; the index is the file kind.
    for (int kind : {5, 4, 6, 1, 2, 3, 0}) {
        auto* o = new QRadioButton(Q(fonel::ImportOptionCaption(kind)), this);
        o->setObjectName(QStringLiteral("opt%1").arg(kind));
        o->setEnabled(fonel::ImportKindEnabled(kind));
        if (!o->isEnabled())
            o->setToolTip(QStringLiteral("音ぷっとのデータを読み込む機能はないため、選べません。"));
        opt[static_cast<std::size_t>(kind)] = o;
        group->addButton(o, kind);
        outer->addWidget(o);
    }
    cmb = new QComboBox(this);
    cmb->setObjectName("cmb");
    for (const auto& f : fonel::ImportFamilyItems()) cmb->addItem(Q(f));
    cmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb->setMinimumContentsLength(30);
    // The popup list is widened to its longest entry plus 20 pixels, while the closed box is sized
    // for about 30 characters.
    cmb->view()->setMinimumWidth(cmb->view()->sizeHintForColumn(0) + 20);
    auto* cmbRow = new QHBoxLayout;
    cmbRow->addSpacing(20);
    cmbRow->addWidget(cmb, 1);
    outer->addLayout(cmbRow);
    Label2 = new QLabel(QStringLiteral("注) １携帯電話の着信音入力操作手順 → 対応全機種への反映"), this);
    Label2->setObjectName("Label2");
    Label1 = new QLabel(QStringLiteral("現在のところFonel で作成したデータのみ"), this);
    Label1->setObjectName("Label1");
    outer->addWidget(Label2);
    outer->addWidget(Label1);
    outer->addSpacing(8);
    lbl = new QLabel(QStringLiteral("インポートファイル"), this);
    lbl->setObjectName("lbl");
    outer->addWidget(lbl);
    auto* pathRow = new QHBoxLayout;
    txtFPath = new QLineEdit(this);
    txtFPath->setObjectName("txtFPath");
    txtFPath->setToolTip(
        QStringLiteral("インポートするファイルの場所です。「参照」で選ぶか、入力して下さい。"));
    cmdLook = new QPushButton(QStringLiteral("参照(&L)..."), this);
    cmdLook->setObjectName("cmdLook");
    pathRow->addWidget(txtFPath, 1);
    pathRow->addWidget(cmdLook);
    outer->addLayout(pathRow);
    auto* buttons = new QHBoxLayout;
    cmdLoad = new QPushButton(QStringLiteral("インポート(&I)"), this);
    cmdLoad->setObjectName("cmdLoad");
    cmdLoad->setToolTip(QStringLiteral("選択している曲を読み込みます。"));
    cmdLoad->setDefault(true);
    cmdEnd = new QPushButton(QStringLiteral("閉じる(&Q)"), this);
    cmdEnd->setObjectName("cmdEnd1");
    buttons->addStretch(1);
    buttons->addWidget(cmdLoad);
    buttons->addWidget(cmdEnd);
    outer->addLayout(buttons);
    setTabOrder(cmdLoad, cmdEnd);

    // Form_Load: MIDI selected, the family list from the settings, disabled.
    opt[fonel::kImportMidi]->setChecked(true);
    cmb->setCurrentIndex(fonel::LoadImportType(w_->IniPath()));
    // The family box starts disabled because key text is not the kind selected.
    cmb->setEnabled(false);
    ShowFamilyTip();

    connect(group, &QButtonGroup::idClicked, this, [this](int id) { opt_Click(id); });
    connect(cmdLook, &QPushButton::clicked, this, [this] { cmdLook_Click(); });
    connect(cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
    connect(cmdEnd, &QPushButton::clicked, this, [this] { cmdEnd_Click(); });
}

dlgImport::~dlgImport() = default;

void dlgImport::ShowModal() {
    // Centred over the main window each time it is shown.
    adjustSize();
    const QRect g = w_->Window()->geometry();
    move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);
    cmdLoad->setFocus();
    exec();
}

int dlgImport::Kind() const {
    for (int k = 0; k < fonel::kImportKindCount; ++k)
        if (opt[static_cast<std::size_t>(k)]->isChecked()) return k;
    // Falls back to MIDI when no button is checked.
    return fonel::kImportMidi;
}

void dlgImport::opt_Click(int index) {
    // Enabled only when the clicked button is key text and it is checked, so any other click greys
    // the box.
    cmb->setEnabled(index == fonel::kImportKeyText && opt[fonel::kImportKeyText]->isChecked());
    ShowFamilyTip();
}

void dlgImport::ShowFamilyTip() {
    // Greyed for every kind but key text: the tip names the option that uses it.
    cmb->setToolTip(cmb->isEnabled() ? QString()
                                     : QStringLiteral("「%1」を選ぶと使えます。")
                                           .arg(Q(fonel::ImportOptionCaption(fonel::kImportKeyText))));
}

QString dlgImport::FilterText() const {
    QStringList parts;
    for (const auto& f : fonel::ImportFilters(Kind())) {
        // The pattern in both cases: the other programs wrote upper-case names.
        QString pattern = Q(f.pattern);
        // For example "*.mid" becomes "*.mid *.MID", and "*.*" becomes "*" so that files without
        // an extension show too.
        if (pattern != QStringLiteral("*.*"))
            pattern += u' ' + pattern.toUpper();
        else
            pattern = QStringLiteral("*");
        parts << Q(f.description) + QStringLiteral(" (") + pattern + u')';
    }
    return parts.join(QStringLiteral(";;"));
}

QString dlgImport::LookDir() const {
    // The last folder browsed wins, then the folder of a typed path if it exists, then the home
    // folder.
    if (!lastDir_.isEmpty()) return lastDir_;
    const QFileInfo typed(txtFPath->text());
    if (!txtFPath->text().isEmpty() && typed.dir().exists()) return typed.absolutePath();
    return QDir::homePath();
}

void dlgImport::cmdLook_Click() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), LookDir(), FilterText());
    txtFPath->setText(chosen);
    if (!chosen.isEmpty()) lastDir_ = QFileInfo(chosen).absolutePath();
}

void dlgImport::cmdLoad_Click() {
    fonel::ImportFlow flow(*w_, w_->Songs(), w_->Prompt());
    lastOutcome = flow.Run(Kind(), PathOf(txtFPath->text()), cmb->currentIndex());
    // A missing file puts the focus back on the path field.
    if (lastOutcome.status == fonel::ImportOutcome::NoFile) txtFPath->setFocus();
    const bool ran = lastOutcome.status == fonel::ImportOutcome::Done ||
                     lastOutcome.status == fonel::ImportOutcome::NoNotes;
    // saidStill: the bar still shows the text this dialog set last, so nothing else has written it
    // since.
    const bool saidStill = !statusSaid_.isEmpty() && w_->StatusText() == statusSaid_;
    // Set last: the views refreshed during the import write the status bar too.
    if (!lastOutcome.statusText.empty()) {
        // The covered text is remembered only when the bar shows something else, so after two
        // imports in a row the text from before the first is the one restored.
        if (!saidStill) statusUnder_ = w_->StatusText();
        statusSaid_ = Q(lastOutcome.statusText);
        w_->SetStatusText(statusSaid_);
    } else if (ran && saidStill) {
        // What an earlier import said is not about this one: the bar shows
        // again what that line covered.
        w_->SetStatusText(statusUnder_);
        statusSaid_.clear();
    }
}

void dlgImport::cmdEnd_Click() { FinishClose(); }

void dlgImport::reject() { FinishClose(); }

void dlgImport::closeEvent(QCloseEvent* e) {
    // When the program is ending the close is accepted straight away, and the family is saved
    // without any message.
    if (w_->AppEnding()) {
        // The window's layout, saved into the same file just before, has
        // said a failure already.
        fonel::SaveImportType(w_->IniPath(), cmb->currentIndex());
        e->accept();
        return;
    }
    // Otherwise the close event becomes FinishClose, which saves and rejects, so the title bar's
    // close acts as the close button does.
    e->ignore();
    FinishClose();
}

void dlgImport::SaveImportType() {
    std::u16string why;
    if (!fonel::SaveImportType(w_->IniPath(), cmb->currentIndex(), &why))
        w_->Prompt().Inform(fonel::SettingsNotSavedText(why), fonel::PromptIcon::Warning);
}

void dlgImport::FinishClose() {
    // The family chosen is kept for the next start.
    SaveImportType();
    // done ends exec's loop with Rejected; reject is overridden to come here, so done is called
    // directly.
    QDialog::done(QDialog::Rejected);
}
