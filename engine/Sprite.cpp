/*
 * Gets textures from the director's cache and draws them tinted at the node's transformed place. A
 * failed load returns before anything is changed. Drawing dereferences the texture, so a sprite
 * needs a successful init or setTexture first.
 */
#include "engine/Sprite.h"

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

bool Sprite::init(std::string_view fileName)
{
    auto texture = Director::instance().textureCache().load(fileName);
    if (!texture)
        return false;
    setAnchorPoint({ 0.5f, 0.5f });
    setAnchorAffectsPosition(true);
    setTexture(texture);
    return true;
}

bool Sprite::setTexture(std::string_view fileName)
{
    auto texture = Director::instance().textureCache().load(fileName);
    if (!texture)
        return false;
    setTexture(texture);
    return true;
}

void Sprite::setTexture(const RefPtr<Texture>& texture)
{
    assert(texture);
    float factor = Director::instance().contentScaleFactor();
    // Set before the early return, so that a changed scale factor counts even for the same
    // texture: 100 pixels at factor 2 are 50 points.
    setContentSize({ texture->width() / factor, texture->height() / factor });
    if (texture_ == texture)
        return;
    texture_ = texture;
    markChanged();
}

void Sprite::setColor(Color3B color)
{
    if (color_ == color)
        return;
    color_ = color;
    markChanged();
}

void Sprite::draw(Renderer& renderer, const Transform& transform) const
{
    Size size = contentSize();
    Vec2 corner = transform.apply({ 0, 0 });
    renderer.drawTexture(
        *texture_, { corner, { size.width * transform.scale, size.height * transform.scale } }, color_);
}

} // namespace engine
