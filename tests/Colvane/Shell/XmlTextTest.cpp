#include "Colvane/Shell/XmlText.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Nested(int depth, const std::string& open = "<a>")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    return text;
}

TEST(XmlText, DepthCountsOpenElementsOnly)
{
    struct Case {
        std::string text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {"<r><a/><b x=\"1\"/></r>", 1, true},
        {"<r><a></a><b></b></r>", 2, true},
        {"<r><a></a><b></b></r>", 1, false},
        {Nested(3), 3, true},
        {Nested(4), 3, false},
        // Closed elements give their level back.
        {"<r>" + Nested(2, "<a></a>") + "<b><c/></b></r>", 2, true},
        // What looks like tags inside comments, CDATA, instructions, values
        // and a document type's subset does not count.
        {"<?xml version=\"1.0\"?><!-- <a><a><a> --><r/>", 1, true},
        {"<r><![CDATA[<a><a><a>]]></r>", 1, true},
        {"<!DOCTYPE r [<!ENTITY e \"<a><a>\"><!ELEMENT r ANY>]><r/>", 1, true},
        {"<r v=\"<a>\" w='>'><x/></r>", 2, true},
        {"<r v=\"<a>\" w='>'><x></x></r>", 1, false},
        // Unterminated text is the parser's to refuse.
        {"<r><a", 1, true},
        {"<!-- never closed <a><a>", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colvane::XmlDepthWithin(c.text, c.limit), c.within);
    }
    EXPECT_FALSE(Colvane::XmlDepthWithin(Nested(100000)));
    EXPECT_TRUE(Colvane::XmlDepthWithin(Nested(static_cast<int>(Colvane::kMaxXmlDepth))));
}

TEST(XmlText, Utf8)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88", true},  // é, €, a chart emoji
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC0\xAF", false},  // overlong '/'
        {"\xE0\x80\xAF", false},  // overlong
        {"\xED\xA0\x80", false},  // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"caf\xE9", false},  // Latin-1
        {"\xE2\x82", false},  // cut short
        {"\x80", false},  // a lone continuation byte
        {"\xFF\xFE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Colvane::IsUtf8(c.text), c.valid);
    }
}

}  // namespace
