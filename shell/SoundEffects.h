// The game's sound effects, by the files that hold them. The board preloads
// every one at start-up; tools/assetgen/sounds.py reads the names from here.
#pragma once

#include <array>

namespace SoundEffect {
// A key or an arm of the direction pad is pressed.
inline constexpr const char* tack = "tack.ogg";
// The snake eats the bonus target.
inline constexpr const char* eatBonus = "sound_an_hat_to.ogg";
// The snake eats food.
inline constexpr const char* eatFood = "sound_an_hat_nho.ogg";
// The snake dies.
inline constexpr const char* die = "sound_die.ogg";
// A bonus target is placed on the field.
inline constexpr const char* bonusAppears = "sound_hat_to_xuat_hien.ogg";

// Every effect, in the order the board preloads them.
inline constexpr std::array all { tack, eatBonus, eatFood, die, bonusAppears };
} // namespace SoundEffect
