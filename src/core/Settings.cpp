/*
 * Reads "key=value" lines into a sorted map when constructed, answers lookups as an optional, as
 * text with a fallback or as a range-checked integer, and writes the whole map back under a single
 * "[General]" heading. On load, blank lines, headings and lines starting with '#' or ';' are
 * skipped, so comments and section names do not survive a Save. A later line with the same key
 * replaces an earlier one. Set only changes memory; nothing reaches the file until Save.
 */
#include "core/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace servoprog {
namespace {

// Strips spaces, tabs and CRs from both ends, so " a = b \r" becomes "a = b"; text made only of
// these gives an empty view.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

Settings::Settings(std::string path) : path_(std::move(path))
{
    if (path_.empty())
        return;
    std::ifstream file(path_);
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '[' || text.front() == '#' || text.front() == ';')
            continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // Splits at the first '=' only, so "url = a=b" stores key "url" with value "a=b".
        values_[std::string(Trim(text.substr(0, equals)))] = std::string(Trim(text.substr(equals + 1)));
    }
}

std::string Settings::DefaultPath()
{
    std::filesystem::path base;
    // A variable that is set but empty counts as unset; with neither variable set, the empty path
    // gives settings that cannot be saved.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        return {};
    return (base / "servoprog" / "servoprog.conf").string();
}

std::optional<std::string> Settings::Get(std::string_view key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::string Settings::Get(std::string_view key, std::string_view fallback) const
{
    const auto value = Get(key);
    return value ? *value : std::string(fallback);
}

int Settings::GetInt(std::string_view key, int fallback, int low, int high) const
{
    const auto value = Get(key);
    if (!value || value->empty())
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value->c_str(), &end, 10);
    // The end check rejects trailing text such as "12x", errno catches values beyond long, and
    // "300" with high 255 gives the fallback.
    if (errno != 0 || *end != '\0' || number < low || number > high)
        return fallback;
    return static_cast<int>(number);
}

void Settings::Set(std::string_view key, std::string_view value)
{
    values_[std::string(key)] = std::string(value);
}

bool Settings::Save(std::string* error) const
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path_.empty())
        return fail("no settings file");
    std::error_code ec;
    const auto parent = std::filesystem::path(path_).parent_path();
    // An error creating the folder is not reported here; it shows up when the file is opened
    // below.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::ostringstream text;
    text << "[General]\n";
    for (const auto& [key, value] : values_)
        text << key << '=' << value << '\n';
    // Truncating replaces the whole file, with keys in the map's sorted order.
    std::ofstream file(path_, std::ios::trunc);
    if (!file)
        return fail(path_ + ": " + std::strerror(errno));
    file << text.str();
    file.flush();
    // Catches write errors that appear only once the buffered text is flushed.
    if (!file)
        return fail(path_ + ": " + std::strerror(errno));
    return true;
}

}  // namespace servoprog
