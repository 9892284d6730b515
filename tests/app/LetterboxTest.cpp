/*
 * Checks how a scene of fixed proportions is placed in a drawable of any size, and how drawable
 * pixels map back to scene points. Letterbox::fit takes the smaller of the two scales and centres
 * the picture, and scenePoint and contains then work on the box it returns. Given a grid pitch,
 * fit also lowers the scale until the pitch covers whole pixels. All of it is plain arithmetic
 * that opens no window, yet it is built only for the desktop.
 */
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
    // In the last case the height decides: 400 / 800 gives a scale of 0.5 and a width of 225, and
    // the 375 pixels left over put the box at 187, the half pixel dropped.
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
    // One zero side is enough to make the box empty, and an empty box contains no pixel, not even
    // its own corner.
    EXPECT_TRUE(Letterbox::fit(Size { 450, 800 }, 0, 0).isEmpty());
    EXPECT_TRUE(Letterbox::fit(Size { 450, 800 }, 450, 0).isEmpty());
    EXPECT_FALSE(Letterbox::fit(Size { 450, 800 }, 0, 0).contains(0, 0));
}

TEST(LetterboxTest, DrawablePixelsBecomeScenePointsFromTheLowerLeft)
{
    // The picture spans x from 225 up to but not including 675. Drawable y runs down and scene y
    // runs up, so y 500 in a height of 800 becomes 300.
    Letterbox wide = Letterbox::fit(Size { 450, 800 }, 900, 800);
    // A pixel 100 across the picture and 300 above its bottom edge.
    auto point = wide.scenePoint(225 + 100, 800 - 300);
    EXPECT_FLOAT_EQ(point.x, 100);
    EXPECT_FLOAT_EQ(point.y, 300);
    EXPECT_TRUE(wide.contains(225, 0));
    EXPECT_FALSE(wide.contains(224, 400)) << "the left bar";
    EXPECT_FALSE(wide.contains(675, 400)) << "the right bar";

    Letterbox dense = Letterbox::fit(Size { 450, 800 }, 900, 1600);
    // Two pixels to a point: 200 / 2 is 100 across, and (1600 - 1000) / 2 is 300 up.
    point = dense.scenePoint(200, 1000);
    EXPECT_FLOAT_EQ(point.x, 100);
    EXPECT_FLOAT_EQ(point.y, 300);
}

struct GridCase {
    const char* name;
    Size scene;
    float displayScale;
    int drawableWidth;
    int drawableHeight;
    // Whole pixels per grid pitch, or 0 when the pitch would be under one pixel and the plain fit
    // is used.
    int gridPixels;
    int width, height;
};

// The game's display: a dot pitch of 4 units of a 1280-unit height, scaled
// by the board.
float dotPitch(Size scene, float displayScale)
{
    return 4 * scene.height / 1280 * displayScale;
}

TEST(LetterboxTest, AGridSnapsTheScaleToWholePixelsAndLetterboxesTheRest)
{
    // Take 700 by 1120: the pitch is about 3.0008 points and the plain scale 1.341, giving 4.02
    // pixels, cut to 4. The scale becomes 4 / 3.0008, and the sides, 626.5 and 1113.04, round to
    // 627 and 1113.
    const GridCase cases[] = {
        { "default window", { 470, 835 }, 1.15f, 470, 835, 3, 470, 835 },
        { "default window, high density", { 470, 835 }, 1.15f, 940, 1670, 6, 940, 1670 },
        { "default window, iOS buttons", { 386, 686 }, 1.4f, 386, 686, 3, 386, 686 },
        { "a little larger: still 3", { 470, 835 }, 1.15f, 500, 900, 3, 470, 835 },
        { "a third larger: 4", { 470, 835 }, 1.15f, 700, 1120, 4, 627, 1113 },
        { "a little smaller: 2", { 470, 835 }, 1.15f, 460, 820, 2, 313, 557 },
        { "800 high: 2.875 is not whole", { 450, 800 }, 1.15f, 450, 800, 2, 313, 557 },
        { "widened", { 470, 835 }, 1.15f, 940, 835, 3, 470, 835 },
        { "too small for a one-pixel pitch: plain fit", { 470, 835 }, 1.15f, 47, 83, 0, 47, 83 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float grid = dotPitch(c.scene, c.displayScale);
        Letterbox box = Letterbox::fit(c.scene, c.drawableWidth, c.drawableHeight, grid);
        EXPECT_EQ(box.gridPixels, c.gridPixels);
        // With no grid in force the pitch is not a whole number of pixels, so there is nothing to
        // compare.
        if (c.gridPixels > 0) {
            EXPECT_NEAR(grid * box.pixelsPerPoint, c.gridPixels, 1e-4);
        }
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.height, c.height);
        // Integer division, as in fit: an odd remainder leaves the extra pixel on the far side, so
        // 700 - 627 = 73 gives 36.
        EXPECT_EQ(box.x, (c.drawableWidth - c.width) / 2);
        EXPECT_EQ(box.y, (c.drawableHeight - c.height) / 2);
        EXPECT_LE(box.width, c.drawableWidth);
        EXPECT_LE(box.height, c.drawableHeight);
    }
}

} // namespace

#endif
