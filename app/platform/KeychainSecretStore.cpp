/*
 * Stores secrets in the desktop keyring through QtKeychain, running each job synchronously. Read,
 * Write and Remove each make a job unless the store is already unavailable. RunJob drives the job
 * in a local event loop until it finishes or the time-out passes, and maps the outcome to one of
 * four ends. A Missing end marks the store unavailable for good. Failed tells the user once, only
 * when a non-empty value could not be written.
 */
#include "platform/KeychainSecretStore.h"
#include "platform/QtText.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

enum class JobEnd { Done, NotFound, Refused, Missing };

// Runs a job to its end or the time-out.
JobEnd RunJob(QKeychain::Job* job, int timeoutMs, QString& error) {
    // Auto-delete is off so the job outlives its finished signal and its error can be read. The
    // insecure fallback is off so nothing is stored outside the keyring.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // The loop is the connection's context, so the connection is dropped when the loop dies on
    // return, and a late finish cannot touch these locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished during start() needs no loop; otherwise the loop runs until finished or
    // until the timer quits it.
    if (!finished) loop.exec();
    if (!finished) {
        error = QStringLiteral("no answer from the keyring");
        // The job may still finish later; it deletes itself then.
        job->setAutoDelete(true);
        // A time-out counts as Missing, so Failed marks the store unavailable for the rest of the
        // run.
        return JobEnd::Missing;
    }
    const QKeychain::Error e = job->error();
    // On success the error is cleared, so LastError only holds the outcome of the last job.
    error = e == QKeychain::NoError ? QString() : job->errorString();
    // deleteLater keeps the job alive until control returns to the event loop, which lets Read
    // take textData after RunJob has returned.
    job->deleteLater();
    switch (e) {
        case QKeychain::NoError: return JobEnd::Done;
        case QKeychain::EntryNotFound: return JobEnd::NotFound;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
        case QKeychain::CouldNotDeleteEntry: return JobEnd::Refused;
        default: return JobEnd::Missing;  // no backend, no session bus, ...
    }
}
}  // namespace

void KeychainSecretStore::Failed(bool missing, bool notKept) {
    // told_ limits the notice to one per store; it is set even when tell_ is unset, so a notice
    // set later never fires for earlier failures.
    if (missing) unavailable_ = true;
    // Only a secret that was to be kept is worth a word: a read or a removal
    // that fails leaves nothing behind that the user would miss.
    if (notKept && !told_) {
        told_ = true;
        if (tell_) tell_();
    }
}

std::optional<std::u16string> KeychainSecretStore::Read(std::u16string_view name) {
    if (unavailable_) return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(Q(name));
    const JobEnd end = RunJob(job, timeoutMs_, error_);
    // NotFound and Refused also give nullopt here, but they do not mark the store unavailable.
    if (end == JobEnd::Done) return job->textData().toStdU16String();
    Failed(end == JobEnd::Missing, false);
    return std::nullopt;
}

bool KeychainSecretStore::Write(std::u16string_view name, std::u16string_view value) {
    if (!unavailable_) {
        auto* job = new QKeychain::WritePasswordJob(service_);
        job->setKey(Q(name));
        job->setTextData(Q(value));
        const JobEnd end = RunJob(job, timeoutMs_, error_);
        if (end == JobEnd::Done) return true;
        // A failed write of an empty value can still mark the keyring missing, but it raises no
        // notice.
        Failed(end == JobEnd::Missing, !value.empty());
        return false;
    }
    // Nothing is asked of an unavailable keyring, but a non-empty value still counts as not kept
    // and can raise the one notice.
    Failed(true, !value.empty());
    return false;
}

bool KeychainSecretStore::Remove(std::u16string_view name) {
    if (unavailable_) return false;
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(Q(name));
    const JobEnd end = RunJob(job, timeoutMs_, error_);
    // An entry that was never there counts as removed.
    if (end == JobEnd::Done || end == JobEnd::NotFound) return true;
    Failed(end == JobEnd::Missing, false);
    return false;
}
