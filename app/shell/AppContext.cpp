/*
 * Builds the settings' fonts and the shared context, whose constructor derives the INI path from
 * the store root and forgets the open MIDI output once the device list closes it.
 */
#include "shell/AppContext.h"

#include <utility>

#include "platform/FontList.h"
#include "platform/StorePaths.h"
#include "shell/SettingsStore.h"

QFont SettingsModel::FontOf(int i) const {
    const auto size = fonel::ParseWhole(values_.FontSize[i]);
    // A size that does not parse as a whole number falls back to 12 for font 0 and 9 for any
    // other.
    return fonel::SettingsFont(QString::fromStdU16String(values_.Font[i]),
                               size ? static_cast<int>(*size) : (i == 0 ? 12 : 9), values_.FontBold[i]);
}

AppContext::AppContext(std::filesystem::path root, fonel::UserPrompt& prompt_, fonel::Clock& clock_,
                       fonel::SecretStore& secrets_)
    : storeRoot(std::move(root)),
      iniPath(fonel::IniPathIn(storeRoot)),
      prompt(prompt_),
      clock(clock_),
      secrets(secrets_) {
    // An output closed by whoever closes it is no longer sent to.
    midiDevices.SetAboutToClose([this](fonel::MidiOut* out) {
        if (midiOut == out) midiOut = nullptr;
    });
}
