// The texts of the saved-game record in the settings store: what saving
// writes, and the reading of what it wrote. Numbers are read by the
// number-prefix rule: the decimal integer the characters begin with, an
// optional sign then digits, 0 when there is none.
#pragma once

#include "engine/Ref.h"
#include "engine/Result.h"
#include "rules/Direction.h"
#include "rules/MPoint.h"
#include "rules/Snake.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class SavedRecord {
public:
    SavedRecord() = delete;

    // The record's texts as the settings store keeps them under "snake",
    // "target", "btarget", "score" and "count_target".
    struct Texts {
        std::string snake;
        std::string target;
        std::string btarget;
        std::string score;
        std::string countTarget;
    };

    struct SnakeRecord {
        // Head first, each wrapped onto the field.
        std::vector<engine::RefPtr<MPoint>> points;
        int stepParity = 0;
        Direction direction = Direction::up;
    };

    // Every body point's row and column, then stepParity and direction, each
    // "%.2d": 4 characters a point and 4 more.
    static std::string formatSnake(const Snake& snake);
    // "%.2d" of each value in turn, so that -1 is "-01".
    static std::string formatNumbers(std::initializer_list<int> values);

    // Only what saving can write: at least one point, a multiple of 4
    // characters, nothing but digits and signs, a parity of 0 or 1 and a
    // direction from 0 to 3.
    static engine::Result<SnakeRecord> parseSnake(std::string_view text);

    // The number that `count` characters of `text` from `offset` begin with;
    // characters past the end count as none. Saturates at the int's range.
    static int numberAt(std::string_view text, std::size_t offset, std::size_t count);
    static int numberIn(std::string_view text) { return numberAt(text, 0, text.size()); }
};
