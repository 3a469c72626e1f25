/*
 * Runs the modal song dialog (name, musician, genre, note value and tempo, timbre, comment) for
 * the music-box panel. The constructor builds and fills the controls, and showEvent clears the
 * owner's OK flag. OK, Cancel, Esc and the close box all end in FinishClose. FinishClose checks
 * the name through the owner's MusicBox and hands it to SetSongName, or on Cancel puts back the
 * current song's values. The OK flag lives on the owner (SongDialogOwner), not here. Tempo choices
 * are written into the shared settings and announced, and settings changes come back through
 * SettingsModel::Changed.
 */
#include "songstore/dlgM.h"

#include <optional>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QTimer>

#include "platform/Ustr.h"
#include "shell/SettingsLists.h"
#include "platform/UserPrompt.h"
#include "songstore/MusicBox.h"
#include "songstore/SongFile.h"

namespace {

// Every genre item carries data 0. The genre combo is editable, so a genre not in this list can
// still be typed.
const char* const kGenres[] = {"J-POP",
                               "演歌",
                               "歌謡曲",
                               "ＣＭソング",
                               "アニメ主題歌",
                               "テレビドラマ主題歌",
                               "子供向け主題歌",
                               "映画・ミュージカル",
                               "ゲーム・パチンコ",
                               "応援歌",
                               "民謡",
                               "童謡・唱歌・マーチ",
                               "ダンスミュージック",
                               "クラシック",
                               "ロック・ブルース",
                               "ジャズ・フュージョン",
                               "カントリー・フォーク",
                               "ラテン・ボサノバ・民族音楽",
                               "シャンソン・カンツォーネ",
                               "ポップス・ポピュラー",
                               "国歌・軍歌・抒情歌",
                               "ｒ＆ｂ",
                               "クリスマス",
                               "ウェディング",
                               "ソナチネ・ソナタ",
                               "ディズニー"};
// Picking one of these appends it to the comment field (cmbCM_Click); it is never stored as a
// value of its own.
const char* const kPhrases[] = {"和音", "イントロ", "Aメロ", "Bメロ", "サビ", "間奏", "一曲丸々"};

// Strips only U+0020 at both ends, unlike QString::trimmed, which also drops tabs and other
// whitespace. For example, "  ab " becomes "ab".
QString TrimBlank(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s[b] == QChar(u' ')) ++b;
    while (e > b && s[e - 1] == QChar(u' ')) --e;
    return s.mid(b, e - b);
}

}  // namespace

