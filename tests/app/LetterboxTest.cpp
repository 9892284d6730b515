#ifdef SNAKE_HAVE_DESKTOP

#include "engine/sdl/Letterbox.h"

#include <gtest/gtest.h>

namespace {

using engine::Letterbox;
using engine::Size;

struct FitCase {
    const char* name;
    int drawableWidth;
    int drawableHeight;
    int x, y, width, height;
    float pixelsPerPoint;
};

TEST(LetterboxTest, PictureKeepsTheSceneAspectCentredInTheDrawable)
{
    const FitCase cases[] = {
        { "same size", 450, 800, 0, 0, 450, 800, 1 },
        { "high density", 900, 1600, 0, 0, 900, 1600, 2 },
        { "wider: bars left and right", 900, 800, 225, 0, 450, 800, 1 },
        { "taller: bars above and below", 450, 1000, 0, 100, 450, 800, 1 },
        { "smaller and wider", 600, 400, 187, 0, 225, 400, 0.5f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Letterbox box = Letterbox::fit(Size { 450, 800 }, c.drawableWidth, c.drawableHeight);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
        EXPECT_FLOAT_EQ(box.pixelsPerPoint, c.pixelsPerPoint);
    }
}

TEST(LetterboxTest, MinimisedWindowHasNoPicture)
{
    EXPECT_TRUE(Letterbox::fit(Size { 450, 800 }, 0, 0).isEmpty());
    EXPECT_TRUE(Letterbox::fit(Size { 450, 800 }, 450, 0).isEmpty());
    EXPECT_FALSE(Letterbox::fit(Size { 450, 800 }, 0, 0).contains(0, 0));
}

TEST(LetterboxTest, DrawablePixelsBecomeScenePointsFromTheLowerLeft)
{
    Letterbox wide = Letterbox::fit(Size { 450, 800 }, 900, 800);
    // A pixel 100 across the picture and 300 above its bottom edge.
    auto point = wide.scenePoint(225 + 100, 800 - 300);
    EXPECT_FLOAT_EQ(point.x, 100);
    EXPECT_FLOAT_EQ(point.y, 300);
    EXPECT_TRUE(wide.contains(225, 0));
    EXPECT_FALSE(wide.contains(224, 400)) << "the left bar";
    EXPECT_FALSE(wide.contains(675, 400)) << "the right bar";

    Letterbox dense = Letterbox::fit(Size { 450, 800 }, 900, 1600);
    point = dense.scenePoint(200, 1000);
    EXPECT_FLOAT_EQ(point.x, 100);
    EXPECT_FLOAT_EQ(point.y, 300);
}

} // namespace

#endif
