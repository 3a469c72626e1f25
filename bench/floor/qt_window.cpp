// The floor under the program's start: a Qt program that does nothing but
// show one window the size of the splash with a label, linked against Qt's
// widgets alone. The start-up benchmark launches it as it launches Fonel.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Fonel"));
    w.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    w.setAlignment(Qt::AlignCenter);
    w.setFixedSize(7380 / 15, 4245 / 15);
    w.show();
    return app.exec();
}
