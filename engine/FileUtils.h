// Where files are: the ordered resource search paths and the writable
// directory. A bare name is looked up along the search paths, first hit wins.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils& instance();

    // The directory that relative search paths are resolved against (the
    // game's resources folder); ends with '/'.
    void setResourceRoot(std::string directory);
    const std::string& resourceRoot() const { return resourceRoot_; }

    // The directory for settings and downloads; created when missing; ends with '/'.
    // The defaults of the search paths are {writable directory, resource root}.
    void setWritablePath(std::string directory);
    const std::string& writablePath() const { return writablePath_; }

    // Entries are absolute directories or paths relative to the resource root.
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path); // appended at the end

    // Full path of `name`: an absolute path that exists is answered as it is;
    // a bare or relative name is searched along the search paths. Empty when
    // the file is nowhere.
    std::string fullPathForFilename(std::string_view name) const;
    static bool isFileExist(const std::string& path);

    static Result<std::vector<std::uint8_t>> readFile(const std::string& path);
    // Durable replacement: a temporary file beside, flushed to disk, renamed over.
    static Result<void> writeFileAtomically(const std::string& path, std::string_view bytes);

    // Back to the state of a new process (tests).
    void reset();

private:
    std::string resolve(const std::string& entry) const;

    std::string resourceRoot_;
    std::string writablePath_;
    std::vector<std::string> searchPaths_;
    mutable std::unordered_map<std::string, std::string> lookupCache_;
};

} // namespace engine
