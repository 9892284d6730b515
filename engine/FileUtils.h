// Where files are: the ordered resource search paths and the writable
// directory. A bare name is looked up along the search paths, first hit wins.
// Main thread only: the lookup cache is not locked.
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
    // game's resources folder); ends with '/'. A new process starts with "./"
    // for both directories.
    void setResourceRoot(std::string directory);
    const std::string& resourceRoot() const { return resourceRoot_; }

    // The directory for settings and downloads; created when missing; ends with '/'.
    // The defaults of the search paths are {writable directory, resource root}
    // (one entry when both are the same): the writable directory comes first,
    // so that a downloaded file is found by its bare name.
    void setWritablePath(std::string directory);
    const std::string& writablePath() const { return writablePath_; }

    // Entries are absolute directories or paths relative to the resource root.
    // While the list is the default one, the two directory setters rebuild it;
    // once setSearchPaths or addSearchPath has installed a list, it stays as
    // installed until the next of these calls or reset(). Every change of the
    // list forgets the remembered lookups.
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path); // appended at the end

    // Full path of `name`: an absolute path that exists is answered as it is;
    // a bare or relative name is searched along the search paths. Empty when
    // the file is nowhere. A hit is remembered until the paths change, so a
    // file that appears later in an earlier directory is not seen until then;
    // a miss is not remembered.
    std::string fullPathForFilename(std::string_view name) const;
    static bool isFileExist(const std::string& path); // a regular file

    static Result<std::vector<std::uint8_t>> readFile(const std::string& path);
    // Durable replacement: a temporary file beside ("<path>.tmp-<pid>"), flushed
    // to disk, renamed over, and the directory flushed. On failure the old file
    // is untouched and the temporary is gone.
    static Result<void> writeFileAtomically(const std::string& path, std::string_view bytes);

    // Moves a damaged file out of the way to the first free name of
    // "<path>.damaged", "<path>.damaged-2", ..., so that a file damaged
    // earlier is never overwritten; answers the name it is kept under.
    static Result<std::string> setAsideDamagedFile(const std::string& path);

    // Back to the state of a new process (tests).
    void reset();

private:
    std::string resolve(const std::string& entry) const;
    void useDefaultSearchPaths();

    std::string resourceRoot_ = "./";
    std::string writablePath_ = "./";
    std::vector<std::string> searchPaths_ { "./" };
    bool customSearchPaths_ = false;
    mutable std::unordered_map<std::string, std::string> lookupCache_;
};

} // namespace engine
