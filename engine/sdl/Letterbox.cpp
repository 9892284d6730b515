/*
 * Scales a scene evenly into a drawable area and centres it, then uses that rectangle to turn
 * pixel positions back into scene points.
 */
#include "engine/sdl/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace engine {

Letterbox Letterbox::fit(Size scene, int drawableWidth, int drawableHeight, float gridPoints)
{
    Letterbox box;
    box.scene = scene;
    if (scene.width <= 0 || scene.height <= 0 || drawableWidth <= 0 || drawableHeight <= 0)
        return box;
    float scale = std::min(drawableWidth / scene.width, drawableHeight / scene.height);
    // A 100 x 50 scene in a 330 x 200 drawable with a grid of 2 points: the scale 3.3 gives a
    // pitch of 6.6, floored to 6, so the scale becomes 3 and the picture 300 x 150 at (15, 25).
    if (gridPoints > 0) {
        // A hair of slack, so that a drawable made for a whole pitch is not
        // one pixel short of it through rounding.
        int pitch = static_cast<int>(std::floor(scale * gridPoints * (1 + 1e-5f)));
        if (pitch >= 1) {
            scale = pitch / gridPoints;
            box.gridPixels = pitch;
        }
    }
    // Rounding and the slack may overshoot slightly, so the size is held within the drawable.
    box.width = std::clamp(static_cast<int>(std::lround(scene.width * scale)), 1, drawableWidth);
    box.height = std::clamp(static_cast<int>(std::lround(scene.height * scale)), 1, drawableHeight);
    box.x = (drawableWidth - box.width) / 2;
    box.y = (drawableHeight - box.height) / 2;
    box.pixelsPerPoint = scale;
    return box;
}

bool Letterbox::contains(float pixelX, float pixelY) const
{
    return !isEmpty() && pixelX >= x && pixelX < x + width && pixelY >= y && pixelY < y + height;
}

Vec2 Letterbox::scenePoint(float pixelX, float pixelY) const
{
    if (isEmpty())
        return {};
    return { (pixelX - x) / pixelsPerPoint, scene.height - (pixelY - y) / pixelsPerPoint };
}

} // namespace engine
