#include "shell/AppContext.h"

#include <utility>

#include "platform/StorePaths.h"

AppContext::AppContext(std::filesystem::path root, fonel::UserPrompt& prompt_, fonel::Clock& clock_,
                       fonel::SecretStore& secrets_)
    : storeRoot(std::move(root)), iniPath(fonel::IniPathIn(storeRoot)), prompt(prompt_), clock(clock_),
      secrets(secrets_) {
    // An output closed by whoever closes it is no longer sent to.
    midiDevices.aboutToClose = [this](fonel::MidiOut* out) {
        if (midiOut == out) midiOut = nullptr;
    };
}
