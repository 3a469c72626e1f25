#pragma once
// One running copy per user and store. The running copy listens on a local
// socket; a second copy connects, sends one message line and ends.
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "shell/Startup.h"

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const std::filesystem::path& storeRoot, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Full socket name of the running copy of this store.
    static QString ServerNameFor(const std::filesystem::path& storeRoot);

    // True when this process became the running copy (it now listens).
    bool Listen();
    bool IsListening() const;

    // Second copy: sends message to the running copy and waits for its reply.
    // False when nobody answered "OK" in time.
    bool Send(const std::string& message, int timeoutMs = 5000) const;

    // What the running copy does with a message. A message is answered as
    // soon as it is accepted (a hand-over only names a song file in log/ of
    // this store) and handled afterwards from the event loop, so a question
    // the handler asks never holds up the second copy. Messages that arrive
    // before a handler is set wait for it.
    using Handler = std::function<void(const fonel::InstanceMessage&)>;
    void SetHandler(Handler h);

private:
    void OnConnection();
    bool Accept(const fonel::InstanceMessage& m) const;
    void Dispatch(const fonel::InstanceMessage& m);

    std::filesystem::path root_;
    QString name_;
    QLocalServer server_;
    Handler handler_;
    std::vector<fonel::InstanceMessage> pending_;
};
