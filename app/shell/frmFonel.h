#pragma once
// The main window. Each subsystem adds its members in its own block below and
// keeps its code in its own frmFonel_*.cpp file.
#include <QComboBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>

class frmFonel : public QMainWindow {
    Q_OBJECT
public:
    explicit frmFonel(QWidget* parent = nullptr);
    ~frmFonel() override;

    static QString Caption() { return QStringLiteral("Fonel Ver 1.6Z"); }

    // Shared controls
    QPlainTextEdit* txt = nullptr;   // note text
    QComboBox* cmb = nullptr;        // view: 0 note text, 1 staff, 2..40 families
    QPlainTextEdit* pnl = nullptr;   // key text of the chosen family (read-only)
    QStatusBar* sts = nullptr;

    void SetStatusText(const QString& s);

    // --- shell ---

    // --- melody (editing, staff view) ---

    // --- note entry ---

    // --- key-entry view ---

    // --- key-text reader ---

    // --- song store ---

    // --- playback ---
};
