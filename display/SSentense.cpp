/*
 * Lays a string out as a row of SText glyphs, rebuilding them all whenever the text changes.
 */
#include "display/SSentense.h"

#include "display/SText.h"
#include "shell/Scale.h"

engine::RefPtr<SSentense> SSentense::create()
{
    return engine::createInitialized<SSentense>();
}

void SSentense::setText(const std::string& newText, bool bold)
{
    removeAllChildren();
    text_ = newText;
    widthInDots = 0;
    float pen = 0;
    for (char character : newText) {
        std::string key(1, character);
        if (bold)
            key += 'b';
        auto glyph = SText::create(key);
        glyph->setPositionX(pen);
        addChild(glyph);
        // Each glyph advances by its own width, so after one of 6 columns the next starts at 6 *
        // scalef(4).
        pen += static_cast<float>(glyph->getNumCol()) * scalef(4);
        widthInDots += glyph->getNumCol();
    }
}
