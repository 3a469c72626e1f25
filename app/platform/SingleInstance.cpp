/*
 * Makes the first process to listen on a per-user, per-store local socket the running copy, and
 * lets later copies pass it one message line. Listen probes the name first and takes it over only
 * when no process of the same user answers; Send is the second copy's side, writing the message
 * and waiting for a line reply. The running copy reads each connection up to its first newline,
 * decodes it, checks it with Accept and replies OK or ERR. Accepted messages go through Dispatch,
 * which keeps them in pending_ until SetHandler is called or posts them to the event loop.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/StorePaths.h"
#include "platform/Ustr.h"

SingleInstance::SingleInstance(const std::filesystem::path& storeRoot, QObject* parent)
    : QObject(parent), root_(storeRoot), name_(ServerNameFor(storeRoot)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance() = default;

namespace {

// The user id of the process at the other end of a local socket.
bool PeerIsUs(qintptr fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // A bad descriptor or a failed query gives false, so a peer whose user cannot be learned is
    // treated as someone else.
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
}

}  // namespace

QString SingleInstance::ServerNameFor(const std::filesystem::path& storeRoot) {
    const std::string base = fonel::InstanceServerName(::getuid(), storeRoot);
    // The socket lives in a folder only this user can enter: the runtime
    // folder, else our own folder in the temporary folder. A name in a folder
    // others can write to could be taken first by another user, who would
    // then be "the running copy".
    QByteArray rt = qgetenv("XDG_RUNTIME_DIR");
    // An unset XDG_RUNTIME_DIR is passed as an empty path; an empty result falls back to the store
    // root.
    std::filesystem::path dir =
        fonel::PrivateFolder(rt.isEmpty() ? std::filesystem::path() : std::filesystem::path(rt.toStdString()),
                             QFile::encodeName(QDir::tempPath()).toStdString(), ::getuid());
    if (dir.empty()) dir = storeRoot;
    return QFile::decodeName((dir / base).c_str());
}

bool SingleInstance::IsListening() const { return server_.isListening(); }

bool SingleInstance::Listen() {
    auto someoneAnswers = [this] {
        QLocalSocket probe;
        probe.connectToServer(name_);
        // A connection counts only if it is made within one second and its peer has our user id; a
        // server of another user on this name counts as no answer.
        return probe.waitForConnected(1000) && PeerIsUs(probe.socketDescriptor());
    };
    if (someoneAnswers()) return false;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(name_)) return true;
    // Two copies starting together, or a socket left by a copy that died.
    if (someoneAnswers()) return false;
    // Reached only after the second probe found nobody, so the socket left here is a dead one and
    // is removed before listening again.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

bool SingleInstance::Send(const std::string& message, int timeoutMs) const {
    QLocalSocket s;
    s.connectToServer(name_);
    // Nothing is written to a server run by another user.
    if (!s.waitForConnected(timeoutMs) || !PeerIsUs(s.socketDescriptor())) return false;
    s.write(message.data(), static_cast<qint64>(message.size()));
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    QByteArray reply;
    // Each wait gets the whole timeout, so a reply that arrives in pieces can take longer than
    // timeoutMs in total.
    while (!reply.contains('\n')) {
        if (!s.waitForReadyRead(timeoutMs)) return false;
        reply += s.readAll();
    }
    // Only the text before the first newline, trimmed, is compared with the OK reply.
    return reply.left(reply.indexOf('\n')).trimmed() ==
           QByteArray(fonel::kInstanceReplyOk.data(), static_cast<qsizetype>(fonel::kInstanceReplyOk.size()));
}

void SingleInstance::SetHandler(Handler h) {
    handler_ = std::move(h);
    // The queue is moved out first because Dispatch may add to pending_: with an empty handler,
    // every waiting message goes back into pending_ in order.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& m : waiting) Dispatch(m);
}

bool SingleInstance::Accept(const fonel::InstanceMessage& m) const {
    switch (m.kind) {
        case fonel::InstanceMessage::Activate: return true;
        case fonel::InstanceMessage::HandOver:
            // A hand-over is accepted only when its file is a hand-over file in this store's log
            // folder.
            return fonel::IsHandOverFileIn(fonel::LogDirIn(root_),
                                           std::filesystem::path(fonel::ToUtf8(m.file)));
        default: return false;
    }
}

void SingleInstance::Dispatch(const fonel::InstanceMessage& m) {
    if (!handler_) {
        pending_.push_back(m);
        return;
    }
    // A zero-delay timer runs the handler from the event loop after the reply was written; if the
    // handler has been cleared by then, the message is dropped.
    QTimer::singleShot(0, this, [this, m] {
        if (handler_) handler_(m);
    });
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* s = server_.nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!PeerIsUs(s->socketDescriptor())) {
            s->abort();
            continue;
        }
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // One message line per connection; an endless line is cut off.
            QByteArray buf = s->property("buf").toByteArray() + s->readAll();
            int nl = buf.indexOf('\n');
            if (nl < 0) {
                // More than 65536 bytes with no newline ends the connection without a reply.
                if (buf.size() > 65536)
                    s->abort();
                else
                    s->setProperty("buf", buf);
                return;
            }
            s->setProperty("buf", QByteArray());
            // Only the first line is decoded; anything after its newline in the same read is
            // ignored.
            auto m = fonel::DecodeMessage(std::string_view(buf.constData(), static_cast<size_t>(nl)));
            bool ok = Accept(m);
            s->write(ok ? "OK\n" : "ERR\n");
            s->flush();
            if (ok) Dispatch(m);
        });
    }
}
