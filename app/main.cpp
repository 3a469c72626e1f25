#include <QApplication>

#include "shell/frmFonel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    frmFonel w;
    w.show();
    return app.exec();
}
