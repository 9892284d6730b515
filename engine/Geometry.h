// Points, sizes, rectangles, colours and the scale-and-translate transform of
// the scene graph. The engine has no rotation, so a transform is three floats.
#pragma once

#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0;
    float y = 0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
    friend Vec2 operator*(Vec2 a, float s) { return { a.x * s, a.y * s }; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(Size, Size) = default;
};

struct Rect {
    Vec2 origin;
    Size size;

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    // Edges belong to the rectangle.
    bool containsPoint(Vec2 p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
    friend bool operator==(Rect, Rect) = default;
};

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    friend bool operator==(Color3B, Color3B) = default;
};

struct Color4B {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(Color4B, Color4B) = default;
};

inline constexpr Color3B White { 255, 255, 255 };

// p' = p * scale + offset.
struct Transform {
    float scale = 1;
    Vec2 offset;

    Vec2 apply(Vec2 p) const { return { p.x * scale + offset.x, p.y * scale + offset.y }; }
    Vec2 applyInverse(Vec2 p) const { return { (p.x - offset.x) / scale, (p.y - offset.y) / scale }; }
    // The transform that applies `inner` first, then this one.
    Transform after(const Transform& inner) const { return { scale * inner.scale, apply(inner.offset) }; }
    bool operator==(const Transform&) const = default;
};

} // namespace engine
