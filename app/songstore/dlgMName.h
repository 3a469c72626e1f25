#pragma once
// Asked when a received song's name is already in the music box: rename it,
// overwrite the song of that name, or discard the received song. A song
// that came without a name is asked for one (no overwrite then). A new name
// is taken in its final form (FinalSongName); one that comes to nothing, or
// to the name asked about, is refused and asked again, as is one whose
// characters the song's file cannot hold (named, as the song dialog names
// them). The song that would be replaced is named when its listed name is
// not the name asked about; a name the file cannot hold offers no
// overwrite.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace fonel {
class UserPrompt;
}

class dlgMName : public QDialog {
    Q_OBJECT
public:
    // replaces: the song that would be replaced, as listed; unfit: the
    // characters of name its file cannot hold; whyNot: what refuses a name
    // typed (blanks around it and unsafe characters taken off), judged as
    // it will be stored; empty when it is taken. refused: why nothing can
    // be stored under name (no overwrite is offered).
    dlgMName(QWidget* owner, fonel::UserPrompt& prompt, const QString& name,
             const QString& replaces = QString(), const QString& unfit = QString(),
             std::function<std::u16string(std::u16string_view)> whyNot = nullptr,
             const QString& refused = QString());
    void cmdEnd_Click(int Index);
    // What the user decided: 0 discard, 1 overwrite, 2 renamed; -1 not yet.
    int Answer() const { return answer_; }
    // The name asked about, or the new one when renamed.
    const QString& Name() const { return name_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The controls; tests find them by object name.
    QLabel* lblQ = nullptr;
    QLineEdit* txtName = nullptr;
    std::array<QPushButton*, 3> cmdEnd{};  // 0 discard (Esc), 1 overwrite, 2 rename (Enter)
    fonel::UserPrompt& prompt_;
    int answer_ = -1;
    QString name_;
    bool noName_ = false;
    bool overwrite_ = false;
    std::function<std::u16string(std::u16string_view)> whyNot_;
};
