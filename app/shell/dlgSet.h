#pragma once
// The settings dialog "Fonel の設定". Its controls show the live settings
// (the settings model); every change takes effect at once and reaches the
// other windows only through the model's notifications. OK stores section
// "設定" of Fonel.ini, Cancel puts back what was shown when the dialog
// opened. Made once, hidden; closing only hides it.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <array>

#include "shell/AppContext.h"
#include "shell/Settings.h"
#include "shell/SettingsStore.h"

class frmFonel;

class dlgSet : public QDialog {
    Q_OBJECT
public:
    explicit dlgSet(frmFonel* owner);

    // The dialog's load: the settings from Fonel.ini, or the file made with
    // the settings as they are (the defaults) when there is none.
    void Form_Load();
    // Shows the dialog modally (Form_Activate, then the event loop).
    void ShowModal();

    void LoadSettings();  // Fonel.ini into the settings and controls
    bool SaveSettings();  // the settings into Fonel.ini; a failure is said
    void SetDefaults(int Index);
    bool DataChk();
    void ShowSettings();  // controls from the settings, no handler runs
    void ApplyAll();      // the settings' live effects: timbre, tempo, keys, fonts

    void cmdEnd_Click(int Index);
    void cmdReset_Click(int Index);
    void cmd_Click(int Index);
    void cmbNeiro_Click();
    void cmbInpuOn_Click();
    void cmbPort_Click();
    void cmbTenpo_Click();
    void cmbOnpu_Click();
    void cmbOnpuTest_Click();
    void txtKT_Change();
    void VScroll1_Change();
    void cmdTest_Click();
    void Timer1_Timer();
    void optKey_Click(int Index);
    void chkCur5_Click();
    void cmbFont_Click(int i);
    void chkFBold_Click(int i);
    void cmbFSize_Click(int i);
    void cmbFSize_Change(int i);
    void cmbFSize_LostFocus(int i);
    void lstT_Change();
    void txtFontPre_Change(int i);
    void txtName_Change();

    // Part of the window's state the settings apply to.
    void CalcTenpo();
    void SyncDefaultNeiro();
    void ApplyFont(int i);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The controls; tests find them by object name.
    QTabWidget* SSTab1 = nullptr;
    // Tab 0 "音・テンポ"
    QComboBox* cmbNeiro = nullptr;
    QComboBox* cmbInpuOn = nullptr;
    QComboBox* cmbPort = nullptr;
    QComboBox* cmbTenpo = nullptr;
    QComboBox* cmbOnpu = nullptr;
    QComboBox* cmbOnpuTest = nullptr;
    QLineEdit* txtKT = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QPushButton* cmdTest = nullptr;
    // Tab 1 "キー割り当て"
    std::array<QRadioButton*, 3> optKey{};
    QCheckBox* chkCur5 = nullptr;
    // Tab 2 "フォント": 0 the note text, 1 the key instructions
    std::array<QComboBox*, 2> cmbFont{};
    std::array<QComboBox*, 2> cmbFSize{};
    std::array<QCheckBox*, 2> chkFBold{};
    std::array<QLineEdit*, 2> txtFontPre{};
    // Tab 3 "使用携帯電話"
    QListWidget* lstT = nullptr;
    std::array<QPushButton*, 2> cmd{};  // 0 select all, 1 clear all
    // Tab 4 "個人情報"
    QLineEdit* txtName = nullptr;

    std::array<QPushButton*, 5> cmdReset{};
    std::array<QPushButton*, 2> cmdEnd{};  // 0 OK, 1 Cancel
    QTimer* Timer1 = nullptr;

    bool gSetOK = false;
    fonel::TestScale gTest;

    void FinishClose();  // Form_Unload
    // One builder per tab, in the order of the tabs.
    void BuildSoundTab();
    void BuildKeyTab();
    void BuildFontTab();
    void BuildFamilyTab();
    void BuildUserTab();
    QPushButton* ResetButton(int i, QWidget* page);
    void StopTest();
    void FontSize(int i, fonel::FontSizeEvent ev);
    fonel::Settings& S();
    SettingsModel& Model();
    void Announce(SettingsModel::Aspect what);  // tell the other windows
    bool announcing_ = false;
    frmFonel* w_;
    fonel::Settings shown_;  // what the dialog showed when it opened
    int shownPort_ = -1;
    bool filling_ = false;  // controls being set from the settings
    bool sizeMsg_ = false;  // a size message is up
    bool closing_ = false;  // the dialog is being hidden
};
