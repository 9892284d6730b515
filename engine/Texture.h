// A decoded image ready to draw, shared by every sprite that shows it, and the
// cache that loads each file once.
#pragma once

#include "engine/Image.h"
#include "engine/Ref.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Texture final : public Ref {
public:
    static RefPtr<Texture> create(const Image& image, std::string path);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& path() const { return path_; }
    // Premultiplied pixels, 0xAARRGGBB, rows top to bottom.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    // Unique for the life of the process: renderer caches key on it.
    std::uint64_t id() const { return id_; }

private:
    Texture() = default;
    int width_ = 0;
    int height_ = 0;
    std::string path_;
    std::vector<std::uint32_t> pixels_;
    std::uint64_t id_ = 0;
};

class TextureCache {
public:
    // The texture of an image file found along the search paths, loaded on
    // first use. Null, with a warning naming the file, when it cannot be read.
    // A bare name is asked of the host's resource reader first, where there
    // is one (FileUtils::setResourceReader).
    RefPtr<Texture> load(std::string_view fileName);
    void clear();

private:
    RefPtr<Texture> loadFromHost(const std::string& name);
    RefPtr<Texture> keep(const std::string& name, const std::string& path, const Image& image);

    std::unordered_map<std::string, RefPtr<Texture>> byName_;
    // Screens make thousands of sprites of one dot image in a row.
    std::string lastName_;
    RefPtr<Texture> lastTexture_;
    std::unordered_map<std::string, RefPtr<Texture>> byPath_;
};

} // namespace engine
