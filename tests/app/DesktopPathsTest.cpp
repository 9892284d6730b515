/*
 * Checks how defaultDataDirectory picks the data folder from the two environment values it is
 * given: an absolute XDG_DATA_HOME first, then .local/share under the home folder, and an error
 * when neither can be used.
 */
#include "app/DesktopPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopPathsTest, DataDirectoryFollowsTheXdgRules)
{
    struct Case {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        { "XDG_DATA_HOME wins", "/data/me", "/home/me", "/data/me/snake-tavrin" },
        { "unset XDG_DATA_HOME", nullptr, "/home/me", "/home/me/.local/share/snake-tavrin" },
        { "empty XDG_DATA_HOME", "", "/home/me", "/home/me/.local/share/snake-tavrin" },
        { "relative XDG_DATA_HOME is ignored", "data", "/home/me", "/home/me/.local/share/snake-tavrin" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto directory = defaultDataDirectory(c.xdgDataHome, c.home);
        ASSERT_TRUE(directory.ok()) << directory.error();
        EXPECT_EQ(*directory, c.expected);
    }
}

TEST(DesktopPathsTest, NoHomeAndNoXdgIsAnError)
{
    auto directory = defaultDataDirectory(nullptr, "");
    ASSERT_FALSE(directory.ok());
    // The message has to name the option with which a folder can be given by hand.
    EXPECT_NE(directory.error().find("--data-dir"), std::string::npos);
    // The relative path is ignored and the home is null, so nothing is left to build on.
    EXPECT_FALSE(defaultDataDirectory("relative", nullptr).ok());
}

} // namespace