// The owner must not be null: its geometry places the dialog further down.
dlgM::dlgM(QWidget* owner, AppContext& ctx, SongDialogOwner& box) : QDialog(owner), ctx_(ctx), box_(box) {
    setObjectName("dlgM");
    setModal(true);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    setFont(f);

    auto label = [this](const char* text, const char* name) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        return l;
    };
    // By the layout below, txt[0] is the name, txt[1] the comment and txt[2] the musician; the
    // filter gives each one select-on-focus.
    for (int i = 0; i < 3; ++i) {
        txt[i] = new QLineEdit(this);
        txt[i]->setObjectName(QStringLiteral("txt%1").arg(i));
        txt[i]->installEventFilter(this);
    }
    cmbJan = new QComboBox(this);
    cmbJan->setObjectName("cmbJan");
    cmbJan->setEditable(true);
    // NoInsert keeps a typed genre out of the list itself.
    cmbJan->setInsertPolicy(QComboBox::NoInsert);
    for (const char* g : kGenres) cmbJan->addItem(QString::fromUtf8(g), 0);
    cmbOnpu = new QComboBox(this);
    cmbOnpu->setObjectName("cmbOnpu");
    QFont noteFont(QStringLiteral("Fonel"));
    noteFont.setPointSize(12);
    noteFont.setBold(true);
    cmbOnpu->setFont(noteFont);
    cmbTenpo = new QComboBox(this);
    cmbTenpo->setObjectName("cmbTenpo");
    cmbNeiro = new QComboBox(this);
    cmbNeiro->setObjectName("cmbNeiro");
    // The phrase list shows only its drop-down button, at the comment
    // field's right end; its list opens wide.
    cmbCM = new QComboBox(this);
    cmbCM->setObjectName("cmbCM");
    QFont cmFont = f;
    cmFont.setPointSizeF(11.25);
    cmbCM->setFont(cmFont);
    for (const char* p : kPhrases) cmbCM->addItem(QString::fromUtf8(p), 0);
    // No phrase is shown as chosen, and "activated" fires even when the same item is picked again.
    cmbCM->setCurrentIndex(-1);
    cmbCM->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbCM->setMinimumContentsLength(0);
    // The width comes from the hint's height plus 4, so only the arrow shows.
    cmbCM->setFixedWidth(cmbCM->minimumSizeHint().height() + 4);
    // The popup is made wider than the narrow combo: the widest item plus 24.
    cmbCM->view()->setMinimumWidth(cmbCM->view()->sizeHintForColumn(0) + 24);
    cmdEnd[0] = new QPushButton(QStringLiteral("ＯＫ(&O)"), this);
    cmdEnd[0]->setObjectName("cmdEnd0");
    // Enter in any field therefore goes the OK way through FinishClose.
    cmdEnd[0]->setDefault(true);
    cmdEnd[1] = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this);
    cmdEnd[1]->setObjectName("cmdEnd1");

    auto* form = new QVBoxLayout(this);
    // The dialog's size follows the layout, and the user cannot resize it.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(4);
    form->addWidget(label("曲名：", "Label1_0"));
    form->addWidget(txt[0]);
    lbl = label("※変更すると別名で保存されます。", "lbl");
    form->addWidget(lbl);
    form->addWidget(label("ミュージシャン：", "Label1_2"));
    form->addWidget(txt[2]);
    form->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    grid->addWidget(label("ジャンル：", "Label1_3"), 0, 0);
    grid->addWidget(cmbJan, 0, 1);
    grid->addWidget(label("テンポ：", "Label1_4"), 1, 0);
    // Note value, "＝", tempo and the two hints beside each other, none over another.
    auto* tempo = new QHBoxLayout;
    tempo->addWidget(cmbOnpu);
    tempo->addWidget(label("＝", "Label3"));
    tempo->addWidget(cmbTenpo);
    auto* hints = new QVBoxLayout;
    hints->setSpacing(0);
    hints->addWidget(label("↑ 遅く", "Label6_0"));
    hints->addWidget(label("↓ 速く", "Label6_1"));
    tempo->addLayout(hints);
    tempo->addStretch(1);
    grid->addLayout(tempo, 1, 1);
    grid->addWidget(label("音色：", "Label1_5"), 2, 0);
    auto* neiro = new QHBoxLayout;
    neiro->addWidget(cmbNeiro, 3);
    neiro->addStretch(1);
    grid->addLayout(neiro, 2, 1);
    grid->setColumnStretch(1, 1);
    form->addLayout(grid);
    form->addSpacing(8);
    form->addWidget(label("コメント：", "Label1_1"));
    auto* comment = new QHBoxLayout;
    comment->setSpacing(0);
    comment->addWidget(txt[1]);
    comment->addWidget(cmbCM);
    form->addLayout(comment);
    form->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdEnd[0]);
    buttons->addSpacing(24);
    buttons->addWidget(cmdEnd[1]);
    buttons->addStretch(1);
    form->addLayout(buttons);
    // 5925 / 15 gives 395 pixels.
    txt[0]->setMinimumWidth(5925 / 15);
    // The Tab order runs name, musician, comment, OK, Cancel, genre, tempo, note value, phrase,
    // timbre, which is not the order on screen.
    setTabOrder(txt[0], txt[2]);
    setTabOrder(txt[2], txt[1]);
    setTabOrder(txt[1], cmdEnd[0]);
    setTabOrder(cmdEnd[0], cmdEnd[1]);
    setTabOrder(cmdEnd[1], cmbJan);
    setTabOrder(cmbJan, cmbTenpo);
    setTabOrder(cmbTenpo, cmbOnpu);
    setTabOrder(cmbOnpu, cmbCM);
    setTabOrder(cmbCM, cmbNeiro);

    // Form_Load: the lists, in this order; the selections come from the settings.
    for (const auto& it : fonel::OnpuList()) cmbOnpu->addItem(QString::fromStdU16String(it.text), it.data);
    for (const auto& t : fonel::TenpoList()) cmbTenpo->addItem(QString::fromStdU16String(t), 0);
    for (const auto& it : fonel::NeiroList()) cmbNeiro->addItem(QString::fromStdU16String(it.text), it.data);
    // The indices are valid only now that the lists hold their items.
    SetTempoIndices(ctx_.settings.Values().OnpuIndex, ctx_.settings.Values().TenpoIndex);
    cmbNeiro->setCurrentIndex(ctx_.settings.Values().NeiroIndex);

    // Centred over the main window once; later showings keep the position.
    layout()->activate();
    const QRect g = owner->geometry();
    move(g.left() + g.width() / 2 - width() / 2, g.top() + g.height() / 2 - height() / 2);

    connect(cmdEnd[0], &QPushButton::clicked, this, [this] { cmdEnd_Click(0); });
    connect(cmdEnd[1], &QPushButton::clicked, this, [this] { cmdEnd_Click(1); });
    // From here on, any change of note value or tempo, including one made by code, is written into
    // the settings by KeepTenpoOnpu.
    connect(cmbOnpu, &QComboBox::currentIndexChanged, this, [this] { KeepTenpoOnpu(); });
    connect(cmbTenpo, &QComboBox::currentIndexChanged, this, [this] { KeepTenpoOnpu(); });
    connect(cmbCM, &QComboBox::activated, this, [this] { cmbCM_Click(); });
    // The settings dialog changes the tempo and the timbre through the settings.
    connect(&ctx_.settings, &SettingsModel::Changed, this, [this](SettingsModel::Aspect a) {
        const fonel::Settings& s = ctx_.settings.Values();
        if (a == SettingsModel::Tempo)
            SetTempoIndices(s.OnpuIndex, s.TenpoIndex);
        else if (a == SettingsModel::Timbre && !box_.SongHasOwnTimbre())
            cmbNeiro->setCurrentIndex(s.NeiroIndex);
    });
}

