#pragma once
// The desktop trash through Qt: what the store moves away can be brought back.
#include <QFile>
#include <QString>

#include "platform/Trash.h"

class QtTrash : public fonel::Trash {
public:
    bool MoveToTrash(const std::filesystem::path& path) override {
        return QFile::moveToTrash(QFile::decodeName(QByteArray::fromStdString(path.string())));
    }
};
