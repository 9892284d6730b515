// A key of the settings store with its type and the default every read of it
// returns, so that a read cannot name another default than the key's own.
#pragma once

#include <string_view>
#include <type_traits>

namespace engine {

// T is bool, int or std::string_view (a string setting).
template <typename T> struct SettingKey {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, std::string_view>,
        "a setting is a bool, an int or a string");

    std::string_view name;
    T defaultValue;

    // A key reads as its name, so the store's calls that take a name and a
    // default of their own take it too.
    constexpr operator std::string_view() const { return name; }
};

} // namespace engine
