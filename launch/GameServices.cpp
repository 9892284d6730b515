/*
 * Gives the curl client a hook that posts each task to the director, which is looked up anew every
 * time.
 */
#include "launch/GameServices.h"

#include "engine/Director.h"
#include "engine/net/CurlHttpClient.h"

std::unique_ptr<engine::HttpClient> createGameHttpClient()
{
    return std::make_unique<engine::CurlHttpClient>(
        [](std::function<void()> task) { engine::Director::instance().runOnMainThread(std::move(task)); });
}
