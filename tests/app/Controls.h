#pragma once
// A window's controls found as the user sees them: by object name.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

template <class T>
T* Ctl(const QObject* window, const QString& name) {
    T* c = window->findChild<T*>(name);
    if (!c) qFatal("%s has no control %s", qPrintable(window->objectName()), qPrintable(name));
    return c;
}

// Controls of an array: name0, name1, ...
template <class T>
T* Ctl(const QObject* window, const QString& name, int index) {
    return Ctl<T>(window, name + QString::number(index));
}
