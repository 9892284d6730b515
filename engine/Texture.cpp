#include "engine/Texture.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

RefPtr<Texture> Texture::create(const Image& image, std::string path)
{
    // Clearing the cache does not reset the counter, so a file loaded again gets a new id.
    static std::uint64_t nextId = 1;
    RefPtr<Texture> texture = adopt(new Texture);
    texture->width_ = image.width;
    texture->height_ = image.height;
    texture->path_ = std::move(path);
    texture->id_ = nextId++;
    texture->pixels_.resize(static_cast<std::size_t>(image.width) * image.height);
    const std::uint8_t* source = image.pixels.data();
    for (auto& pixel : texture->pixels_) {
        std::uint32_t a = source[3];
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
        std::uint32_t r = (source[0] * a + 127) / 255;
        std::uint32_t g = (source[1] * a + 127) / 255;
        std::uint32_t b = (source[2] * a + 127) / 255;
        pixel = (a << 24) | (r << 16) | (g << 8) | b;
        source += 4;
    }
    return texture;
}

RefPtr<Texture> TextureCache::load(std::string_view fileName)
{
    if (lastTexture_ && fileName == lastName_)
        return lastTexture_;
    std::string name(fileName);
    if (auto found = byName_.find(name); found != byName_.end()) {
        lastName_ = name;
        lastTexture_ = found->second;
        return found->second;
    }
    if (auto hosted = loadFromHost(name))
        return hosted;
    std::string path = FileUtils::instance().fullPathForFilename(name);
    if (path.empty()) {
        LOG_WARNING("texture: image \"%s\" is not on the search paths", name.c_str());
        return nullptr;
    }
    if (auto found = byPath_.find(path); found != byPath_.end()) {
        byName_[name] = found->second;
        return found->second;
    }
    auto image = loadImageFile(path);
    if (!image) {
        LOG_WARNING("texture: cannot load \"%s\": %s", name.c_str(), image.error().c_str());
        return nullptr;
    }
    return keep(name, path, *image);
}

// A bare name the host's resource reader has; null when there is no reader,
// or it has no such resource, or it cannot be read or decoded (each but the
// missing one a warning).
RefPtr<Texture> TextureCache::loadFromHost(const std::string& name)
{
    const auto& reader = FileUtils::instance().resourceReader();
    if (!reader || name.empty() || name.front() == '/')
        return nullptr;
    FileUtils::ReadProblem problem = FileUtils::ReadProblem::None;
    auto bytes = reader(name, problem);
    if (!bytes) {
        if (problem != FileUtils::ReadProblem::Missing)
            LOG_WARNING("texture: the host cannot read \"%s\": %s", name.c_str(), bytes.error().c_str());
        return nullptr;
    }
    auto image = decodeImage(*bytes);
    if (!image) {
        LOG_WARNING("texture: cannot load \"%s\" from the host: %s", name.c_str(), image.error().c_str());
        return nullptr;
    }
    // The host's resources are told from files by a path no file has.
    std::string path = "host:" + name;
    return keep(name, path, *image);
}

// A texture made from a decoded image, kept under its name and its path.
RefPtr<Texture> TextureCache::keep(const std::string& name, const std::string& path, const Image& image)
{
    auto texture = Texture::create(image, path);
    byName_[name] = texture;
    byPath_[path] = texture;
    lastName_ = name;
    lastTexture_ = texture;
    return texture;
}

void TextureCache::clear()
{
    lastName_.clear();
    lastTexture_ = nullptr;
    byName_.clear();
    byPath_.clear();
}

} // namespace engine
