// The settings store on disk: read whole at open, written whole at every set.
#include "engine/Settings.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>

namespace engine {

namespace {

// Returns the owning pointer by reference, so that instance() can fill and closeInstance() can
// empty the same one.
std::unique_ptr<Settings>& openStore()
{
    static std::unique_ptr<Settings> store;
    return store;
}

// lstat does not follow links, so a link to nowhere counts as existing. On failure errno is left
// for load() to read.
bool pathExists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

const char* jsonTypeName(const rapidjson::Value& value)
{
    switch (value.GetType()) {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a bool";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    // load() takes members that fit an int before asking for a type name, so 3000000000 is
    // reported as out of range and 1.5 as no integer.
    case rapidjson::kNumberType:
        return value.IsInt64() || value.IsUint64() ? "an integer outside the int range"
                                                   : "a number that is not an integer";
    }
    return "an unknown value";
}

// The map is sorted by key, so equal contents give equal bytes whatever the order of the sets.
// Keys and strings are passed with their lengths, which keeps embedded zero bytes.
std::string encode(const std::map<std::string, SettingValue, std::less<>>& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    for (const auto& [key, value] : values) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (const bool* flag = std::get_if<bool>(&value))
            writer.Bool(*flag);
        else if (const int* number = std::get_if<int>(&value))
            writer.Int(*number);
        else {
            const std::string& text = std::get<std::string>(value);
            writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        }
    }
    writer.EndObject();
    std::string bytes(buffer.GetString(), buffer.GetSize());
    bytes.push_back('\n');
    return bytes;
}

} // namespace

// The path is worked out only when the store is created; another writable directory takes effect
// after closeInstance().
Settings& Settings::instance()
{
    auto& store = openStore();
    if (!store)
        store = std::make_unique<Settings>(FileUtils::instance().writablePath() + "settings.json");
    return *store;
}

void Settings::closeInstance()
{
    openStore().reset();
}

// Ends with a usable store whatever the file holds. Leftover temporaries go first, then the file
// is read; only an error from load() leads to moving the file aside, after which the next set
// creates a new one under the old name.
Settings::Settings(std::string filePath)
    : filePath_(std::move(filePath))
{
    if (int removed = FileUtils::removeStaleTemporaries(filePath_))
        LOG_INFO("settings: removed %d temporary file(s) of writes that did not finish", removed);
    auto loaded = load();
    if (loaded)
        return;
    values_.clear();
    auto keptAs = FileUtils::setAsideDamagedFile(filePath_);
    if (!keptAs) {
        LOG_ERROR("%s; every setting reads its default, and %s", loaded.error().c_str(), keptAs.error().c_str());
        return;
    }
    LOG_WARNING("%s; every setting reads its default, the file is kept as %s", loaded.error().c_str(), keptAs->c_str());
}

// An error means the file should be set aside. A missing file and an unreadable one both return
// success with no values, the latter with readOnly_ set.
Result<void> Settings::load()
{
    // errno means something only after lstat has failed, so the order of the two tests matters.
    // Other failures, such as a denied directory, go on to readFile, which reports them.
    if (!pathExists(filePath_) && errno == ENOENT)
        return {};
    FileUtils::ReadProblem problem = FileUtils::ReadProblem::None;
    auto bytes = FileUtils::readFile(filePath_, maximumFileSize, &problem);
    // The file can vanish between the check above and this read; that too is an empty store.
    if (!bytes && problem == FileUtils::ReadProblem::Missing)
        return {};
    if (!bytes && problem == FileUtils::ReadProblem::NotAFile)
        return makeError("settings: " + bytes.error());
    if (!bytes) {
        // Unreadable is not damaged: the file stays where it is for whoever
        // can read it, and nothing is written over it.
        readOnly_ = true;
        LOG_ERROR(
            "settings: %s; every setting reads its default and nothing is kept after this run", bytes.error().c_str());
        // Success on purpose: an error here would make the constructor move the unreadable file
        // aside.
        return {};
    }

    rapidjson::Document document;
    // An empty vector may have no storage; the parser wants a real pointer.
    // The iterative parser keeps its nesting on the heap: no depth can
    // overflow the stack.
    const char* text = bytes->empty() ? "" : reinterpret_cast<const char*>(bytes->data());
    // The length is passed because the bytes read carry no terminating zero.
    document.Parse<rapidjson::kParseIterativeFlag>(text, bytes->size());
    if (document.HasParseError()) {
        std::string reason = rapidjson::GetParseError_En(document.GetParseError());
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        std::size_t offset = document.GetErrorOffset();
        // An error at or past the end means the input ran out: offset 10 in a 10-byte file is "cut
        // short", offset 4 is "damaged". An empty file has offset 0 and size 0, so it counts as
        // cut short.
        const char* damage = offset >= bytes->size() ? " is cut short (" : " is damaged (";
        return makeError("settings: " + filePath_ + damage + reason + " at byte " + std::to_string(offset) + ")");
    }
    if (!document.IsObject())
        return makeError("settings: " + filePath_ + " holds " + jsonTypeName(document) + ", not a JSON object");

    // When a key occurs twice, the last usable value wins, since each assignment replaces the one
    // before.
    for (const auto& member : document.GetObject()) {
        std::string key(member.name.GetString(), member.name.GetStringLength());
        if (!isValidUtf8(key)) {
            LOG_WARNING("settings: %s: a key that is not valid UTF-8 is left out", filePath_.c_str());
            continue;
        }
        const rapidjson::Value& value = member.value;
        if (value.IsBool())
            values_[key] = value.GetBool();
        else if (value.IsInt())
            values_[key] = value.GetInt();
        else if (value.IsString() && isValidUtf8({ value.GetString(), value.GetStringLength() }))
            values_[key] = std::string(value.GetString(), value.GetStringLength());
        else if (value.IsString())
            LOG_WARNING(
                "settings: %s: \"%s\" is not valid UTF-8, so it reads its default", filePath_.c_str(), key.c_str());
        else
            LOG_WARNING("settings: %s: \"%s\" holds %s, so it reads its default", filePath_.c_str(), key.c_str(),
                jsonTypeName(value));
    }
    return {};
}

