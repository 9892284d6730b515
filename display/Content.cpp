/*
 * Builds the dots once in init, then shows text by switching their visibility; setText
 * dereferences every dot, so init must have succeeded first.
 */
#include "display/Content.h"

#include "display/SText.h"

engine::RefPtr<Content> Content::create()
{
    return engine::createInitialized<Content>();
}

bool Content::init()
{
    if (!Layer::init())
        return false;
    return createGrid();
}

bool Content::createGrid()
{
    return createDotGrid(*this, dots);
}

void Content::setText(const std::string& text, bool highlighted)
{
    // Resets the whole row, so no dots of a longer earlier text remain.
    for (auto& dotRow : dots) {
        for (auto& dot : dotRow)
            dot->setVisible(highlighted);
    }
    int start = 1;
    for (char character : text) {
        if (start >= columnCount)
            break;
        auto glyph = SText::create(std::string(1, character) + "b");
        const int glyphColumns = glyph->getNumCol();
        for (int row = 0; row < glyph->getNumRow(); ++row) {
            for (int k = 0; k < glyphColumns && start + k < columnCount; ++k) {
                const bool lit = glyph->cells[row][k] == 1;
                // When highlighted, a lit cell gives true != true and hides its dot; an unlit one
                // stays visible.
                dots[row + 1][start + k]->setVisible(lit != highlighted);
            }
        }
        start += glyphColumns;
    }
}
