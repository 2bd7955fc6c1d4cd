/*
 * Builds lit or off sign statuses and gives their JSON form, which is the preset's dictionary
 * without its hot key.
 */
#include "model/SignStatus.h"

#include <nlohmann/json.hpp>

SignStatus SignStatus::On(SignPresetPtr preset) {
    SignStatus status;
    status.m_isOn = true;
    status.m_preset = std::move(preset);
    return status;
}

SignStatus SignStatus::Off() {
    return SignStatus();
}

nlohmann::json SignStatus::jsonValue() const {
    // A status marked on but without a preset also reads as off.
    if (!m_isOn || !m_preset) {
        return {{"on", false}};
    }
    nlohmann::json dictionary = m_preset->jsonValue();
    dictionary.erase("hotKey");
    return dictionary;
}
