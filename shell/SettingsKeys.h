// Every key the game keeps in the settings store, with its type and its
// default, in one table: the typed keys, their defaults by name and the list
// of them all are made from it.
#pragma once

#include "engine/SettingKey.h"

#include <array>
#include <string_view>
#include <type_traits>

// SETTING(name in the code, key in the store, type, default), in the order
// the headless driver prints them.
#define SNAKE_STORED_SETTINGS(SETTING)                                                                                 \
    SETTING(sound, "sound", bool, true)                                                                                \
    SETTING(saved, "saved", bool, false)                                                                               \
    SETTING(gametype, "gametype", int, 0)                                                                              \
    SETTING(level, "level", int, 4)                                                                                    \
    SETTING(snake, "snake", std::string_view, "")                                                                      \
    SETTING(target, "target", std::string_view, "")                                                                    \
    SETTING(btarget, "btarget", std::string_view, "")                                                                  \
    SETTING(score, "score", std::string_view, "")                                                                      \
    SETTING(countTarget, "count_target", std::string_view, "")                                                         \
    SETTING(uid, "uid", std::string_view, "")                                                                          \
    SETTING(ads, "ads", bool, false)                                                                                   \
    SETTING(adsRetry, "ads_retry", int, -1)

// The keys: engine::Settings::get(SettingsKey::level) reads the level or its
// default, set(SettingsKey::level, 5) writes it.
namespace SettingsKey {
#define SNAKE_SETTING_KEY(name, key, type, fallback) inline constexpr engine::SettingKey<type> name { key, fallback };
SNAKE_STORED_SETTINGS(SNAKE_SETTING_KEY)
#undef SNAKE_SETTING_KEY
} // namespace SettingsKey

enum class SettingType { Bool, Int, String };

struct StoredSetting {
    std::string_view key;
    SettingType type;
};

template <typename T> constexpr SettingType settingTypeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return SettingType::Bool;
    else if constexpr (std::is_same_v<T, int>)
        return SettingType::Int;
    else
        return SettingType::String;
}

// The whole table, in its order.
inline constexpr std::array storedSettings {
#define SNAKE_SETTING_ENTRY(name, key, type, fallback) StoredSetting { key, settingTypeOf<type>() },
    SNAKE_STORED_SETTINGS(SNAKE_SETTING_ENTRY)
#undef SNAKE_SETTING_ENTRY
};
