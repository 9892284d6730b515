// Test entry point: the engine's log is kept quiet unless a test listens to it.
#include "engine/Log.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    engine::setMinimumLogLevel(engine::LogLevel::Error);
    return RUN_ALL_TESTS();
}
