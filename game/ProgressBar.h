// The bonus target's countdown bar under the field: 4 x 46 dots whose full
// part shrinks from the right as the countdown runs.
#pragma once

#include "display/DotGrid.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "rules/GameRules.h"

#include <array>
#include <cstdint>

class ProgressBar : public engine::Layer {
public:
    static constexpr int rowCount = 4;
    // The countdown of a full bar, one step per column after the first.
    static constexpr int fullCountdown = GameRules::fullCountdown;
    static constexpr int columnCount = fullCountdown + 1;

    // A full bar, drawn; null when "dot.png" is missing.
    static engine::RefPtr<ProgressBar> create();
    bool init() override;

    // Columns 0 to remaining show the full pattern, the rest the empty one.
    // Call only with remaining from 0 to 45: below 0 the bar keeps its last
    // picture, which is for the caller to know.
    void drawBar();
    bool isDotLit(int row, int column) const;

    using Pattern = std::array<std::array<std::uint8_t, columnCount>, rowCount>;
    Pattern fullPattern {};
    Pattern emptyPattern {};
    // Goes on below 0 after the bar has run out.
    int remaining = fullCountdown;

private:
    void generateData();

    // [row][column], row 0 at the bottom; also children of this node.
    DotGrid<rowCount, columnCount> barDots;
};