void dlgM::ShowModal() { exec(); }

// Clearing the flag on each showing keeps an OK from an earlier showing from counting.
void dlgM::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Form_Activate
    box_.SetDialogOK(false);
    txt[0]->setFocus();
    txt[0]->selectAll();
}

// Only the three line edits are handled here, and the event is always passed on, never consumed.
bool dlgM::eventFilter(QObject* o, QEvent* e) {
    for (int i = 0; i < 3; ++i) {
        if (o != txt[i]) continue;
        if (e->type() == QEvent::FocusIn) {
            QLineEdit* t = txt[i];
            // The select-all is deferred to the event loop so that it runs after the edit has
            // handled the focus change and any click that caused it.
            QTimer::singleShot(0, t, [t] { t->selectAll(); });
        } else if (e->type() == QEvent::FocusOut) {
            txt[i]->deselect();
            if (i == 0) {
                // Made safe, not cut: a name too long is refused at OK.
                const QString safe =
                    QString::fromStdU16String(fonel::SafeFileChars(txt[0]->text().toStdU16String()));
                // The text is set only when sanitising changed it.
                if (safe != txt[0]->text()) txt[0]->setText(safe);
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void dlgM::cmdEnd_Click(int Index) {
    if (Index == 0)
        box_.SetDialogOK(true);
    else
        box_.SetDialogOK(false);
    FinishClose();
}

// Esc takes the Cancel path, so the fields are put back as well, not just hidden.
void dlgM::reject() { cmdEnd_Click(1); }

// Only when the program is ending does the window really close; otherwise the close box counts as
// Cancel.
void dlgM::closeEvent(QCloseEvent* e) {
    if (box_.AppEnding()) {
        e->accept();
        return;
    }
    e->ignore();
    box_.SetDialogOK(false);
    FinishClose();
}

// While the program ends, the dialog closes at once, with no check and no revert. Each failed
// check below returns with the flag false and the dialog still open.
void dlgM::FinishClose() {
    if (box_.AppEnding()) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    if (box_.DialogOK()) {
        // Judged as the name is stored: a control character becomes a blank.
        if (TrimBlank(QString::fromStdU16String(fonel::SafeFileChars(txt[0]->text().toStdU16String())))
                .isEmpty()) {
            // Saving with no song current: when one could not be opened,
            // the message says why.
            const std::u16string cause =
                mode_ == fonel::PropertyMode::Save ? box_.Songs().NoSongCause() : u"";
            ctx_.prompt.Inform(u"曲名は必ず入力して下さい。" + (cause.empty() ? cause : u"\n" + cause),
                               fonel::PromptIcon::Warning);
            txt[0]->setFocus();
            box_.SetDialogOK(false);
            return;
        }
        // The name is made safe however it was confirmed (Enter included)
        // and taken in the form its song file reads back; text the file
        // cannot hold is refused, never turned into "?", and so is a name
        // no file could be saved under.
        const fonel::SongNameAnswer answer = box_.Songs().NameFor(mode_, txt[0]->text().toStdU16String());
        const QString name = QString::fromStdU16String(answer.name);
        // When the name itself fits, the other fields are checked against the name NameFor chose;
        // otherwise the name's own reason is shown.
        std::u16string unfit = answer.unfit.empty() ? UnfitText(answer.name) : answer.Why();
        // The song's own name, stored where its file cannot hold it (copied
        // in, or by an earlier version): only another name goes on.
        if (!answer.unfit.empty() && answer.name == box_.SongName().toStdU16String())
            unfit += u"\n" + std::u16string(fonel::kNameWayForwardHere);
        if (!unfit.empty()) {
            ctx_.prompt.Inform(unfit, fonel::PromptIcon::Warning);
            box_.SetDialogOK(false);
            return;
        }
        // The field gets the name NameFor made, so the user sees what the file would be called.
        if (answer.tooLong) {
            ctx_.prompt.Inform(answer.Why(), fonel::PromptIcon::Warning);
            txt[0]->setText(name);
            txt[0]->setFocus();
            box_.SetDialogOK(false);
            return;
        }
        // Both the field and the owner take the name in its stored form.
        txt[0]->setText(name);
        box_.SetSongName(name);
        QDialog::done(QDialog::Accepted);
    } else {
        // Cancel puts the fields back from the song in the editor.
        RevertFromCurrent();
        QDialog::done(QDialog::Rejected);
    }
}

// Returns when no phrase is chosen. For example, comment "Aメロ" plus "サビ" gives "Aメロ サビ"; an empty
// comment gives just "サビ".
void dlgM::cmbCM_Click() {
    if (cmbCM->currentIndex() < 0) return;
    QString c = txt[1]->text();
    if (!c.isEmpty()) c += u' ';
    txt[1]->setText(c + cmbCM->currentText());
}

// Matched exactly and case-sensitively; text not in the list leaves the current tempo as it is.
void dlgM::SelectTempoText(const QString& tempo) {
    int i = cmbTenpo->findText(tempo, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) cmbTenpo->setCurrentIndex(i);
}

// Setting the note value or tempo here fires KeepTenpoOnpu, so a row's tempo also goes into the
// settings.
void dlgM::FillFromRow(const fonel::SongRow& row) {
    auto q = [](const std::u16string& s) { return QString::fromStdU16String(s); };
    txt[0]->setText(q(row.Name));
    txt[2]->setText(q(row.Header.Kashu));
    cmbJan->setCurrentIndex(-1);
    cmbJan->setEditText(TrimBlank(q(row.Header.Jan)));
    txt[1]->setText(q(row.Header.Body));
    const QString tempo = q(row.Header.Tenpo);
    if (!tempo.trimmed().isEmpty()) {
        // The note value is set to "C" before the tempo, because a row's tempo text goes with that
        // note value.
        cmbOnpu->setCurrentIndex(cmbOnpu->findText(QStringLiteral("C")));
        SelectTempoText(tempo);
    }
    const QString neiro = q(row.Header.Neiro);
    if (neiro.trimmed().isEmpty()) {
        cmbNeiro->setCurrentIndex(ctx_.settings.Values().NeiroIndex);
    } else {
        // A timbre that does not parse, or has no matching item, leaves the selection unchanged;
        // if several items match, the last one wins.
        long v = 0;
        if (fonel::ParseNumber(neiro.toStdU16String(), v))
            for (int i = 0; i < cmbNeiro->count(); ++i)
                if (cmbNeiro->itemData(i).toInt() == v) cmbNeiro->setCurrentIndex(i);
    }
}

// Checks musician, genre and comment in that order and returns the message for the first field
// that has text the song file cannot hold; returns empty when all three fit.
std::u16string dlgM::UnfitText(std::u16string_view name) const {
    const struct {
        const char16_t* field;
        QString text;
    } fields[] = {{u"ミュージシャン", txt[2]->text()},
                  {u"ジャンル", cmbJan->currentText()},
                  {u"コメント", txt[1]->text()}};
    for (const auto& f : fields) {
        const std::u16string bad = box_.Songs().UnfitFor(mode_, name, f.text.toStdU16String());
        if (!bad.empty()) return fonel::Cp932UnfitMessage(f.field, bad);
    }
    return {};
}

// The name always comes from the owner. Without a current row, the genre is cleared, the comment
// and musician keep their text, and the tempo and timbre stay as they are.
void dlgM::RevertFromCurrent() {
    const std::optional<fonel::SongRow> current = box_.SongValues();
    const fonel::SongRow* row = current ? &*current : nullptr;
    // Only called once row is known not to be null.
    auto text = [&](int col) { return QString::fromStdU16String(row->Column(col)); };
    txt[0]->setText(box_.SongName());
    if (row) {
        txt[1]->setText(text(fonel::kColBody));
        txt[2]->setText(text(fonel::kColKashu));
    }
    cmbJan->setCurrentIndex(-1);
    cmbJan->setEditText(QString());
    if (!row) return;
    cmbJan->setEditText(TrimBlank(text(fonel::kColJan)));
    const QString tempo = text(fonel::kColTenpo);
    if (!tempo.trimmed().isEmpty()) {
        cmbOnpu->setCurrentIndex(cmbOnpu->findText(QStringLiteral("C")));
        SelectTempoText(tempo);
    }
    const QString neiro = text(fonel::kColNeiro);
    if (!neiro.trimmed().isEmpty())
        for (int i = 0; i < cmbNeiro->count(); ++i)
            if (QString::number(cmbNeiro->itemData(i).toInt()) == neiro) cmbNeiro->setCurrentIndex(i);
}

// Returns the selected item's data (its program number), or -1 when nothing is selected.
int dlgM::SelectedProgram() const {
    return cmbNeiro->currentIndex() < 0 ? -1 : cmbNeiro->currentData().toInt();
}

void dlgM::SetTempoIndices(int onpu, int tenpo) {
    // Blocking signals keeps this from reaching KeepTenpoOnpu, which would notify Tempo and call
    // back here from the settings handler.
    QSignalBlocker b1(cmbOnpu), b2(cmbTenpo);
    cmbOnpu->setCurrentIndex(onpu);
    cmbTenpo->setCurrentIndex(tenpo);
}

// An index of -1 is never stored. The tempo is recomputed only when both indices are valid, but
// Tempo is always announced.
void dlgM::KeepTenpoOnpu() {
    fonel::Settings& s = ctx_.settings.Values();
    if (cmbOnpu->currentIndex() >= 0) s.OnpuIndex = cmbOnpu->currentIndex();
    if (cmbTenpo->currentIndex() >= 0) s.TenpoIndex = cmbTenpo->currentIndex();
    if (cmbOnpu->currentIndex() >= 0 && cmbTenpo->currentIndex() >= 0) s.CalcTenpo();
    ctx_.settings.Notify(SettingsModel::Tempo);
}

QString dlgM::SongName() const { return txt[0]->text(); }
QString dlgM::Comment() const { return txt[1]->text(); }
QString dlgM::Musician() const { return txt[2]->text(); }
QString dlgM::Genre() const { return cmbJan->currentText(); }
QString dlgM::TempoText() const { return cmbTenpo->currentText(); }

void dlgM::ClearFields() {
    // Clears the three line edits only; the combos keep their choices.
    for (auto* t : txt) t->clear();
}

void dlgM::ShowRenameNote(bool show) { lbl->setVisible(show); }

// Fills the dialog for a song coming in from outside and sets New mode. The comment is always
// cleared, and the rename note is hidden.
void dlgM::FillImported(const QString& caption, const QString& name, const QString& singer,
                        const QString& tempo, std::optional<int> program) {
    setWindowTitle(caption);
    txt[0]->setText(name);
    txt[1]->clear();
    txt[2]->setText(singer);
    // The note value is switched to "C" only when the tempo text is found in the list; an unknown
    // tempo changes neither combo.
    if (tempo != cmbTenpo->currentText()) {
        const int t = cmbTenpo->findText(tempo);
        if (t >= 0) {
            const int c = cmbOnpu->findText(QStringLiteral("C"));
            if (c >= 0) cmbOnpu->setCurrentIndex(c);
            cmbTenpo->setCurrentIndex(t);
        }
    }
    // Without a program, the timbre shown stays as it was.
    if (program)
        for (int i = 0; i < cmbNeiro->count(); ++i)
            if (cmbNeiro->itemData(i).toInt() == *program) cmbNeiro->setCurrentIndex(i);
    ShowRenameNote(false);
    SetMode(fonel::PropertyMode::New);
}
