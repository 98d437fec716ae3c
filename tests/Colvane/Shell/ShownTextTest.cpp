#include "Colvane/Shell/ShownText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, LongTextsEndInAnEllipsisBetweenCharacters)
{
    EXPECT_EQ(Colvane::ShownText("short", 5), "short");
    EXPECT_EQ(Colvane::ShownText("longer", 4), "long\xE2\x80\xA6");
    // "ab" then a two-byte letter: a cut inside it goes back before it.
    EXPECT_EQ(Colvane::ShownText("ab\xC3\xA9z", 3), "ab\xE2\x80\xA6");
    EXPECT_EQ(Colvane::ShownText(std::string(50 << 20, 'x')).size(), Colvane::kMaxShownText + 3);
}

TEST(ShownText, NamesLoseWhatReordersOrBreaksTheLine)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"SimServer demo", "SimServer demo"},
        {"evil\xE2\x80\xAEgnp.exe", "evilgnp.exe"},  // U+202E
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "abc"},  // line and paragraph separators
        {"x\xE2\x81\xA6y\xE2\x81\xA9", "xy"},  // an isolate
        {"tab\there\nline\x7F", "tabhereline"},
        {"\xC2\x85next", "next"},  // a C1 control
        {"Caf\xC3\xA9 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
         "Caf\xC3\xA9 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Colvane::PlainName(c.in), c.out) << c.in;
}

}  // namespace
