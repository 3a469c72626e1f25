#pragma once
// Secrets in the desktop keyring through QtKeychain (the Secret Service or
// KWallet). When no keyring answers nothing is stored: there is no fallback
// to a file. Call it from a thread that may run a local event loop (the
// window's thread).
#include <QString>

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

private:
    QString service_;
    int timeoutMs_;
    QString error_;
};
