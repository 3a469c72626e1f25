#pragma once
// Secrets in the desktop keyring through QtKeychain (the Secret Service or
// KWallet). When no keyring answers nothing is stored: there is no fallback
// to a file. A keyring found missing (no D-Bus session, no secret service,
// no answer in time) is not asked again in this run; the user is told once,
// when a secret that was to be kept could not be. Call it from a thread that
// may run a local event loop (the window's thread).
#include <QString>
#include <functional>

#include "platform/SecretStore.h"

class KeychainSecretStore : public fonel::SecretStore {
public:
    // timeoutMs bounds each question to the keyring; a keyring that does not
    // answer in time counts as none.
    explicit KeychainSecretStore(QString service = QStringLiteral("Fonel"), int timeoutMs = 10000)
        : service_(std::move(service)), timeoutMs_(timeoutMs) {}

    std::optional<std::u16string> Read(std::u16string_view name) override;
    bool Write(std::u16string_view name, std::u16string_view value) override;
    bool Remove(std::u16string_view name) override;

    QString LastError() const { return error_; }
    // No keyring answered; nothing is asked of it any more.
    bool Unavailable() const { return unavailable_; }
    // Called once, the first time a non-empty secret cannot be written
    // (kMsgNoKeyring); never for a failed read or removal.
    void SetUnavailableNotice(std::function<void()> tell) { tell_ = std::move(tell); }

private:
    // After a failed job: notes a missing keyring and tells the user once.
    void Failed(bool missing, bool notKept);
    QString service_;
    int timeoutMs_;
    QString error_;
    bool unavailable_ = false;
    bool told_ = false;
    std::function<void()> tell_;
};
