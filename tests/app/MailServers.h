#pragma once
// The real mail servers of the tests (tests/mail/mail_servers.py: aiosmtpd
// storing into a Maildir that a private dovecot serves over POP3), started
// on loopback for one test suite, and what the mail tests read from a log.
#include <QProcess>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Ustr.h"

namespace fonel::testing {

class MailServers {
public:
    // Starts both servers in a fresh temporary folder; false with why set.
    bool Start() {
        char tmpl[] = "/tmp/fonel-mail-XXXXXX";
        if (!mkdtemp(tmpl)) return Fail("no temporary folder");
        dir = tmpl;
        // dovecot's own users read the password file in there.
        namespace fs = std::filesystem;
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        QProcess p;
        p.start("/usr/bin/python3", {Script(), "start", QString::fromStdString(dir.string())});
        p.waitForFinished(-1);  // the script gives up on the servers itself
        const std::string state = p.readAllStandardOutput().toStdString();
        smtpPort = Field(state, "smtp_port");
        pop3Port = Field(state, "pop3_port");
        user = Field(state, "user");
        password = Field(state, "password");
        maildir = Field(state, "maildir");
        if (smtpPort.empty() || pop3Port.empty())
            return Fail("mail servers did not start: " + p.readAllStandardError().toStdString());
        return true;
    }
    void Stop() {
        if (dir.empty()) return;
        QProcess::execute("/usr/bin/python3", {Script(), "stop", QString::fromStdString(dir.string())});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        dir.clear();
    }

    std::string smtpPort, pop3Port, user, password, why;
    std::filesystem::path dir, maildir;

private:
    static QString Script() { return QStringLiteral(FONEL_TEST_SOURCE_DIR "/mail/mail_servers.py"); }
    bool Fail(std::string w) {
        why = std::move(w);
        return false;
    }
    // The value of "key" in the one-line JSON the script prints: a number or
    // a string without escapes.
    static std::string Field(const std::string& json, const std::string& key) {
        const std::string tag = "\"" + key + "\": ";
        const auto at = json.find(tag);
        if (at == std::string::npos) return {};
        auto b = at + tag.size();
        if (b < json.size() && json[b] == '"') {
            const auto e = json.find('"', b + 1);
            return e == std::string::npos ? std::string() : json.substr(b + 1, e - b - 1);
        }
        auto e = b;
        while (e < json.size() && json[e] >= '0' && json[e] <= '9') ++e;
        return json.substr(b, e - b);
    }
};

// The phase lines of a mail log without their "yy/mm/dd hh:nn:ss " stamps,
// and the "　→" error lines, in order.
inline std::vector<std::string> Phases(const std::u16string& log) {
    auto isStamp = [](const std::string& s) {
        static const char shape[] = "99/99/99 99:99:99 ";
        if (s.size() != sizeof shape - 1) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (shape[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
        return true;
    };
    std::vector<std::string> out;
    std::istringstream in(ToUtf8(log));
    std::string line;
    const std::size_t stampLen = 18;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool marker = line.rfind("■", 0) == 0 || line.rfind("×", 0) == 0;
        if (marker && line.size() > stampLen && isStamp(line.substr(line.size() - stampLen)))
            out.push_back(line.substr(0, line.size() - stampLen));
        else if (line.rfind("　→", 0) == 0)
            out.push_back(line);
    }
    return out;
}

}  // namespace fonel::testing
