#include "display/Content.h"

#include "display/SText.h"
#include "shell/Scale.h"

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
    const float pitch = scalef(4);
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            auto dot = engine::Sprite::create("dot.png");
            if (!dot)
                return false;
            dot->setPosition(static_cast<float>(column) * pitch, static_cast<float>(row) * pitch);
            addChild(dot);
            dots[row][column] = std::move(dot);
        }
    }
    return true;
}

void Content::setText(const std::string& text, bool highlighted)
{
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
                dots[row + 1][start + k]->setVisible(lit != highlighted);
            }
        }
        start += glyphColumns;
    }
}
