/*
 * Stores replays as numbered files in the writable directory and feeds them back one by one to the
 * send function given at construction. `keep` writes a file and `resume` looks for files left
 * behind; both end in `schedule`, whose delayed action runs `sendNext`, and the reply comes back
 * through `settle`, which deletes the file or leaves it and schedules again. `scheduled_` and
 * `sending_` hold this to a single chain, so each must be cleared before the next `schedule` call.
 * The directory is listed afresh at each step, so no list in memory can go stale.
 */
#include "online/ReplayResend.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "replay/Replay.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr const char* filePrefix = "resend-";
constexpr const char* fileSuffix = ".strq";
// The first line: the time, a space and the id; ids are short.
constexpr std::size_t longestFirstLine = 256;

// The number in "resend-N.strq", or -1 for any other name.
long long numberOf(const std::string& name)
{
    std::string prefix = filePrefix;
    std::string suffix = fileSuffix;
    // "resend-12.strq" leaves "12" between prefix and suffix; "resend-.strq" has just their 12
    // characters and is turned away here.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    long long number = -1;
    auto [end, failure] = std::from_chars(first, last, number);
    // The digits must fill the whole gap: "resend-12a.strq" stops at the "a" and gives -1, as does
    // a number too large for long long.
    return failure == std::errc() && end == last ? number : -1;
}

// The kept files by their number, oldest first.
std::vector<std::pair<long long, std::string>> listed()
{
    std::vector<std::pair<long long, std::string>> files;
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(engine::FileUtils::instance().writablePath(), error)) {
        long long number = numberOf(entry.path().filename().string());
        if (number >= 0)
            files.emplace_back(number, entry.path().string());
    }
    // Sorted by number, not by name: 9 comes before 10, where text order would put "resend-10"
    // first.
    std::sort(files.begin(), files.end());
    return files;
}

void removeFile(const std::string& path)
{
    std::error_code error;
    // A file that is already gone counts as no error, so removing the same path twice logs
    // nothing.
    std::filesystem::remove(path, error);
    if (error)
        LOG_WARNING("replay: %s cannot be removed: %s", path.c_str(), error.message().c_str());
}

