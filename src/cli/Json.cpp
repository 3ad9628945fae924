/*
 * Builds and prints the small JSON values the command line reports. Set and Push expect the value
 * to hold an object or an array already, since std::get throws std::bad_variant_access otherwise.
 * Objects keep their members in insertion order. Dump writes compact text for indent 0 and
 * indented text otherwise, recursing through Write with the depth setting the indentation.
 */
#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace servoprog::cli {

Json& Json::Set(std::string_view key, Json value)
{
    auto& members = std::get<Members>(value_);
    for (auto& member : members) {
        // Linear search: a repeated key replaces the value but keeps the key's first position.
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
    return *this;
}

Json& Json::Push(Json value)
{
    std::get<Items>(value_).push_back(std::move(value));
    return *this;
}

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string Json::Dump(int indent) const
{
    std::string out;
    Write(out, indent, 0);
    return out;
}

void Json::Write(std::string& out, int indent, int depth) const
{
    auto newline = [&](int level) {
        if (indent > 0)
            out += '\n' + std::string(static_cast<std::size_t>(indent * level), ' ');
    };
    if (std::holds_alternative<std::nullptr_t>(value_)) {
        out += "null";
    } else if (const bool* b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (const std::int64_t* i = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*i);
    } else if (const double* d = std::get_if<double>(&value_)) {
        // JSON has no NaN or infinity, so they print as null; %.10g keeps ten significant digits.
        if (!std::isfinite(*d)) {
            out += "null";
        } else {
            char number[40];
            std::snprintf(number, sizeof number, "%.10g", *d);
            out += number;
        }
    } else if (const std::string* s = std::get_if<std::string>(&value_)) {
        out += JsonQuote(*s);
    } else if (const Members* members = std::get_if<Members>(&value_)) {
        out += '{';
        for (std::size_t k = 0; k < members->size(); ++k) {
            // A comma goes before every element but the first. With indent 2 at depth 0, each
            // member starts on a new line indented by 2 spaces.
            out += k ? "," : "";
            newline(depth + 1);
            out += JsonQuote((*members)[k].first) + (indent > 0 ? ": " : ":");
            (*members)[k].second.Write(out, indent, depth + 1);
        }
        // Empty containers print as {} or [] with no line break inside.
        if (!members->empty())
            newline(depth);
        out += '}';
    } else {
        const Items& items = std::get<Items>(value_);
        out += '[';
        for (std::size_t k = 0; k < items.size(); ++k) {
            out += k ? "," : "";
            newline(depth + 1);
            items[k].Write(out, indent, depth + 1);
        }
        if (!items.empty())
            newline(depth);
        out += ']';
    }
}

}  // namespace servoprog::cli
