// The headless driver's script: any text. Lines that only take long (many
// frames, waiting for the network) or write files elsewhere are left out, so
// that every input runs in a moment.
#include "app/HeadlessDriver.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/Loopback.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace {

bool quick(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    std::string argument;
    words >> command >> argument;
    if (command == "screenshot" || command == "wait-http")
        return false;
    if (command == "frames" || command == "advance")
        return std::atof(argument.c_str()) <= 5;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::quietLog();
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::string script;
    for (std::string line; std::getline(input, line);)
        script += quick(line) ? line + "\n" : "\n";
    AppOptions options;
    options.headless = true;
    options.dataDirectory = fuzzing::scratchFolder() + "driver";
    // What a script's game sends goes to an address of this process's own,
    // where nothing listens, never to the build's server.
    static const std::string nowhere = uniqueLoopbackAddress();
    options.serverHost = nowhere;
    std::istringstream in(script);
    std::ostringstream out;
    std::ostringstream errors;
    int status = runHeadlessScript(options, SNAKE_FUZZ_RESOURCES "/", in, out, errors);
    if (status != 0 && status != 2)
        std::abort();
    return 0;
}
