// Display templates over attribute paths.
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "tests/CoreObjLib/Convert/ConvertClasses.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/TextTemplate.h"

namespace {

class Symbol : public Core::BizObjImpl<Symbol, Core::BizObj> {
public:
    Core::StringAttr<Symbol, 0> Ticker;
    Core::DateTimeAttr<Symbol, 1> ExpDate;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Ticker);
        COLVANE_ATTR(d, ExpDate);
    }
};

class Line : public Core::BizObjImpl<Line, Core::BizObj> {
public:
    Core::StringAttr<Line, 0> Name;
    Core::DoubleAttr<Line, 1> Shares;
    Core::One2OneAssocAttr<Line, Symbol, Core::HoldStrong, 2> Instrument;
    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Shares);
        COLVANE_ATTR(d, Instrument);
    }
};

const Core::Meta::ClassRow kClasses[] = {
    COLVANE_CLASS_ROW(, Symbol, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(, Line, Core::Meta::kReal, 666),
};

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::Meta::RegisterProgramClasses();
        Core::Meta::RegisterClasses(kClasses);
        Core::Meta::ClassInfo<Line>::Instance().Initialize();
        Core::Meta::ClassInfo<Symbol>::Instance().Initialize();
        line = Line::Create();
        line->Name = "Straddle";
        line->Shares = 12.5;
        auto symbol = Symbol::Create();
        symbol->Ticker = "RIH6";
        symbol->ExpDate = boost::posix_time::time_from_string("2026-03-19 18:45:00");
        line->Instrument.Set(symbol);
    }
    std::shared_ptr<Line> line;
};

TEST_F(TemplateTest, Expansion)
{
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"no placeholders: a, b", "no placeholders: a, b"},
        {"Option strategy '[Name]'", "Option strategy 'Straddle'"},
        {"[Name],[Shares] shares", "Straddle,12.5 shares"},
        {"[Shares:%'m]", "12.50"},
        {"[Instrument.ExpDate:%d.%m.%Y]  [Instrument.Ticker]", "19.03.2026  RIH6"},
        {"at 10:30 [Name]", "at 10:30 Straddle"},  // ':' outside is plain text
        {"[Instrument.ExpDate:%H:%M]", "18:45"},  // a second ':' belongs to the format
        {"Name] and more", "Straddle and more"},  // ']' alone: the text before is the path
        {"open [Name", "open Name"},  // ends inside: the bracket is dropped
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Core::ExpandTemplate(c.text, line), c.expanded) << c.text;
}

TEST_F(TemplateTest, EmptyLinksAndErrors)
{
    auto bare = Line::Create();
    bare->Name = "B";
    EXPECT_EQ(Core::ExpandTemplate("[Instrument.Ticker] [Name]", bare), " B");
    EXPECT_THROW(Core::ExpandTemplate("[Nope]", line), Core::QVExcept);
    EXPECT_QV_THROW(Core::ExpandTemplate("[Instrument]", line), "Can't convert vtOne2OneAssoc(attrID=4) to string");
}

}  // namespace