// No conversion between types: a stored int 1 read here gives the default, not true. The int and
// string reads follow the same pattern.
bool Settings::getBool(std::string_view key, bool defaultValue) const
{
    const SettingValue* value = find(key);
    const bool* flag = value ? std::get_if<bool>(value) : nullptr;
    return flag ? *flag : defaultValue;
}

int Settings::getInt(std::string_view key, int defaultValue) const
{
    const SettingValue* value = find(key);
    const int* number = value ? std::get_if<int>(value) : nullptr;
    return number ? *number : defaultValue;
}

std::string Settings::getString(std::string_view key, std::string_view defaultValue) const
{
    const SettingValue* value = find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string(defaultValue);
}

// The single sets are batches of one, so the size limit, the rollback and the write live in
// setMany() alone.
void Settings::setBool(std::string_view key, bool value)
{
    setMany({ { key, value } });
}
void Settings::setInt(std::string_view key, int value)
{
    setMany({ { key, value } });
}
void Settings::setString(std::string_view key, std::string_view value)
{
    setMany({ { key, std::string(value) } });
}

// Changes the map first, then encodes the whole of it, because the size of the file is known only
// from the finished bytes. Past the limit the map is rolled back; otherwise the bytes are written
// once for all keys.
void Settings::setMany(const std::vector<std::pair<std::string_view, SettingValue>>& values)
{
    // What the keys held before, so that a refused write leaves the store as it was.
    std::vector<std::pair<std::string, std::optional<SettingValue>>> before;
    for (const auto& [key, value] : values) {
        // The same repair put() makes, so the rollback finds the key under the name it is stored
        // by.
        std::string validKey = withValidUtf8(key);
        const SettingValue* old = find(validKey);
        // Copied before put() overwrites the value in place; nullopt records that the key was
        // absent and must be erased again.
        before.emplace_back(validKey, old ? std::optional<SettingValue>(*old) : std::nullopt);
        put(key, value);
    }
    std::string bytes = encode(values_);
    // A file over the reading limit would be set aside at the next start,
    // and the saved game in it lost with it: such a write is refused whole.
    if (bytes.size() > maximumFileSize) {
        // Backwards, for a key listed twice: if "level" is 4 and is set to 5 and then 6, the saved
        // values are 4 and 5, and undoing 5 first leaves 4.
        for (auto entry = before.rbegin(); entry != before.rend(); ++entry) {
            if (entry->second)
                values_.insert_or_assign(entry->first, *entry->second);
            else
                values_.erase(entry->first);
        }
        std::string keys;
        for (const auto& [key, value] : values)
            keys += (keys.empty() ? "\"" : ", \"") + withValidUtf8(key) + "\"";
        LOG_ERROR("settings: %s would make %s %zu bytes, over the %zu bytes it may hold; nothing is stored",
            keys.c_str(), filePath_.c_str(), bytes.size(), maximumFileSize);
        return;
    }
    write(bytes);
}

bool Settings::has(std::string_view key) const
{
    return find(key) != nullptr;
}

// The map's std::less<> compares a string_view directly, so no string is built. The pointer refers
// into the map: a later set of the key changes the value behind it.
const SettingValue* Settings::find(std::string_view key) const
{
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

void Settings::put(std::string_view key, SettingValue value)
{
    // What is stored is always valid UTF-8, so the file always reads back.
    std::string validKey = withValidUtf8(key);
    if (auto* text = std::get_if<std::string>(&value); text && !isValidUtf8(*text)) {
        LOG_WARNING("settings: the value of \"%s\" is not valid UTF-8; bad bytes are kept as U+FFFD", validKey.c_str());
        *text = withValidUtf8(*text);
    }
    auto found = values_.find(validKey);
    if (found == values_.end())
        values_.emplace(std::move(validKey), std::move(value));
    else
        found->second = std::move(value);
}

// Runs after the map has changed, so a read-only store or a failed write still leaves the new
// value readable in this run.
void Settings::write(const std::string& bytes)
{
    if (readOnly_)
        return;
    auto written = FileUtils::writeFileAtomically(filePath_, bytes);
    if (!written)
        LOG_ERROR("settings: %s; the value is kept for this run only", written.error().c_str());
}

} // namespace engine
