#pragma once
// Secrets (the handset PIN, the mail password) live in the desktop keyring,
// never in Fonel.ini. Without a keyring nothing is stored, the user is told
// so once, when a secret is to be kept (a read that finds no keyring says
// nothing), and a value an older version kept in Fonel.ini stays there: it
// is removed only once the keyring holds it.
#include <optional>
#include <string>
#include <string_view>

namespace fonel {

// Told once when a secret is to be kept and no keyring can keep it.
inline constexpr std::u16string_view kMsgNoKeyring =
    u"デスクトップのキーリングが使えないため、メールのパスワードと携帯電話の暗証番号は記憶されません。";

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret, or nothing when it is not stored or the keyring did not answer.
    virtual std::optional<std::u16string> Read(std::u16string_view name) = 0;
    // False when the secret could not be stored (no keyring answered).
    virtual bool Write(std::u16string_view name, std::u16string_view value) = 0;
    virtual bool Remove(std::u16string_view name) = 0;
};

}  // namespace fonel
