#include "platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <unistd.h>

#include "platform/StorePaths.h"
#include "platform/Ustr.h"

SingleInstance::SingleInstance(const std::filesystem::path& storeRoot, QObject* parent)
    : QObject(parent), root_(storeRoot), name_(ServerNameFor(storeRoot)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerNameFor(const std::filesystem::path& storeRoot) {
    QString base = QString::fromStdString(fonel::InstanceServerName(::getuid(), storeRoot));
    // The user's runtime folder is private to the user; without one the
    // socket goes to the temporary folder under a name that carries the uid.
    QByteArray rt = qgetenv("XDG_RUNTIME_DIR");
    if (!rt.isEmpty() && QFile::exists(QFile::decodeName(rt)))
        return QFile::decodeName(rt) + QLatin1Char('/') + base;
    return base;
}

bool SingleInstance::IsListening() const { return server_.isListening(); }

bool SingleInstance::Listen() {
    auto someoneAnswers = [this] {
        QLocalSocket probe;
        probe.connectToServer(name_);
        return probe.waitForConnected(1000);
    };
    if (someoneAnswers()) return false;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(name_)) return true;
    // Two copies starting together, or a socket left by a copy that died.
    if (someoneAnswers()) return false;
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

bool SingleInstance::Send(const std::string& message, int timeoutMs) const {
    QLocalSocket s;
    s.connectToServer(name_);
    if (!s.waitForConnected(timeoutMs)) return false;
    s.write(message.data(), static_cast<qint64>(message.size()));
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!s.waitForReadyRead(timeoutMs)) return false;
        reply += s.readAll();
    }
    return reply.left(reply.indexOf('\n')).trimmed() ==
           QByteArray(fonel::kInstanceReplyOk.data(), static_cast<qsizetype>(fonel::kInstanceReplyOk.size()));
}

void SingleInstance::SetHandler(Handler h) {
    handler_ = std::move(h);
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& m : waiting) Dispatch(m);
}

bool SingleInstance::Accept(const fonel::InstanceMessage& m) const {
    switch (m.kind) {
    case fonel::InstanceMessage::Activate:
        return true;
    case fonel::InstanceMessage::HandOver:
        return fonel::IsHandOverFileIn(fonel::LogDirIn(root_),
                                       std::filesystem::path(fonel::ToUtf8(m.file)));
    default:
        return false;
    }
}

void SingleInstance::Dispatch(const fonel::InstanceMessage& m) {
    if (!handler_) {
        pending_.push_back(m);
        return;
    }
    QTimer::singleShot(0, this, [this, m] { if (handler_) handler_(m); });
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // One message line per connection; an endless line is cut off.
            QByteArray buf = s->property("buf").toByteArray() + s->readAll();
            int nl = buf.indexOf('\n');
            if (nl < 0) {
                if (buf.size() > 65536) s->abort();
                else s->setProperty("buf", buf);
                return;
            }
            s->setProperty("buf", QByteArray());
            auto m = fonel::DecodeMessage(std::string_view(buf.constData(), static_cast<size_t>(nl)));
            bool ok = Accept(m);
            s->write(ok ? "OK\n" : "ERR\n");
            s->flush();
            if (ok) Dispatch(m);
        });
    }
}
