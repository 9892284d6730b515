// Every key the game keeps in the settings store, with its type and the
// default that every read of it names.
#pragma once

#include <array>
#include <string_view>

enum class SettingType { Bool, Int, String };

struct StoredSetting {
    std::string_view key;
    SettingType type;
};

namespace SettingsKey {
inline constexpr const char* sound = "sound";
inline constexpr const char* saved = "saved";
inline constexpr const char* gametype = "gametype";
inline constexpr const char* level = "level";
inline constexpr const char* snake = "snake";
inline constexpr const char* target = "target";
inline constexpr const char* btarget = "btarget";
inline constexpr const char* score = "score";
inline constexpr const char* countTarget = "count_target";
inline constexpr const char* uid = "uid";
inline constexpr const char* ads = "ads";
inline constexpr const char* adsRetry = "ads_retry";
} // namespace SettingsKey

namespace SettingsDefault {
inline constexpr bool sound = true;
inline constexpr bool saved = false;
inline constexpr int gametype = 0;
inline constexpr int level = 4;
inline constexpr const char* snake = "";
inline constexpr const char* target = "";
inline constexpr const char* btarget = "";
inline constexpr const char* score = "";
inline constexpr const char* countTarget = "";
inline constexpr const char* uid = "";
inline constexpr bool ads = false;
inline constexpr int adsRetry = -1;
} // namespace SettingsDefault

// The whole table, in a fixed order (the headless driver prints it).
inline constexpr std::array<StoredSetting, 12> storedSettings { {
    { SettingsKey::sound, SettingType::Bool },
    { SettingsKey::saved, SettingType::Bool },
    { SettingsKey::gametype, SettingType::Int },
    { SettingsKey::level, SettingType::Int },
    { SettingsKey::snake, SettingType::String },
    { SettingsKey::target, SettingType::String },
    { SettingsKey::btarget, SettingType::String },
    { SettingsKey::score, SettingType::String },
    { SettingsKey::countTarget, SettingType::String },
    { SettingsKey::uid, SettingType::String },
    { SettingsKey::ads, SettingType::Bool },
    { SettingsKey::adsRetry, SettingType::Int },
} };
