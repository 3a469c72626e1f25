#include "platform/KeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Runs a job to its end or the time-out; true when it finished without error.
bool RunJob(QKeychain::Job* job, int timeoutMs, QString& error) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
    if (!finished) {
        error = QStringLiteral("no answer from the keyring");
        // The job may still finish later; it deletes itself then.
        job->setAutoDelete(true);
        return false;
    }
    error = job->error() == QKeychain::NoError ? QString() : job->errorString();
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    return ok;
}
}  // namespace

std::optional<std::u16string> KeychainSecretStore::Read(std::u16string_view name) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(Q(name));
    if (!RunJob(job, timeoutMs_, error_)) return std::nullopt;
    return job->textData().toStdU16String();
}

bool KeychainSecretStore::Write(std::u16string_view name, std::u16string_view value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(Q(name));
    job->setTextData(Q(value));
    return RunJob(job, timeoutMs_, error_);
}

bool KeychainSecretStore::Remove(std::u16string_view name) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(Q(name));
    return RunJob(job, timeoutMs_, error_);
}
