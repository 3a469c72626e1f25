/*
 * Test doubles for the cable link. ScriptedSerialPort holds a time-ordered queue of byte arrivals
 * on a shared FakeClock. Read hands over what is due within its timeout and moves the clock to it,
 * or lets the whole timeout pass when nothing is due, which is how a test makes silence. Open,
 * SetSettings and Write record their arguments for later checks, and Write can run a hook so a
 * test can queue a reply or cancel in the middle of a send. MemorySecretStore keeps secrets in a
 * map and refuses every call while available is false.
 */
#pragma once
// Test doubles of the cable link: a port that plays a script of arrivals on
// a fake clock and records what was written, and a secret store in memory.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codecs/HexFrame.h"
#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "platform/SerialPort.h"
#include "support/FakeClock.h"

namespace fonel::test {

class ScriptedSerialPort : public SerialPort {
public:
    explicit ScriptedSerialPort(FakeClock& clock) : clock_(clock) {}

    struct Arrival {
        std::int64_t atMs;
        Bytes bytes;
    };
    // Bytes that come in at a time (absolute, on the fake clock).
    void ArriveAt(std::int64_t atMs, const Bytes& b) {
        // Adding at or after the last time is the common case. Otherwise the loop also passes
        // arrivals with an equal time, so arrivals due at the same moment keep the order they were
        // added.
        if (arrivals.empty() || arrivals.back().atMs <= atMs) {
            arrivals.push_back({atMs, b});
            return;
        }
        auto it = arrivals.begin();
        while (it != arrivals.end() && it->atMs <= atMs) ++it;
        arrivals.insert(it, {atMs, b});
    }
    // The time is relative to the clock's current value, which lets an onWrite hook schedule a
    // reply a few ms after a send.
    void ArriveIn(std::int64_t afterMs, const Bytes& b) { ArriveAt(clock_.now + afterMs, b); }

    bool Open(const std::string& device, const SerialSettings& s) override {
        opened.push_back({device, s});
        // The open state follows openable, so a test can make Open fail while still recording the
        // attempt.
        open_ = openable;
        return open_;
    }
    bool SetSettings(const SerialSettings& s) override {
        // Only changes made on an open port are recorded in changed.
        if (!open_) return false;
        changed.push_back(s);
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Write(const Bytes& bytes) override {
        writes.push_back(bytes);
        if (onWrite) onWrite(bytes);
        // A write is recorded and the hook runs even on a closed port, but the call then reports
        // failure.
        return open_;
    }
    Bytes Read(std::int64_t timeoutMs) override {
        ++reads;
        Bytes out;
        // If the earliest arrival falls within the timeout, the clock jumps forward to it, never
        // back, and every arrival due by then is merged. For example, at now 0 with timeout 30 and
        // arrivals at 10 and 20, the clock moves to 10 and only the first is returned.
        if (!arrivals.empty() && arrivals.front().atMs <= clock_.now + timeoutMs) {
            if (arrivals.front().atMs > clock_.now) clock_.now = arrivals.front().atMs;
            while (!arrivals.empty() && arrivals.front().atMs <= clock_.now) {
                out.insert(out.end(), arrivals.front().bytes.begin(), arrivals.front().bytes.end());
                arrivals.pop_front();
            }
            return out;
        }
        // With nothing due, the full timeout passes on the clock and an empty result comes back.
        clock_.Advance(timeoutMs);
        return out;
    }

    std::deque<Arrival> arrivals;
    std::vector<Bytes> writes;
    std::vector<std::pair<std::string, SerialSettings>> opened;
    std::vector<SerialSettings> changed;  // settings changes on the open port
    std::function<void(const Bytes&)> onWrite;
    bool openable = true;
    // Counts every Read call, including those that return nothing.
    int reads = 0;

private:
    FakeClock& clock_;
    bool open_ = false;
};

// A keyring in memory; with available false it is a desktop without one.
class MemorySecretStore : public SecretStore {
public:
    std::optional<std::u16string> Read(std::u16string_view name) override {
        // While unavailable, every name reads as absent. Once available, Remove of an absent name
        // still returns true.
        if (!available) return std::nullopt;
        auto it = secrets.find(std::u16string(name));
        if (it == secrets.end()) return std::nullopt;
        return it->second;
    }
    bool Write(std::u16string_view name, std::u16string_view value) override {
        if (!available) return false;
        secrets[std::u16string(name)] = std::u16string(value);
        return true;
    }
    bool Remove(std::u16string_view name) override {
        if (!available) return false;
        secrets.erase(std::u16string(name));
        return true;
    }
    bool available = true;
    std::map<std::u16string, std::u16string> secrets;
};

}  // namespace fonel::test
