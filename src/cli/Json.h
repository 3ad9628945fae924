#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace servoprog::cli {

// A JSON value for the command line's --json output. Object keys keep the order they were set
// in, so every document lists its keys in the same order.
class Json {
public:
    using Members = std::vector<std::pair<std::string, Json>>;
    using Items = std::vector<Json>;

    Json() : value_(nullptr) {}
    Json(std::nullptr_t) : value_(nullptr) {}
    Json(bool value) : value_(value) {}
    Json(int value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::int64_t value) : value_(value) {}
    Json(double value) : value_(value) {}
    Json(const char* value) : value_(std::string(value)) {}
    Json(std::string value) : value_(std::move(value)) {}
    Json(std::string_view value) : value_(std::string(value)) {}

    static Json Object() { Json json; json.value_ = Members{}; return json; }
    static Json Array() { Json json; json.value_ = Items{}; return json; }

    // Sets a member of an object (replacing one of the same key) and returns the object.
    Json& Set(std::string_view key, Json value);
    // Appends to an array and returns the array.
    Json& Push(Json value);

    // Compact when indent is 0, else pretty-printed with that many spaces a level.
    std::string Dump(int indent = 2) const;

private:
    void Write(std::string& out, int indent, int depth) const;

    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Members, Items> value_;
};

// The text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

}  // namespace servoprog::cli
