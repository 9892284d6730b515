// A fresh game for each display test, with the game's images on the search
// path so that dots can be made before (or without) the launch, and helpers
// that read a dot grid back as text: top row first, 'o' for a shown dot.
#pragma once

#include "display/Content.h"
#include "engine/FileUtils.h"
#include "support/GameFixture.h"

#include <string>

class DisplayFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        engine::FileUtils::instance().addSearchPath("snake.bundle");
    }

    static std::string pictureOf(const Content& row)
    {
        std::string picture;
        for (int r = Content::rowCount - 1; r >= 0; --r) {
            for (auto& dot : row.dots[r])
                picture += dot->isVisible() ? 'o' : '.';
            picture += '\n';
        }
        return picture;
    }

    // The picture a row shows for `text`, drawn on a row of its own.
    static std::string pictureOfText(const std::string& text, bool highlighted)
    {
        auto row = Content::create();
        row->setText(text, highlighted);
        return pictureOf(*row);
    }
};
