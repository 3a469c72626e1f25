#pragma once
// The application context a window under test is given: the store is a
// folder of the test's own, message boxes answer from the test's script,
// and nothing reaches the desktop keyring.
#include <QFile>
#include <QString>

#include <filesystem>
#include <memory>

#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "shell/AppContext.h"

namespace fonel::test {

// Stores nothing, as when no keyring answers.
class NoSecretStore : public SecretStore {
public:
    std::optional<std::u16string> Read(std::u16string_view) override { return std::nullopt; }
    bool Write(std::u16string_view, std::u16string_view) override { return false; }
    bool Remove(std::u16string_view) override { return false; }
};

inline std::filesystem::path PathOf(const QString& dir) {
    return std::filesystem::path(QFile::encodeName(dir).toStdString());
}

// A context on the store root dir; clock and secrets default to the real
// clock and a store that keeps nothing. The objects passed in must outlive it.
inline std::unique_ptr<AppContext> MakeContext(const QString& dir, UserPrompt& prompt,
                                               SecretStore* secrets = nullptr, Clock* clock = nullptr) {
    static SteadyClock steady;
    static NoSecretStore none;
    return std::make_unique<AppContext>(PathOf(dir), prompt, clock ? *clock : steady,
                                        secrets ? *secrets : none);
}

}  // namespace fonel::test
