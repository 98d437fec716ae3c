#include "Platform/Display/Wire.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <string>

#include <gtest/gtest.h>

namespace {

// A text from outside (a server's message, a log line) may hold bytes that
// are not UTF-8; the page's socket closes on such a text frame, so they
// travel as U+FFFD and the rest arrives as it was.
TEST(DisplayWire, StringsTravelAsUtf8)
{
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"plain \"q\" \\ \n", "plain \"q\" \\ \n"},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"},  // é € 𝄞
        {"a\xFF-", "a" + bad + "-"},
        {"\xC0\xAF", bad + bad},  // overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},  // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // beyond U+10FFFF
        {"end \xE2\x80", "end " + bad + bad},  // cut short
        // A stray lead byte does not take the next character with it.
        {"\xE2\xE2\x80\xAE-", bad + "\xE2\x80\xAE-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        Platform::Display::AppendJsonString(out, c.in);
        boost::system::error_code ec;
        const boost::json::value v = boost::json::parse(out, ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(std::string(v.as_string()), c.shown);
    }
}

}  // namespace
