// Where the picture of a scene of fixed size goes in a drawable area of
// another shape: as large as fits while it keeps its aspect, centred, with
// black bars on the two other sides.
#pragma once

#include "engine/Geometry.h"

namespace engine {

struct Letterbox {
    // The picture's rectangle in drawable pixels, origin at the top left.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Drawable pixels per scene point, the same across and up.
    float pixelsPerPoint = 0;
    // The scene's size in points.
    Size scene;

    // With a `gridPoints` above 0, the scale is the largest one that fits
    // and makes that length a whole number of pixels, so that a grid of that
    // pitch (the display's dots) covers whole pixels; the picture is then
    // smaller than the drawable and the rest is letterboxed too. Drawables
    // too small for a grid of one pixel fall back to the plain fit.
    static Letterbox fit(Size scene, int drawableWidth, int drawableHeight, float gridPoints = 0);

    // The whole number of pixels one grid pitch covers at this scale, or 0
    // when the picture was not snapped to the grid.
    int gridPixels = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Whether a drawable pixel position lies on the picture.
    bool contains(float pixelX, float pixelY) const;
    // A drawable pixel position (origin top left) in scene points (origin
    // lower left); positions on the bars land outside the scene.
    Vec2 scenePoint(float pixelX, float pixelY) const;
};

} // namespace engine
