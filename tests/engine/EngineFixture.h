// A clean engine for each test: a new director state, a resource folder of
// its own with a few small images, and a temporary writable directory.
#pragma once

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Settings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class EngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path()
            / ("engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(root_ / "resources" / "images");
        std::filesystem::create_directories(root_ / "data");
        engine::Director::instance().reset();
        auto& files = engine::FileUtils::instance();
        files.reset();
        files.setResourceRoot((root_ / "resources").string());
        files.setWritablePath((root_ / "data").string());
        files.addSearchPath("images");
        engine::Settings::closeInstance();
    }

    void TearDown() override
    {
        engine::Director::instance().reset();
        engine::Settings::closeInstance();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Writes a solid image into the resources and answers its bare name.
    std::string makeImage(const std::string& name, int width, int height, engine::Color4B colour)
    {
        engine::Image image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            image.pixels[i] = colour.r;
            image.pixels[i + 1] = colour.g;
            image.pixels[i + 2] = colour.b;
            image.pixels[i + 3] = colour.a;
        }
        EXPECT_TRUE(engine::saveImageAsPng(image, (root_ / "resources" / "images" / name).string()).ok());
        return name;
    }

    // A running scene to put nodes in.
    engine::RefPtr<engine::Scene> runScene()
    {
        auto scene = engine::Scene::create();
        engine::Director::instance().runScene(scene);
        return scene;
    }

    void frames(int count, double seconds = 1.0 / 60)
    {
        for (int i = 0; i < count; ++i)
            engine::Director::instance().stepFrame(seconds);
    }

    std::filesystem::path root_;

private:
    static int& counter()
    {
        static int value = 0;
        return value;
    }
};
