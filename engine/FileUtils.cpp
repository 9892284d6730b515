// Search paths, the writable directory, and whole-file reading and durable writing.
#include "engine/FileUtils.h"

#include "engine/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace engine {

namespace {

std::string withTrailingSlash(std::string directory)
{
    if (directory.empty())
        return "./";
    if (directory.back() != '/')
        directory.push_back('/');
    return directory;
}

std::string joinPath(const std::string& directory, std::string_view name)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::string directoryOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Error fileError(const char* action, const std::string& path, int errorNumber)
{
    return makeError(std::string("file: cannot ") + action + " " + path + ": " + std::strerror(errorNumber));
}

// Writes all of `bytes`, riding over short writes and interrupted calls.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is only durable once the directory entry itself is on disk.
bool syncDirectory(const std::string& directory)
{
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool synced = ::fsync(descriptor) == 0;
    int savedErrno = errno;
    ::close(descriptor);
    errno = savedErrno;
    return synced;
}

} // namespace

FileUtils& FileUtils::instance()
{
    static FileUtils fileUtils;
    return fileUtils;
}

void FileUtils::setResourceRoot(std::string directory)
{
    resourceRoot_ = withTrailingSlash(std::move(directory));
    if (!customSearchPaths_)
        useDefaultSearchPaths();
    lookupCache_.clear();
}

void FileUtils::setWritablePath(std::string directory)
{
    writablePath_ = withTrailingSlash(std::move(directory));
    std::error_code error;
    std::filesystem::create_directories(writablePath_, error);
    if (error)
        LOG_ERROR("file: cannot create the writable directory %s: %s", writablePath_.c_str(), error.message().c_str());
    if (!customSearchPaths_)
        useDefaultSearchPaths();
    lookupCache_.clear();
}

void FileUtils::setSearchPaths(std::vector<std::string> paths)
{
    searchPaths_ = std::move(paths);
    customSearchPaths_ = true;
    lookupCache_.clear();
}

void FileUtils::addSearchPath(std::string path)
{
    searchPaths_.push_back(std::move(path));
    customSearchPaths_ = true;
    lookupCache_.clear();
}

void FileUtils::useDefaultSearchPaths()
{
    searchPaths_ = { writablePath_ };
    if (resourceRoot_ != writablePath_)
        searchPaths_.push_back(resourceRoot_);
}

std::string FileUtils::resolve(const std::string& entry) const
{
    if (!entry.empty() && entry.front() == '/')
        return entry;
    return joinPath(resourceRoot_, entry);
}

std::string FileUtils::fullPathForFilename(std::string_view name) const
{
    if (name.empty())
        return {};
    std::string key(name);
    if (auto cached = lookupCache_.find(key); cached != lookupCache_.end())
        return cached->second;

    std::string found;
    if (name.front() == '/') {
        if (isFileExist(key))
            found = key;
    } else {
        for (const std::string& entry : searchPaths_) {
            std::string candidate = joinPath(resolve(entry), name);
            if (isFileExist(candidate)) {
                found = std::move(candidate);
                break;
            }
        }
    }
    if (!found.empty())
        lookupCache_.emplace(std::move(key), found);
    return found;
}

bool FileUtils::isFileExist(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<std::vector<std::uint8_t>> FileUtils::readFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return fileError("read", path, errno);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    while (true) {
        std::size_t count = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + count);
        if (count < sizeof chunk)
            break;
    }
    if (std::ferror(file)) {
        int savedErrno = errno;
        std::fclose(file);
        return fileError("read", path, savedErrno);
    }
    std::fclose(file);
    return bytes;
}

Result<void> FileUtils::writeFileAtomically(const std::string& path, std::string_view bytes)
{
    std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fileError("write", path, errno);

    bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    int savedErrno = errno;
    if (::close(descriptor) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fileError("write", path, savedErrno);
    }
    if (!syncDirectory(directoryOf(path)))
        return fileError("flush the directory of", path, errno);
    return {};
}

void FileUtils::reset()
{
    resourceRoot_ = "./";
    writablePath_ = "./";
    customSearchPaths_ = false;
    useDefaultSearchPaths();
    lookupCache_.clear();
}

Result<std::string> FileUtils::setAsideDamagedFile(const std::string& path)
{
    auto taken = [](const std::string& candidate) {
        struct stat status;
        return ::lstat(candidate.c_str(), &status) == 0;
    };
    std::string candidate = path + ".damaged";
    for (int number = 2; taken(candidate); ++number)
        candidate = path + ".damaged-" + std::to_string(number);
    if (std::rename(path.c_str(), candidate.c_str()) != 0)
        return makeError("cannot set " + path + " aside as " + candidate + ": " + std::strerror(errno));
    return candidate;
}

} // namespace engine
