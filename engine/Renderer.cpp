#include "engine/Renderer.h"

#include "engine/Node.h"
#include "engine/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Sub-pixel positions are kept to a quarter of a pixel, so that rows of
// small dots placed at fractional pitches look evenly spaced.
constexpr int phaseSteps = 4;
// Only small images get their own copy per sub-pixel phase; a large picture
// is placed on the nearest pixel.
constexpr int phasedTextureMaxPixels = 64 * 64;

inline std::uint32_t divideBy255(std::uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

inline std::uint32_t blend(std::uint32_t source, std::uint32_t destination)
{
    std::uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    std::uint32_t inverse = 255 - alpha;
    std::uint32_t r = ((source >> 16) & 0xFF) + divideBy255(((destination >> 16) & 0xFF) * inverse);
    std::uint32_t g = ((source >> 8) & 0xFF) + divideBy255(((destination >> 8) & 0xFF) * inverse);
    std::uint32_t b = (source & 0xFF) + divideBy255((destination & 0xFF) * inverse);
    return 0xFF000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

inline std::uint32_t tinted(std::uint32_t pixel, Color3B tint)
{
    std::uint32_t r = divideBy255(((pixel >> 16) & 0xFF) * tint.r);
    std::uint32_t g = divideBy255(((pixel >> 8) & 0xFF) * tint.g);
    std::uint32_t b = divideBy255((pixel & 0xFF) * tint.b);
    return (pixel & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Weights of the source pixels that one output pixel covers, for a box
// filter: output pixel o spans source [(o - phase) / scale, (o + 1 - phase) / scale).
struct Coverage {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Coverage> coverages(int outputLength, int sourceLength, float scale, float phase)
{
    std::vector<Coverage> result(outputLength);
    for (int o = 0; o < outputLength; ++o) {
        double begin = (o - phase) / scale;
        double end = (o + 1 - phase) / scale;
        int first = std::max(0, static_cast<int>(std::floor(begin)));
        int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(end)) - 1);
        result[o].first = first;
        for (int s = first; s <= last; ++s) {
            double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            result[o].weights.push_back(static_cast<float>(std::max(0.0, overlap) * scale));
        }
    }
    return result;
}

} // namespace

void Canvas::resize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
}

Image Canvas::toImage() const
{
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(pixels.size() * 4);
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t pixel : pixels) {
        out[0] = (pixel >> 16) & 0xFF;
        out[1] = (pixel >> 8) & 0xFF;
        out[2] = pixel & 0xFF;
        out[3] = 255;
        out += 4;
    }
    return image;
}

struct Renderer::ScaledTexture {
    float scaleX = 0;
    float scaleY = 0;
    std::array<std::unique_ptr<ScaledImage>, phaseSteps * phaseSteps> phases;
};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::clearCaches()
{
    scaled_.clear();
    lastTextureId_ = 0;
    lastScaled_ = nullptr;
}

void Renderer::render(const Node& root, Canvas& canvas, float pixelsPerPoint)
{
    canvas_ = &canvas;
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0xFF000000u);
    visit(root, Transform { pixelsPerPoint, { 0, 0 } });
    canvas_ = nullptr;
}

void Renderer::visit(const Node& node, const Transform& parentTransform)
{
    if (!node.isVisible())
        return;
    Transform transform = parentTransform.after(node.localTransform());
    const auto& children = node.children();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->zOrder() < 0; ++i)
        visit(*children[i], transform);
    node.draw(*this, transform);
    for (; i < children.size(); ++i)
        visit(*children[i], transform);
}

