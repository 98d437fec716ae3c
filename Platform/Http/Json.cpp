#include "Platform/Http/Json.h"

#include <boost/json/stream_parser.hpp>

namespace Platform::Http {

JsonSyntaxError::JsonSyntaxError(std::size_t line, std::size_t column, std::string reason)
    : std::runtime_error("JSON syntax error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + reason),
      line_(line),
      column_(column),
      reason_(std::move(reason))
{}

namespace {

[[noreturn]] void ThrowAt(std::string_view text, std::size_t offset, const std::string& reason)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw JsonSyntaxError(line, column, reason);
}

}  // namespace

boost::json::value ParseJson(std::string_view text)
{
    boost::json::stream_parser parser;
    boost::system::error_code ec;
    const std::size_t used = parser.write_some(text.data(), text.size(), ec);
    if (ec)
        ThrowAt(text, used, ec.message());
    if (used < text.size()) {
        // write_some stops after a complete value; only white space may follow.
        const std::size_t rest = text.find_first_not_of(" \t\r\n", used);
        if (rest != std::string_view::npos)
            ThrowAt(text, rest, "extra data after the value");
    }
    parser.finish(ec);
    if (ec)
        ThrowAt(text, text.size(), ec.message());
    return parser.release();
}

}  // namespace Platform::Http
