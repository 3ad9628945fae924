#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace servoprog {

// The program's settings file: "key=value" lines under a "[General]" heading, in
// ~/.config/servoprog/servoprog.conf ($XDG_CONFIG_HOME when set). Keys the program does not know
// are kept as they are. A missing or unreadable file means every setting has its default.
class Settings {
public:
    Settings() = default;
    // Loads the file at path; an empty path gives settings that are never saved.
    explicit Settings(std::string path);

    static std::string DefaultPath();

    const std::string& Path() const { return path_; }
    std::optional<std::string> Get(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view fallback) const;
    // A whole number in [low, high]; the fallback for a missing or malformed value.
    int GetInt(std::string_view key, int fallback, int low, int high) const;
    void Set(std::string_view key, std::string_view value);
    // Writes the file (creating its folder); false with the reason when that fails.
    bool Save(std::string* error = nullptr) const;

private:
    std::string path_;
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace servoprog
