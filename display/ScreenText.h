// Where the display's screens put their text lines, in design units of the
// 384 x 268 display, and the sentence maker they share.
#pragma once

#include "display/SSentense.h"
#include "engine/Ref.h"

#include <string>

namespace ScreenText {
// Four fifths up the display and a little more: the title line.
inline constexpr float titleY = 268.0f * 4 / 5 + 4;
// The soft-key labels stand on the display's bottom edge.
inline constexpr float softKeyLabelY = 4;
// "Back", over the right soft key.
inline constexpr float backLabelX = 384 - 130;
} // namespace ScreenText

// A sentence showing `text`, its origin at (x, y) design units.
engine::RefPtr<SSentense> createSentenceAt(const std::string& text, bool bold, float x, float y);
