#pragma once
// The program's text is UTF-16 in the core (std::u16string) and QString in
// the windows: Q and U convert between them.
#include <QString>
#include <string>
#include <string_view>

inline QString Q(std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
inline std::u16string U(const QString& s) { return s.toStdU16String(); }
