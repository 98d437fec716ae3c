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

TEST(XmlText, DeclarationsTheReaderWouldSkipElsewhereAreRefused)
{
    // The reader skips an unknown declaration at its first '>' and a
    // document type where its brackets close; a scan that ends them
    // elsewhere would miss the nesting behind them.
    const std::string nested = Nested(300) + Nested(300, "</a>");
    for (const std::string& text :
         {"<!x [>" + nested, "<!x [>" + nested + "]>", "<!-[>" + nested, "<!ELEMENT [>" + nested + "]>",
          "<!DOCTYPE d [" + nested, "<!DOCTYPE d []>" + nested, "<!DOCTYPE d [ ] ]>" + nested,
          "<!DOCTYPEd [>" + nested + "]>"}) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_FALSE(Colvane::XmlDepthWithin(text));
    }
    // A document type with a subset, closed where the reader closes it.
    EXPECT_TRUE(Colvane::XmlDepthWithin("<!DOCTYPE d [<!ELEMENT d ANY> ]]><d/>", 1));
    EXPECT_TRUE(Colvane::XmlDepthWithin("<!DOCTYPE\td SYSTEM \"x\"><d><e/></d>", 1));
}

TEST(XmlText, StartTagsAreReadAsTheReaderReadsThem)
{
    // Quotes and '=' that open no value are part of a name to the reader:
    // what follows them up to the next quote are elements.
    for (const std::string& text : {"<a\">" + Nested(300, "<b>") + "<c\">", "<a=\">" + Nested(300, "<b>") + "<c=\">",
                                    "<a x\"=\"1\">" + Nested(300, "<b>") + "<c'>"}) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_FALSE(Colvane::XmlDepthWithin(text));
    }
    EXPECT_TRUE(Colvane::XmlDepthWithin("<r v = \"<a>\" w=\n'>'><x/></r>", 1));
}

TEST(XmlText, NodesAreCounted)
{
    std::string flat = "<r>";
    for (int i = 0; i < 10; ++i)
        flat += "<e/>";
    flat += "</r>";
    EXPECT_TRUE(Colvane::XmlDepthWithin(flat, 256, 11));
    EXPECT_FALSE(Colvane::XmlDepthWithin(flat, 256, 10));
    // An element with attributes keeps a node for their list and one each.
    EXPECT_TRUE(Colvane::XmlDepthWithin("<r a=\"1\" b='=2'/>", 256, 4));
    EXPECT_FALSE(Colvane::XmlDepthWithin("<r a=\"1\" b='=2'/>", 256, 3));
    // So does a comment, anywhere.
    EXPECT_TRUE(Colvane::XmlDepthWithin("<!----><r><!----><!-- x --></r>", 256, 4));
    EXPECT_FALSE(Colvane::XmlDepthWithin("<!----><r><!----><!-- x --></r>", 256, 3));
}

TEST(XmlText, NulReferences)
{
    // The reader takes a reference without digits as 0, and lets the value
    // wrap at 64 bits.
    for (const char* text : {"<r v=\"&#0;\"/>", "<r v='a&#x0;'/>", "<r>&#X000;</r>", "<r v='&#00;'/>", "<r v='a&#;'/>",
                             "<r>&#x;</r>", "<r v='&#x10000000000000000;'/>", "<r v='&#18446744073709551616;'/>"})
        EXPECT_TRUE(Colvane::XmlHasNulReference(text)) << text;
    for (const char* text :
         {"<r v=\"&#10;\"/>", "<r v='&#x20;'/>", "<r v='&#x10000000000000020;'/>", "<r>&amp;#0;</r>", "&#0", "&#"})
        EXPECT_FALSE(Colvane::XmlHasNulReference(text)) << text;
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
