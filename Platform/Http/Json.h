#pragma once
// JSON through Boost.JSON, with the line and column of a syntax error.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace Platform::Http {

class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError(std::size_t line, std::size_t column, std::string reason);
    // 1-based, counted in bytes within the line.
    std::size_t Line() const noexcept { return line_; }
    std::size_t Column() const noexcept { return column_; }
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::size_t line_;
    std::size_t column_;
    std::string reason_;
};

// The whole text must be one JSON value (white space around it allowed).
boost::json::value ParseJson(std::string_view text);

}  // namespace Platform::Http
