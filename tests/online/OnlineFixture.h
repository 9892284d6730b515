// A launched game whose HTTP replies the test writes.
#pragma once

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "online/CrossPromotion.h"
#include "support/GameFixture.h"
#include "support/ScriptedHttpClient.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

class OnlineFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        auto client = std::make_unique<ScriptedHttpClient>();
        // The raw pointer is taken before ownership moves to the Director, and is valid only as
        // long as the Director keeps this client.
        http_ = client.get();
        engine::Director::instance().setHttpClient(std::move(client));
    }

    // A new process on the same data directory, its replies written by the
    // test as before; not yet launched.
    void startNewProcess()
    {
        GameFixture::startNewProcess();
        auto client = std::make_unique<ScriptedHttpClient>();
        http_ = client.get();
        engine::Director::instance().setHttpClient(std::move(client));
    }

    ScriptedHttpClient& http() { return *http_; }
    // Addresses in the order sent; a position here is also the index that reply and fail take.
    std::vector<std::string> urls() const
    {
        std::vector<std::string> all;
        for (const auto& request : http_->requests)
            all.push_back(request.url);
        return all;
    }
    // The cast is unchecked and goes through the board, so call this only after launch.
    CrossPromotion& promotion() { return static_cast<CrossPromotion&>(*board()->promotion()); }

    // The bytes of a PNG of this size, as a server would send them.
    std::string pngBytes(int width, int height)
    {
        engine::Image image;
        image.width = width;
        image.height = height;
        // Widened before multiplying, so a large size does not overflow int.
        image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
        std::string path = (dataDirectory() / "made.png").string();
        EXPECT_TRUE(engine::saveImageAsPng(image, path));
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Leaves no extra file in the data directory for a test to trip over.
        std::filesystem::remove(path);
        return bytes;
    }

private:
    ScriptedHttpClient* http_ = nullptr;
};
