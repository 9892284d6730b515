// Where files are: the ordered resource search paths and the writable
// directory. A bare name is looked up along the search paths, first hit wins.
// Main thread only: the lookup cache is not locked.
#pragma once

#include "engine/Result.h"

#include <cstdint>
#include <functional>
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
    // It is not on the search paths: a bare name is looked for there after
    // every search path, so that a download is found by its bare name and a
    // file in it never stands in for a resource of the same name.
    void setWritablePath(std::string directory);
    const std::string& writablePath() const { return writablePath_; }

    // Entries are absolute directories or paths relative to the resource root.
    // The default list is {resource root}. While the list is the default one,
    // the resource root's setter rebuilds it;
    // once setSearchPaths or addSearchPath has installed a list, it stays as
    // installed until the next of these calls or reset(). Every change of the
    // list forgets the remembered lookups.
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path); // appended at the end

    // Full path of `name`: an absolute path that exists is answered as it is;
    // a bare or relative name is searched along the search paths, then in the
    // writable directory. Empty when
    // the file is nowhere. A hit is remembered until the paths change, so a
    // file that appears later in an earlier directory is not seen until then;
    // a miss is not remembered.
    std::string fullPathForFilename(std::string_view name) const;
    static bool isFileExist(const std::string& path); // a regular file

    // Why a read failed: the file is not there, cannot be read (permissions,
    // a disk error: it may be fine for someone else), or is no file of ours
    // (not a regular file, or larger than the limit).
    enum class ReadProblem { None, Missing, Unreadable, NotAFile };
    // The largest file readFile takes unless told otherwise: far above any
    // picture of the game.
    static constexpr std::size_t defaultReadLimit = std::size_t(64) << 20;

    // A regular file only, of at most `limit` bytes: a FIFO, a device or a
    // directory is refused at once, never read. `problem`, when given, says
    // what kind of failure it was.
    static Result<std::vector<std::uint8_t>> readFile(
        const std::string& path, std::size_t limit = defaultReadLimit, ReadProblem* problem = nullptr);
    // Durable replacement: a temporary file beside ("<path>.tmp-<pid>-<n>"),
    // created exclusively (a file or link already there is never followed),
    // flushed to disk, renamed over, and the directory flushed. On failure the
    // old file is untouched and the temporary is gone. The crash tests can
    // stop the process inside it (SNAKE_STOP_WHILE_WRITING, in the .cpp).
    static Result<void> writeFileAtomically(const std::string& path, std::string_view bytes);
    // Removes the temporaries that writes of `path` left behind when their
    // process was killed; answers how many. Only safe while no other process
    // writes `path` (the data directory's lock says so).
    static int removeStaleTemporaries(const std::string& path);

    // Moves a damaged file out of the way to the first free name of
    // "<path>.damaged", "<path>.damaged-2", ..., so that a file damaged
    // earlier is never overwritten; answers the name it is kept under.
    static Result<std::string> setAsideDamagedFile(const std::string& path);

    // A host's own way to the game's resources (a phone's packaged assets):
    // it answers the bytes of a file of snake.bundle by its bare name
    // ("dot.png"), or an error with the problem set (Missing when there is
    // no such resource). Images are asked of it first and then looked for
    // along the search paths and in the writable directory as before, where
    // the downloads are. Empty: the search paths alone.
    using ResourceReader
        = std::function<Result<std::vector<std::uint8_t>>(const std::string& name, ReadProblem& problem)>;
    void setResourceReader(ResourceReader reader) { resourceReader_ = std::move(reader); }
    const ResourceReader& resourceReader() const { return resourceReader_; }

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
    ResourceReader resourceReader_;
};

} // namespace engine
