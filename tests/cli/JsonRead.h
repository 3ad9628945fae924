/*
 * A small recursive-descent JSON reader for the tests. JsonReader walks a borrowed string with a
 * single cursor, at_. Value looks at the next non-space character and reads an object, an array, a
 * string, a literal or a number, calling itself for nested values. Document then requires that
 * only whitespace follows the value. JsonValue carries the fields of every kind at once, with kind
 * telling which of them hold the value. Object members stay in text order in a vector, so lookups
 * are linear.
 */
#pragma once

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace servoprog::cli::testing {

// Just enough of a JSON reader to take servoctl's --json output apart again.
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The first member with the key wins. A missing key throws instead of inserting, and a value
    // that is not an object has no members, so indexing it always throws.
    const JsonValue& operator[](const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return member.second;
        throw std::out_of_range("no member " + key);
    }
    // Has uses the same linear search but answers false instead of throwing.
    bool Has(const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return true;
        return false;
    }
};

class JsonReader {
public:
    // text_ is only a reference, so the string must outlive the reader; ParseJson's argument lives
    // through the whole call.
    explicit JsonReader(const std::string& text) : text_(text) {}

    JsonValue Document()
    {
        JsonValue value = Value();
        Space();
        // Anything but whitespace after the first value makes the document fail.
        if (at_ != text_.size())
            throw std::runtime_error("text after the document");
        return value;
    }

private:
    void Space()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    // Next skips whitespace and peeks at a character without consuming it; at the end of the text
    // it throws.
    char Next()
    {
        Space();
        if (at_ >= text_.size())
            throw std::runtime_error("unexpected end");
        return text_[at_];
    }
    // Expect skips whitespace, checks the character and consumes it only when it matches.
    void Expect(char c)
    {
        if (Next() != c)
            throw std::runtime_error(std::string("expected ") + c);
        ++at_;
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        // Characters inside quotes are copied as they are, spaces included. The loop stops at an
        // unescaped quote or at the end of the text; in the second case, the Expect below throws
        // "unexpected end".
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                // at throws out_of_range when a backslash is the last character of the text.
                const char e = text_.at(at_++);
                if (e == 'n') c = '\n';
                else if (e == 't') c = '\t';
                else if (e == 'r') c = '\r';
                else if (e == 'u') { c = static_cast<char>(std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16)); at_ += 4; }
                else c = e;
            }
            out += c;
        }
        Expect('"');
        return out;
    }
    JsonValue Value()
    {
        JsonValue value;
        const char c = Next();
        if (c == '{') {
            ++at_;
            value.kind = JsonValue::Object;
            // An empty object, {}, returns with no members.
            if (Next() == '}') { ++at_; return value; }
            for (;;) {
                std::string key = String();
                Expect(':');
                // Value recurses for the member's value, so objects and arrays can nest to any
                // depth.
                value.members.emplace_back(std::move(key), Value());
                if (Next() == ',') { ++at_; continue; }
                Expect('}');
                return value;
            }
        }
        if (c == '[') {
            ++at_;
            value.kind = JsonValue::Array;
            if (Next() == ']') { ++at_; return value; }
            for (;;) {
                value.items.push_back(Value());
                if (Next() == ',') { ++at_; continue; }
                Expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.kind = JsonValue::String;
            value.text = String();
            return value;
        }
        // Literals are matched at the cursor by their letters alone; what follows them is left for
        // the caller to check.
        for (const char* word : {"true", "false", "null"}) {
            if (text_.compare(at_, std::strlen(word), word) == 0) {
                at_ += std::strlen(word);
                value.kind = word[0] == 'n' ? JsonValue::Null : JsonValue::Bool;
                // The first letter tells the literals apart: 'n' gives Null, and boolean is true
                // only for "true".
                value.boolean = word[0] == 't';
                return value;
            }
        }
        char* end = nullptr;
        // strtod reads as much of a number as it can from the cursor; when end has not moved, no
        // number is there and the text is refused.
        value.number = std::strtod(text_.c_str() + at_, &end);
        if (end == text_.c_str() + at_)
            throw std::runtime_error("not a value");
        // The cursor moves to where strtod stopped.
        at_ = static_cast<std::size_t>(end - text_.c_str());
        value.kind = JsonValue::Number;
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// The temporary reader refers to text, which lives until the full expression ends, so the
// reference never outlives the string.
inline JsonValue ParseJson(const std::string& text) { return JsonReader(text).Document(); }

}  // namespace servoprog::cli::testing