const Renderer::ScaledImage& Renderer::scaledImage(
    const Texture& texture, float scaleX, float scaleY, int phaseX, int phaseY)
{
    ScaledTexture* entry;
    if (lastTextureId_ == texture.id() && lastScaled_) {
        entry = lastScaled_;
    } else {
        auto& slot = scaled_[texture.id()];
        if (!slot)
            slot = std::make_unique<ScaledTexture>();
        entry = slot.get();
        lastTextureId_ = texture.id();
        lastScaled_ = entry;
    }
    if (entry->scaleX != scaleX || entry->scaleY != scaleY) {
        for (auto& phase : entry->phases)
            phase.reset();
        entry->scaleX = scaleX;
        entry->scaleY = scaleY;
    }
    auto& image = entry->phases[phaseY * phaseSteps + phaseX];
    if (image)
        return *image;

    image = std::make_unique<ScaledImage>();
    if (scaleX == 1 && scaleY == 1 && phaseX == 0 && phaseY == 0) {
        // Drawn at its own size on whole pixels: the image as it is.
        image->width = texture.width();
        image->height = texture.height();
        image->pixels = texture.pixels();
        return *image;
    }
    float offsetX = static_cast<float>(phaseX) / phaseSteps;
    float offsetY = static_cast<float>(phaseY) / phaseSteps;
    image->width = static_cast<int>(std::ceil(offsetX + texture.width() * scaleX - 1e-4f));
    image->height = static_cast<int>(std::ceil(offsetY + texture.height() * scaleY - 1e-4f));
    auto columns = coverages(image->width, texture.width(), scaleX, offsetX);
    auto rows = coverages(image->height, texture.height(), scaleY, offsetY);

    // Separable box filter over premultiplied channels: columns first, then rows.
    const auto& source = texture.pixels();
    std::vector<std::array<float, 4>> horizontal(static_cast<std::size_t>(image->width) * texture.height());
    for (int y = 0; y < texture.height(); ++y) {
        for (int x = 0; x < image->width; ++x) {
            std::array<float, 4> sum {};
            const Coverage& c = columns[x];
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                std::uint32_t p = source[static_cast<std::size_t>(y) * texture.width() + c.first + k];
                float w = c.weights[k];
                sum[0] += w * (p >> 24);
                sum[1] += w * ((p >> 16) & 0xFF);
                sum[2] += w * ((p >> 8) & 0xFF);
                sum[3] += w * (p & 0xFF);
            }
            horizontal[static_cast<std::size_t>(y) * image->width + x] = sum;
        }
    }
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y) {
        const Coverage& c = rows[y];
        for (int x = 0; x < image->width; ++x) {
            std::array<float, 4> sum {};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const auto& h = horizontal[(c.first + k) * image->width + x];
                for (int channel = 0; channel < 4; ++channel)
                    sum[channel] += c.weights[k] * h[channel];
            }
            auto channel = [&](int i) { return static_cast<std::uint32_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f)); };
            std::uint32_t a = channel(0);
            std::uint32_t r = std::min(channel(1), a);
            std::uint32_t g = std::min(channel(2), a);
            std::uint32_t b = std::min(channel(3), a);
            image->pixels[static_cast<std::size_t>(y) * image->width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return *image;
}

void Renderer::blit(const ScaledImage& image, int left, int top, Color3B tint)
{
    Canvas& canvas = *canvas_;
    int x0 = std::max(0, left);
    int y0 = std::max(0, top);
    int x1 = std::min(canvas.width, left + image.width);
    int y1 = std::min(canvas.height, top + image.height);
    bool plain = tint == White;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* source
            = image.pixels.data() + static_cast<std::size_t>(y - top) * image.width + (x0 - left);
        std::uint32_t* destination = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width + x0;
        for (int x = x0; x < x1; ++x, ++source, ++destination) {
            std::uint32_t pixel = *source;
            if ((pixel >> 24) == 0)
                continue;
            if (!plain)
                pixel = tinted(pixel, tint);
            *destination = blend(pixel, *destination);
        }
    }
}

void Renderer::drawTexture(const Texture& texture, Rect destination, Color3B tint)
{
    if (!canvas_ || destination.size.width <= 0 || destination.size.height <= 0 || texture.width() == 0)
        return;
    float left = destination.minX();
    float top = canvas_->height - destination.maxY();
    if (left >= canvas_->width || top >= canvas_->height || destination.maxX() <= 0 || destination.maxY() <= 0)
        return;
    float scaleX = destination.size.width / texture.width();
    float scaleY = destination.size.height / texture.height();
    bool phased = texture.width() * texture.height() <= phasedTextureMaxPixels;

    auto place = [&](float coordinate, int& whole, int& phase) {
        if (phased) {
            float floor = std::floor(coordinate);
            whole = static_cast<int>(floor);
            phase = static_cast<int>(std::lround((coordinate - floor) * phaseSteps));
            if (phase == phaseSteps) {
                ++whole;
                phase = 0;
            }
        } else {
            whole = static_cast<int>(std::lround(coordinate));
            phase = 0;
        }
    };
    int x, y, phaseX, phaseY;
    place(left, x, phaseX);
    place(top, y, phaseY);
    blit(scaledImage(texture, scaleX, scaleY, phaseX, phaseY), x, y, tint);
}

void Renderer::fillRect(Rect destination, Color4B color)
{
    if (!canvas_ || color.a == 0)
        return;
    Canvas& canvas = *canvas_;
    int x0 = std::max(0, static_cast<int>(std::lround(destination.minX())));
    int x1 = std::min(canvas.width, static_cast<int>(std::lround(destination.maxX())));
    int y0 = std::max(0, static_cast<int>(std::lround(canvas.height - destination.maxY())));
    int y1 = std::min(canvas.height, static_cast<int>(std::lround(canvas.height - destination.minY())));
    std::uint32_t a = color.a;
    std::uint32_t source
        = (a << 24) | (divideBy255(color.r * a) << 16) | (divideBy255(color.g * a) << 8) | divideBy255(color.b * a);
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
        for (int x = x0; x < x1; ++x)
            row[x] = blend(source, row[x]);
    }
}

} // namespace engine
