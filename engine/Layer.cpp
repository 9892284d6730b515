/*
 * Sizes scenes and layers to the visible area on init, and draws a colour layer as one filled
 * rectangle. Setting the colour or opacity it already has marks nothing as changed.
 */
#include "engine/Layer.h"

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

namespace engine {

bool Scene::init()
{
    setContentSize(Director::instance().visibleSize());
    setAnchorPoint({ 0.5f, 0.5f });
    return true;
}

bool Layer::init()
{
    setContentSize(Director::instance().visibleSize());
    setAnchorPoint({ 0.5f, 0.5f });
    return true;
}

bool ColorLayer::init(Color4B color, float width, float height)
{
    if (!Layer::init())
        return false;
    color_ = color;
    // Replaces the visible-area size set by Layer::init, so it must follow that call.
    setContentSize({ width, height });
    return true;
}

void ColorLayer::setColor(Color3B color)
{
    if (this->color() == color)
        return;
    color_.r = color.r;
    color_.g = color.g;
    color_.b = color.b;
    markChanged();
}

void ColorLayer::setOpacity(std::uint8_t opacity)
{
    if (color_.a == opacity)
        return;
    color_.a = opacity;
    markChanged();
}

void ColorLayer::draw(Renderer& renderer, const Transform& transform) const
{
    if (color_.a == 0)
        return;
    Size size = contentSize();
    // At scale 2 and offset (10, 5), a 30 x 20 layer fills 60 x 40 from (10, 5).
    Vec2 corner = transform.apply({ 0, 0 });
    renderer.fillRect({ corner, { size.width * transform.scale, size.height * transform.scale } }, color_);
}

} // namespace engine
