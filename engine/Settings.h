// The persistent key-value store: typed bool / int / string values with a
// default at every read. Every write is on disk when it returns. On disk it is
// one flat JSON object, {"sound": true, "level": 4, "snake": "0305..."}.
// Main thread only.
#pragma once

#include "engine/Result.h"
#include "engine/SettingKey.h"

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using SettingValue = std::variant<bool, int, std::string>;

class Settings {
public:
    // The store in the writable directory ("settings.json"), opened on first use.
    static Settings& instance();
    // Forgets the open store, so that the next instance() reads the file again
    // as a new process would (tests, the driver's --data-dir). References to
    // the old store dangle from then on.
    static void closeInstance();

    // Reads `filePath`; a missing file is an empty store. A file that is not a
    // JSON object (or no regular file, or over maximumFileSize) is moved aside
    // to "<file>.damaged" (".damaged-2", "-3", … when taken, so an earlier one
    // is never overwritten), a warning is logged and every key reads its
    // default. Members that are not a bool, an int or a valid UTF-8 string are
    // skipped with a warning, and are gone after the next write. Temporaries
    // of writes that were killed are removed.
    explicit Settings(std::string filePath);

    // A value stored with another type reads as the default.
    bool getBool(std::string_view key, bool defaultValue) const;
    int getInt(std::string_view key, int defaultValue) const;
    std::string getString(std::string_view key, std::string_view defaultValue) const;

    // The value of a key of its own type, or the key's default.
    bool get(const SettingKey<bool>& key) const { return getBool(key.name, key.defaultValue); }
    int get(const SettingKey<int>& key) const { return getInt(key.name, key.defaultValue); }
    std::string get(const SettingKey<std::string_view>& key) const { return getString(key.name, key.defaultValue); }
    void set(const SettingKey<bool>& key, bool value) { setBool(key.name, value); }
    void set(const SettingKey<int>& key, int value) { setInt(key.name, value); }
    void set(const SettingKey<std::string_view>& key, std::string_view value) { setString(key.name, value); }

    // Each set rewrites the whole file durably; when that fails the failure is
    // logged and the value is still kept for this run. A set that would make
    // the file larger than maximumFileSize is refused with a log line: the
    // store, on disk and in memory, stays as it was. A string that is not
    // valid UTF-8 is kept with U+FFFD in place of each bad byte.
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, int value);
    void setString(std::string_view key, std::string_view value);
    // Several keys in one durable write: on disk either all of them have
    // their new values or none has.
    void setMany(const std::vector<std::pair<std::string_view, SettingValue>>& values);

    // The file is larger than any real store: it is no store of ours.
    static constexpr std::size_t maximumFileSize = 1 << 20;
    // True when the file is there but could not be read: it is never written
    // over, and every value set is kept for this run only.
    bool isReadOnly() const { return readOnly_; }

    bool has(std::string_view key) const;
    // The stored value of `key`, if any, with its type.
    const SettingValue* find(std::string_view key) const;
    const std::string& filePath() const { return filePath_; }

private:
    void put(std::string_view key, SettingValue value);
    void write(const std::string& bytes);
    Result<void> load();

    std::string filePath_;
    bool readOnly_ = false;
    std::map<std::string, SettingValue, std::less<>> values_;
};

} // namespace engine