// An id goes into a query and a line of its own: printable, no space.
bool isStorableId(const std::string& uid)
{
    // The 32 bytes left over hold the time and the space: an id of at most 223 bytes, a time of up
    // to 20 characters and the space put the newline at 244 or earlier, within what `read`
    // accepts.
    return !uid.empty() && uid.size() < longestFirstLine - 32
        && std::all_of(uid.begin(), uid.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

} // namespace

ReplayResend::ReplayResend(Send send, Now now)
    : send_(std::move(send))
    , now_(std::move(now))
{
}

engine::Result<ReplayResend::Kept> ReplayResend::read(const std::string& path)
{
    auto bytes = engine::FileUtils::readFile(path, replay::largestEncoding + longestFirstLine);
    if (!bytes)
        return engine::makeError(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    std::size_t lineEnd = text.find('\n');
    std::size_t space = text.find(' ');
    // The replay is binary and may hold spaces and newlines itself, so the first space must come
    // before the first newline; otherwise the id's length below would wrap round.
    if (lineEnd == std::string::npos || lineEnd > longestFirstLine || space == std::string::npos || space > lineEnd)
        return engine::makeError(path + ": no line of time and id");
    Kept kept;
    long long time = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + space, time);
    if (failure != std::errc() || end != text.data() + space)
        return engine::makeError(path + ": no time of keeping");
    kept.time = static_cast<std::time_t>(time);
    kept.uid = text.substr(space + 1, lineEnd - space - 1);
    if (!isStorableId(kept.uid))
        return engine::makeError(path + ": no player id");
    kept.replay = text.substr(lineEnd + 1);
    // Decoded only as a check for damage; what is sent is the stored bytes, unchanged.
    auto game = replay::decode(kept.replay);
    if (!game)
        return engine::makeError(path + ": " + game.error());
    return kept;
}

std::vector<std::string> ReplayResend::keptFiles()
{
    std::vector<std::string> kept;
    std::time_t now = now_();
    for (const auto& [number, path] : listed()) {
        auto file = read(path);
        if (!file) {
            LOG_WARNING("replay: %s; it is not sent again", file.error().c_str());
            removeFile(path);
            continue;
        }
        if (now - file->time > longestKept) {
            LOG_INFO("replay: %s was kept over a week; it is not sent again", path.c_str());
            removeFile(path);
            continue;
        }
        kept.push_back(path);
    }
    // The newest are the ones kept beyond the bound, but an old one that
    // waited long enough makes room first.
    while (kept.size() > mostKept) {
        LOG_INFO("replay: %s makes room for a newer one; it is not sent again", kept.front().c_str());
        removeFile(kept.front());
        kept.erase(kept.begin());
    }
    return kept;
}

void ReplayResend::resume()
{
    if (!keptFiles().empty())
        schedule(wait_);
}

void ReplayResend::keep(const std::string& uid, const std::string& replay, int retryAfter)
{
    if (!isStorableId(uid))
        return;
    std::vector<std::pair<long long, std::string>> files = listed();
    // One past the highest number, not the first gap, keeps number order equal to age: with 3 and
    // 5 present the next is 6.
    long long number = files.empty() ? 1 : files.back().first + 1;
    std::string path = engine::FileUtils::instance().writablePath() + filePrefix + std::to_string(number) + fileSuffix;
    std::string bytes = std::to_string(static_cast<long long>(now_())) + " " + uid + "\n" + replay;
    auto written = engine::FileUtils::writeFileAtomically(path, bytes);
    if (!written) {
        LOG_WARNING("replay: %s; the game is not sent again", written.error().c_str());
        return;
    }
    // Called for its clean-up, which brings the files back within the age and count bounds; the
    // list itself is not needed.
    keptFiles();
    // The longer of the two waits counts: with `wait_` at 30, a `retryAfter` of 10 gives 30 and
    // one of 120 gives 120.
    schedule(std::max(static_cast<double>(retryAfter), wait_));
}

void ReplayResend::schedule(double seconds)
{
    // One at a time: what is sent or waits to be sends the next after it.
    if (scheduled_ || sending_)
        return;
    // Set before the start, which may be put off to a later frame, so that a second call in
    // between is turned away.
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto start = [this, alive, seconds] {
        engine::Scene* scene = engine::Director::instance().runningScene();
        if (alive.expired())
            return;
        if (!scene) {
            // No action was queued, so the flag is taken back; left set, it would block every
            // later `schedule`.
            scheduled_ = false;
            return;
        }
        scene->runAction(
            engine::Sequence::create(engine::Delay::create(seconds), engine::CallBack::create([this, alive] {
                if (alive.expired())
                    return;
                // Cleared first, because `sendNext` may call `schedule` itself, which returns at
                // once while this is set.
                scheduled_ = false;
                sendNext();
            })));
    };
    // At launch the scene is not running yet: the next frame it is.
    if (engine::Director::instance().runningScene())
        start();
    else
        engine::Director::instance().runOnMainThread(start);
}

void ReplayResend::sendNext()
{
    std::vector<std::string> files = keptFiles();
    if (files.empty()) {
        wait_ = firstWait;
        return;
    }
    auto kept = read(files.front());
    if (!kept)
        return schedule(nextGap);
    // Set before the call, so that a `done` called from within `send_` finds it set and `settle`
    // has the last word.
    sending_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::string path = files.front();
    send_(kept->uid, kept->replay, [this, alive, path](const engine::Result<ReplayVerdict>& verdict) {
        if (!alive.expired())
            settle(path, verdict);
    });
}

void ReplayResend::settle(const std::string& path, const engine::Result<ReplayVerdict>& verdict)
{
    sending_ = false;
    // No reply, or one that says nothing, is no verdict: the game waits.
    if (!verdict || verdict->kind == ReplayVerdict::Kind::TryLater) {
        // Doubled before it is used: after the first 30 seconds come 60, 120 and so on to 1920,
        // then 3600, where the cap cuts off 3840.
        wait_ = std::min(longestWait, wait_ * 2);
        int retryAfter = verdict ? verdict->retryAfter : 0;
        return schedule(std::max(static_cast<double>(retryAfter), wait_));
    }
    removeFile(path);
    // A verdict shows the server is answering, so a later "try later" starts from the short wait
    // again.
    wait_ = firstWait;
    if (!keptFiles().empty())
        schedule(nextGap);
}
