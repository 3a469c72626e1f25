#pragma once
// Sets an environment variable, or unsets it, for a scope; the old value
// comes back at its end.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace fonel::test {

class EnvScope {
public:
    EnvScope(const char* name, const std::optional<QByteArray>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvScope() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace fonel::test
