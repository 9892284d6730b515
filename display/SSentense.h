// A line of dot text: one glyph node per character, set side by side from the
// node's origin, with the baseline two dot pitches above it.
#pragma once

#include "engine/Layer.h"
#include "engine/Ref.h"

#include <string>

class SSentense : public engine::Layer {
public:
    // An empty line.
    static engine::RefPtr<SSentense> create();

    // Replaces the whole line; every call builds new glyphs.
    void setText(const std::string& newText, bool bold);
    const std::string& text() const { return text_; }

    // The sum of the glyphs' column counts, for centring the line.
    int widthInDots = 0;

private:
    std::string text_;
};
