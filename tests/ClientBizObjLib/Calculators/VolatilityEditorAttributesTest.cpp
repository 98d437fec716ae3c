// The volatility editors' attributes: every attribute's id, type, storage
// and hook over the calculators' classes, the editors' defaults, the bounds
// and refusals of their values, and what a layout keeps.
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Calculators/VolatilityEditorFixture.h"

namespace {

using namespace CalculatorsTest;

// Every attribute of the calculators' classes in declaration order: class,
// name, kind (d double, b bool, i int, l long, s text, t date-time, I
// instrument link, O link, M collection), id, stored, setter hook. The
// custom calculator keeps its rows with a layout, and the calculators' rows
// refuse typed values that are not numbers, as the editors' smile
// parameters and calendar minutes do: those rows say so.
struct Descriptor {
    const char* cls;
    const char* name;
    char kind;
    int id;
    bool stored;
    bool hook;
};
const Descriptor kDescriptors[] = {
    {"CustomOptionCalculator", "CalcDate", 't', 2, false, true},
    {"CustomOptionCalculator", "UpdateByQuote", 'b', 3, true, true},
    {"CustomOptionCalculator", "OnLine", 'b', 4, false, true},
    {"CustomOptionCalculator", "CalcItem", 'M', 5, true, false},  // its rows kept with the layout
    {"CustomOptionCalculator", "GM", 'd', 6, false, false},
    {"CustomOptionCalcItem", "BaseSymbol", 'I', 2, true, false},
    {"CustomOptionCalcItem", "FuturesLast", 'd', 3, false, true},
    {"CustomOptionCalcItem", "Symbol", 'I', 4, true, true},  // kept by ticker
    {"CustomOptionCalcItem", "TheorPrice", 'd', 5, false, false},
    {"CustomOptionCalcItem", "Volatility", 'd', 6, false, true},  // refuses a non-number
    {"CustomOptionCalcItem", "Delta", 'd', 7, false, false},
    {"CustomOptionCalcItem", "Gamma", 'd', 8, false, false},
    {"CustomOptionCalcItem", "Theta", 'd', 9, false, false},
    {"CustomOptionCalcItem", "Vega", 'd', 10, false, false},
    {"CustomOptionCalcItem", "OptionCalc", 'O', 11, false, false},
    {"CustomOptionCalcItem", "StrikeNearFutures", 'b', 12, false, false},
    {"CustomOptionCalcItem", "RightPrice", 'd', 13, false, false},
    {"CustomOptionCalcItem", "ImpVolatility", 'd', 14, false, true},
    {"CustomOptionCalcItem", "Premium", 'd', 15, false, false},
    {"CustomOptionCalcItem", "Last", 'd', 16, false, true},
    {"CustomOptionCalcItem", "GGamma", 'd', 17, false, false},
    {"CustomOptionCalcItem", "ChangeType", 'i', 18, false, true},
    {"CustomOptionCalcItem", "EnabledInCalcGM", 'b', 19, true, false},
    {"CustomOptionCalcItem", "GMasPosition", 'b', 20, true, false},
    {"CustomOptionCalcItem", "OpenPrice", 'd', 21, true, false},
    {"CustomOptionCalcItem", "Shares", 'l', 22, true, true},  // refuses a non-whole number
    {"OptionCalculator", "BaseSymbol", 'I', 2, true, true},
    {"OptionCalculator", "OptionPut", 'M', 3, false, false},
    {"OptionCalculator", "OptionCall", 'M', 4, false, false},
    {"OptionCalculator", "UpdateByQuote", 'b', 5, true, true},
    {"OptionCalculator", "UpdatePeriod", 'l', 6, true, false},
    {"OptionCalculator", "OnLine", 'b', 7, false, true},
    {"OptionCalculator", "CalcDate", 't', 8, false, true},
    {"OptionCalculator", "PercentValues", 'b', 9, true, false},
    {"OptionCalculator", "FuturesLast", 'd', 10, false, true},
    {"OptionCalculator", "AmountStrike", 'l', 11, true, true},
    {"OptionCalculator", "SelectedSeries", 'O', 12, false, true},
    {"OptionCalculator", "SeriesExpDate", 't', 13, true, false},
    {"OptionCalcItem", "Ticker", 'I', 2, false, false},
    {"OptionCalcItem", "TheorPrice", 'd', 3, false, false},
    {"OptionCalcItem", "Volatility", 'd', 4, false, true},  // refuses a non-number
    {"OptionCalcItem", "Delta", 'd', 5, false, false},
    {"OptionCalcItem", "Gamma", 'd', 6, false, false},
    {"OptionCalcItem", "Theta", 'd', 7, false, false},
    {"OptionCalcItem", "Vega", 'd', 8, false, false},
    {"OptionCalcItem", "OptionCalc", 'O', 9, false, false},
    {"OptionCalcItem", "StrikeNearFutures", 'b', 10, false, false},
    {"OptionCalcItem", "RightPrice", 'd', 11, false, false},
    {"OptionCalcItem", "ImpVolatility", 'd', 12, false, true},
    {"OptionCalcItem", "Premium", 'd', 13, false, false},
    {"OptionCalcItem", "Last", 'd', 14, false, true},
    {"OptionCalcItem", "GGamma", 'd', 15, false, false},
    {"OptionCalcItem", "ChangeType", 'i', 16, false, true},
    {"VerticalOptionCalculator", "BaseSymbol", 'I', 2, true, true},
    {"VerticalOptionCalculator", "SelectedSeries", 'O', 3, false, true},
    {"VerticalOptionCalculator", "VerticalCalcRow", 'M', 4, false, false},
    {"VerticalOptionCalculator", "UpdateByQuote", 'b', 5, true, true},
    {"VerticalOptionCalculator", "UpdatePeriod", 'l', 6, true, false},
    {"VerticalOptionCalculator", "OnLine", 'b', 7, false, true},
    {"VerticalOptionCalculator", "CalcDate", 't', 8, false, true},
    {"VerticalOptionCalculator", "FuturesLast", 'd', 9, false, true},
    {"VerticalOptionCalculator", "AmountStrike", 'l', 10, true, true},
    {"VerticalOptionCalculator", "SeriesExpDate", 't', 11, true, false},
    {"VerticalOptionCalcRow", "Strike", 'd', 2, false, false},
    {"VerticalOptionCalcRow", "StrikeNearFutures", 'b', 3, false, false},
    {"VerticalOptionCalcRow", "OptionPut", 'O', 4, false, false},
    {"VerticalOptionCalcRow", "OptionCall", 'O', 5, false, false},
    {"VerticalOptionCalcItem", "Symbol", 'I', 2, false, false},
    {"VerticalOptionCalcItem", "VerticalCalc", 'O', 3, false, false},
    {"VerticalOptionCalcItem", "TheorPrice", 'd', 4, false, false},
    {"VerticalOptionCalcItem", "Volatility", 'd', 5, false, false},
    {"VerticalOptionCalcItem", "Delta", 'd', 6, false, false},
    {"VerticalOptionCalcItem", "Gamma", 'd', 7, false, false},
    {"VerticalOptionCalcItem", "Theta", 'd', 8, false, false},
    {"VerticalOptionCalcItem", "Vega", 'd', 9, false, false},
    {"VerticalOptionCalcItem", "RightPrice", 'd', 10, false, false},
    {"VerticalOptionCalcItem", "ImpVolatility", 'd', 11, false, true},
    {"VerticalOptionCalcItem", "Premium", 'd', 12, false, false},
    {"VerticalOptionCalcItem", "Last", 'd', 13, false, true},
    {"VerticalOptionCalcItem", "GGamma", 'd', 14, false, false},
    {"VerticalOptionCalcItem", "ChangeType", 'i', 15, false, true},
    {"OptionSpreadCalculator", "BaseSymbol", 'I', 2, true, true},
    {"OptionSpreadCalculator", "SelectedSeries", 'O', 3, false, true},
    {"OptionSpreadCalculator", "SpreadCalcRow", 'M', 4, false, false},
    {"OptionSpreadCalculator", "UpdateByQuote", 'b', 5, true, true},
    {"OptionSpreadCalculator", "UpdatePeriod", 'l', 6, true, false},
    {"OptionSpreadCalculator", "OnLine", 'b', 7, false, true},
    {"OptionSpreadCalculator", "CalcDate", 't', 8, false, true},
    {"OptionSpreadCalculator", "FuturesLast", 'd', 9, false, true},
    {"OptionSpreadCalculator", "AmountStrike", 'l', 10, true, true},
    {"OptionSpreadCalculator", "Shares1", 'l', 11, true, true},
    {"OptionSpreadCalculator", "Shares2", 'l', 12, true, true},
    {"OptionSpreadCalculator", "SeriesExpDate", 't', 13, true, false},
    {"OptionSpreadCalcRow", "sStrike", 's', 2, false, false},
    {"OptionSpreadCalcRow", "SpreadCalc", 'O', 3, false, false},
    {"OptionSpreadCalcRow", "StrikeNearFutures", 'b', 4, false, false},
    {"OptionSpreadCalcRow", "OptionPut", 'O', 5, false, false},
    {"OptionSpreadCalcRow", "OptionCall", 'O', 6, false, false},
    {"OptionSpreadCalcRow", "OptionPut2", 'O', 7, false, false},
    {"OptionSpreadCalcRow", "OptionCall2", 'O', 8, false, false},
    {"OptionSpreadCalcRow", "PLPut", 'd', 9, false, false},
    {"OptionSpreadCalcRow", "ByGMPut", 'd', 10, false, false},
    {"OptionSpreadCalcRow", "VegaPut", 'd', 11, false, false},
    {"OptionSpreadCalcRow", "ThetaPut", 'd', 12, false, false},
    {"OptionSpreadCalcRow", "GammaPut", 'd', 13, false, false},
    {"OptionSpreadCalcRow", "DeltaPut", 'd', 14, false, false},
    {"OptionSpreadCalcRow", "MarketPut", 'd', 15, false, false},
    {"OptionSpreadCalcRow", "LastPut", 'd', 16, false, false},
    {"OptionSpreadCalcRow", "TpricePut", 'd', 17, false, false},
    {"OptionSpreadCalcRow", "PLCall", 'd', 18, false, false},
    {"OptionSpreadCalcRow", "ByGMCall", 'd', 19, false, false},
    {"OptionSpreadCalcRow", "VegaCall", 'd', 20, false, false},
    {"OptionSpreadCalcRow", "ThetaCall", 'd', 21, false, false},
    {"OptionSpreadCalcRow", "GammaCall", 'd', 22, false, false},
    {"OptionSpreadCalcRow", "DeltaCall", 'd', 23, false, false},
    {"OptionSpreadCalcRow", "MarketCall", 'd', 24, false, false},
    {"OptionSpreadCalcRow", "LastCall", 'd', 25, false, false},
    {"OptionSpreadCalcRow", "TpriceCall", 'd', 26, false, false},
    {"OptionSpreadCalcItem", "Symbol", 'I', 2, false, false},
    {"OptionSpreadCalcItem", "SpreadCalc", 'O', 3, false, false},
    {"OptionSpreadCalcItem", "TheorPrice", 'd', 4, false, false},
    {"OptionSpreadCalcItem", "Delta", 'd', 5, false, false},
    {"OptionSpreadCalcItem", "Gamma", 'd', 6, false, false},
    {"OptionSpreadCalcItem", "Theta", 'd', 7, false, false},
    {"OptionSpreadCalcItem", "Vega", 'd', 8, false, false},
    {"OptionSpreadCalcItem", "RightPrice", 'd', 9, false, false},
    {"OptionSpreadCalcItem", "GGamma", 'd', 10, false, false},
    {"VolatilityEditor", "BaseSymbol", 'I', 2, true, true},
    {"VolatilityEditor", "OptionCall", 'M', 3, false, false},
    {"VolatilityEditor", "CalcDate", 't', 4, false, true},
    {"VolatilityEditor", "FuturesLast", 'd', 5, true, true},
    {"VolatilityEditor", "SelectedSeries", 'O', 6, false, true},
    {"VolatilityEditor", "AmountStrike", 'l', 7, true, true},
    {"VolatilityEditor", "Refresh", 'b', 8, false, true},
    {"VolatilityEditor", "OrsinLevel", 'd', 9, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "OrsinTilt", 'd', 10, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "OrsinCurve", 'd', 11, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "Account", 'O', 12, false, false},
    {"VolatilityEditor", "OrsinLevel2", 'd', 13, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "OrsinTilt2", 'd', 14, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "OrsinCurve2", 'd', 15, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditor", "SeriesExpDate", 't', 16, true, false},
    {"VolatilityEditor", "CSIV", 'd', 17, true, true},
    {"VolatilityEditor", "Refreshtime", 'l', 18, true, false},
    {"VolatilityEditor", "Autorefresh", 'b', 19, true, false},
    {"VolatilityEditor", "Title", 's', 20, true, false},
    {"VolatilityEditor", "MaxValueView", 'i', 21, true, false},
    {"VolatilityEditor", "ServerRefusal", 's', 22, false, false},
    {"VolatilityEditorItem", "Ticker", 'I', 2, false, false},
    {"VolatilityEditorItem", "StrikeNearFutures", 'b', 3, false, false},
    {"VolatilityEditorItem", "MMVolatility", 'd', 4, false, true},
    {"VolatilityEditorItem", "PosVolatility", 'd', 5, false, true},
    {"VolatilityEditorItem", "OrsinIV", 'd', 6, false, false},
    {"VolatilityEditorItem", "OrsinIV2", 'd', 7, false, false},
    {"VolatilityEditorItem", "CAskIV", 'd', 8, false, false},
    {"VolatilityEditorItem", "CBidIV", 'd', 9, false, false},
    {"VolatilityEditorItem", "PAskIV", 'd', 10, false, false},
    {"VolatilityEditorItem", "PBidIV", 'd', 11, false, false},
    {"VolatilityEditorItem", "PutTicker", 'I', 12, false, false},
    {"VolatilityEditorItem", "DIV", 'd', 13, false, false},
    {"VolatilityEditorItem", "DMMVolatility", 'd', 14, false, false},
    {"VolatilityEditorItem", "DPosVolatility", 'd', 15, false, false},
    {"VolatilityEditorItem", "DOrsinIV", 'd', 16, false, false},
    {"VolatilityEditorItem", "DOrsinIV2", 'd', 17, false, false},
    {"VolatilityEditorItem", "DCAskIV", 'd', 18, false, false},
    {"VolatilityEditorItem", "DCBidIV", 'd', 19, false, false},
    {"VolatilityEditorItem", "DPAskIV", 'd', 20, false, false},
    {"VolatilityEditorItem", "DPBidIV", 'd', 21, false, false},
    {"VolatilityEditorEx", "BaseSymbol", 'I', 2, true, true},
    {"VolatilityEditorEx", "OptionCall", 'M', 3, false, false},
    {"VolatilityEditorEx", "CalcDate", 't', 4, false, true},
    {"VolatilityEditorEx", "FuturesLast", 'd', 5, true, true},
    {"VolatilityEditorEx", "SelectedSeries", 'O', 6, false, true},
    {"VolatilityEditorEx", "AmountStrike", 'l', 7, true, true},
    {"VolatilityEditorEx", "Refresh", 'b', 8, false, true},
    {"VolatilityEditorEx", "OrsinLevel", 'd', 9, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "OrsinTilt", 'd', 10, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "OrsinCurve", 'd', 11, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "OrsinLevel2", 'd', 12, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "OrsinTilt2", 'd', 13, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "OrsinCurve2", 'd', 14, true, true},  // refuses a non-number, recomputes
    {"VolatilityEditorEx", "SeriesExpDate", 't', 15, true, false},
    {"VolatilityEditorEx", "CSIV", 'd', 16, true, true},
    {"VolatilityEditorEx", "Refreshtime", 'l', 17, true, false},
    {"VolatilityEditorEx", "Autorefresh", 'b', 18, true, false},
    {"VolatilityEditorEx", "MinutesPerYear", 'l', 19, true, true},  // refuses 0 and below
    {"VolatilityEditorEx", "OrsinCoef", 'd', 20, false, false},
    {"VolatilityEditorEx", "Orsin2Coef", 'd', 21, false, false},
    {"VolatilityEditorEx", "OrsinCoef2", 'd', 22, true, false},
    {"VolatilityEditorEx", "Orsin2Coef2", 'd', 23, true, false},
    {"VolatilityEditorEx", "OrsinCoefActive", 'b', 24, true, false},
    {"VolatilityEditorEx", "Orsin2CoefActive", 'b', 25, true, false},
    {"VolatilityEditorEx", "OrsinCoef2Enabled", 'b', 26, true, false},
    {"VolatilityEditorEx", "Orsin2Coef2Enabled", 'b', 27, true, false},
    {"VolatilityEditorEx", "DefaultDayMinutes", 'i', 28, true, true},  // refuses outside 1 to 1440
    {"VolatilityEditorEx", "CalendarAutoTime", 'b', 29, true, false},
    {"VolatilityEditorEx", "MinutesToExpiration", 'i', 30, true, true},
    {"VolatilityEditorEx", "CalcCoef", 'b', 31, false, true},
    {"VolatilityEditorEx", "SumEditedMinutes", 'd', 32, false, false},
    {"VolatilityEditorEx", "SelectedCalendarName", 's', 33, true, false},
    {"VolatilityEditorEx", "Title", 's', 34, true, false},
    {"VolatilityEditorEx", "MaxValueView", 'i', 35, true, false},
    {"VolatilityEditorEx", "OrsinCoefEnableToCSIV", 'b', 36, true, false},
    {"VolatilityEditorEx", "Orsin2CoefEnableToCSIV", 'b', 37, true, false},
    {"VolatilityEditorEx", "ServerRefusal", 's', 38, false, false},
    {"VolatilityEditorItemEx", "Ticker", 'I', 2, false, false},
    {"VolatilityEditorItemEx", "StrikeNearFutures", 'b', 3, false, false},
    {"VolatilityEditorItemEx", "MMVolatility", 'd', 4, false, true},
    {"VolatilityEditorItemEx", "PosVolatility", 'd', 5, false, true},
    {"VolatilityEditorItemEx", "OrsinIV", 'd', 6, false, false},
    {"VolatilityEditorItemEx", "OrsinIV2", 'd', 7, false, false},
    {"VolatilityEditorItemEx", "CAskIV", 'd', 8, false, false},
    {"VolatilityEditorItemEx", "CBidIV", 'd', 9, false, false},
    {"VolatilityEditorItemEx", "PAskIV", 'd', 10, false, false},
    {"VolatilityEditorItemEx", "PBidIV", 'd', 11, false, false},
    {"VolatilityEditorItemEx", "PutTicker", 'I', 12, false, false},
    {"VolatilityEditorItemEx", "DIV", 'd', 13, false, false},
    {"VolatilityEditorItemEx", "DMMVolatility", 'd', 14, false, false},
    {"VolatilityEditorItemEx", "DPosVolatility", 'd', 15, false, false},
    {"VolatilityEditorItemEx", "DOrsinIV", 'd', 16, false, false},
    {"VolatilityEditorItemEx", "DOrsinIV2", 'd', 17, false, false},
    {"VolatilityEditorItemEx", "DCAskIV", 'd', 18, false, false},
    {"VolatilityEditorItemEx", "DCBidIV", 'd', 19, false, false},
    {"VolatilityEditorItemEx", "DPAskIV", 'd', 20, false, false},
    {"VolatilityEditorItemEx", "DPBidIV", 'd', 21, false, false},

};

Core::ValueType TypeOf(char kind)
{
    switch (kind) {
    case 'd': return Core::vtDouble;
    case 'b': return Core::vtBool;
    case 'i': return Core::vtInt;
    case 'l': return Core::vtLong;
    case 's': return Core::vtString;
    case 't': return Core::vtDateTime;
    case 'M': return Core::vtOne2ManyAssoc;
    default: return Core::vtOne2OneAssoc;
    }
}

template <class V>
bool HasPlainHook(const Core::Meta::IAttrInfo& info)
{
    auto* plain = dynamic_cast<const Core::Meta::PlainAttrInfoBase<V>*>(&info);
    return plain && plain->HasSetterHook();
}

bool HasHook(const Core::Meta::IAttrInfo& info, char kind)
{
    switch (kind) {
    case 'd': return HasPlainHook<double>(info);
    case 'b': return HasPlainHook<bool>(info);
    case 'i':
    case 'l': return HasPlainHook<int>(info);
    case 's': return HasPlainHook<std::string>(info);
    case 't': return HasPlainHook<Core::DateTime>(info);
    default: return false;
    }
}

std::string Saved(Core::IBizObj& editor)
{
    boost::property_tree::ptree doc;
    Core::Persistent::XmlMapperWriter::SaveObject(editor, doc.add_child("Object", {}));
    std::ostringstream out;
    boost::property_tree::write_xml(out, doc);
    return out.str();
}

template <class E>
std::shared_ptr<E> Restored(const std::string& xml)
{
    std::istringstream in(xml);
    boost::property_tree::ptree doc;
    boost::property_tree::read_xml(in, doc);
    auto editor = E::Create();
    Core::Persistent::SimpleXMLMapper::LoadObject(doc.get_child("Object"), editor);
    return editor;
}

// Counts the change notifications of an attribute.
struct Counter {
    Counter(Core::IAttr& attr)
    {
        Core::Subscribe(
            attr, [this](const Core::IAttrChangedInfo&) { ++count; }, guard.Get());
    }
    int count = 0;
    Core::ConnectionGuard guard;
};

TEST_F(VolatilityEditorTest, EveryAttributeHasItsIdTypeStorageAndHook)
{
    for (const Descriptor& d : kDescriptors) {
        SCOPED_TRACE(std::string(d.cls) + "." + d.name);
        Core::Meta::IClassInfo* cls = Core::Meta::BizObjFactory::Instance().FindClassInfo(d.cls, true);
        const Core::Meta::IAttrInfo* info = cls->GetAttrInfoByName(d.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetID(), d.id);
        EXPECT_EQ(info->GetType(), TypeOf(d.kind));
        EXPECT_EQ(info->IsPersistent(), d.stored);
        if (d.kind != 'I' && d.kind != 'O' && d.kind != 'M') {
            EXPECT_EQ(HasHook(*info, d.kind), d.hook);
        }
        EXPECT_EQ(info->GetScreenName(), d.name);
    }
    // Each class has exactly the listed attributes after OID and ClassName.
    std::map<std::string, std::size_t> counts;
    for (const Descriptor& d : kDescriptors)
        ++counts[d.cls];
    for (const auto& [cls, n] : counts)
        EXPECT_EQ(Core::Meta::BizObjFactory::Instance().FindClassInfo(cls, true)->GetAttrInfos().size(), n + 2) << cls;
}

TEST_F(VolatilityEditorTest, NewEditorsHoldTheirDefaults)
{
    auto editor = VolatilityEditor::Create();
    EXPECT_EQ(editor->AmountStrike.Get(), 10);
    EXPECT_EQ(editor->Refreshtime.Get(), 3);
    EXPECT_EQ(editor->MaxValueView.Get(), 200);
    EXPECT_EQ(editor->Title.Get(), "");
    EXPECT_TRUE(editor->CalcDate.Get().is_not_a_date_time());
    auto ex = VolatilityEditorEx::Create();
    for (double c : {ex->OrsinCoef.Get(), ex->Orsin2Coef.Get(), ex->OrsinCoef2.Get(), ex->Orsin2Coef2.Get()})
        EXPECT_EQ(c, 1.0);
    EXPECT_TRUE(ex->CalendarAutoTime.Get());
    EXPECT_EQ(ex->DefaultDayMinutes.Get(), 1380);
    EXPECT_EQ(ex->MinutesPerYear.Get(), 347760);
    EXPECT_EQ(ex->MaxValueView.Get(), 100);
    EXPECT_EQ(ex->MinutesToExpiration.Get(), 0);
    EXPECT_FALSE(ex->OrsinCoefActive.Get());
    // Both editors offer "Save".
    for (const char* cls : {"VolatilityEditor", "VolatilityEditorEx"})
        EXPECT_NE(Core::Meta::BizObjFactory::Instance().FindClassInfo(cls, true)->FindProcess("Save", false), nullptr);
}

TEST_F(VolatilityEditorTest, TheAttributesEdgeCases)
{
    auto row = VolatilityEditorItem::Create();
    Counter mm(row->MMVolatility), iv(row->OrsinIV);
    // Below 0 stores 0 and notifies, every time: the comparison comes first.
    row->MMVolatility = -3;
    EXPECT_EQ(row->MMVolatility.Get(), 0);
    row->MMVolatility = -5;
    EXPECT_EQ(mm.count, 2);
    EXPECT_FALSE(std::signbit(row->MMVolatility.Get()));
    // Not a number, or above the bound, is refused and stores nothing.
    row->MMVolatility = 12;
    EXPECT_THROW(row->MMVolatility = std::numeric_limits<double>::quiet_NaN(), Core::QVExcept);
    EXPECT_THROW(row->PosVolatility = std::numeric_limits<double>::infinity(), Core::QVExcept);
    EXPECT_THROW(row->MMVolatility = 1000.5, Core::QVExcept);
    EXPECT_EQ(row->MMVolatility.Get(), 12);
    row->MMVolatility = 1000;
    EXPECT_EQ(row->MMVolatility.Get(), 1000);
    // The same value again: no notification. NaN in a plain column always notifies.
    const int seen = mm.count;
    row->MMVolatility = 1000;
    EXPECT_EQ(mm.count, seen);
    row->OrsinIV = std::numeric_limits<double>::quiet_NaN();
    row->OrsinIV = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(iv.count, 2);
    EXPECT_FALSE(row->OrsinIV.IsEmpty());
    row->OrsinIV.Clear();
    EXPECT_EQ(row->OrsinIV.Get(), 0);
    EXPECT_EQ(iv.count, 3);

    auto ex = VolatilityEditorEx::Create();
    // Refresh and CalcCoef store nothing and notify.
    Counter refresh(ex->Refresh), coef(ex->CalcCoef), coefValue(ex->OrsinCoef);
    ex->Refresh = true;
    ex->CalcCoef = true;
    EXPECT_FALSE(ex->Refresh.Get());
    EXPECT_FALSE(ex->CalcCoef.Get());
    EXPECT_EQ(refresh.count, 1);
    EXPECT_EQ(coef.count, 1);
    ex->Refresh = false;
    EXPECT_EQ(refresh.count, 1);
    // Clear of a coefficient stores 0 and notifies.
    ex->OrsinCoef.Clear();
    EXPECT_EQ(ex->OrsinCoef.Get(), 0);
    EXPECT_EQ(coefValue.count, 1);
    // MinutesToExpiration is stored before work mode too (a layout is read then).
    ex->MinutesToExpiration = 5000;
    EXPECT_EQ(ex->MinutesToExpiration.Get(), 5000);
    ex->MinutesToExpiration.Set(6000, true);
    EXPECT_EQ(ex->MinutesToExpiration.Get(), 6000);
    // Refusals.
    EXPECT_THROW(ex->MinutesPerYear = 0, Core::QVExcept);
    EXPECT_THROW(ex->MinutesPerYear = -5, Core::QVExcept);
    EXPECT_THROW(ex->DefaultDayMinutes = 0, Core::QVExcept);
    EXPECT_THROW(ex->DefaultDayMinutes = 1441, Core::QVExcept);
    ex->DefaultDayMinutes = 1440;
    EXPECT_EQ(ex->MinutesPerYear.Get(), 347760);
    EXPECT_EQ(ex->DefaultDayMinutes.Get(), 1440);
    // A series given as the base empties the link and still notifies.
    Counter base(ex->BaseSymbol);
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Instr("WF"));
    ex->BaseSymbol.SetObject(underlying->OptionSeries.begin()->second);
    EXPECT_EQ(ex->BaseSymbol.Get(), nullptr);
    EXPECT_EQ(base.count, 1);
    // Setting the same target again notifies again.
    ex->BaseSymbol.Set(Instr("WF"));
    ex->BaseSymbol.Set(Instr("WF"));
    EXPECT_EQ(base.count, 3);
}

TEST_F(VolatilityEditorTest, ALayoutKeepsTheStoredAttributesOnly)
{
    auto ex = Open<VolatilityEditorEx>("WF", 4);
    ex->OrsinLevel = 31;
    ex->OrsinTilt2 = -2.5;
    ex->OrsinCoef2 = 0.8;
    ex->OrsinCoef.Set(0.7);
    ex->MinutesToExpiration = 7000;
    ex->Title = "Smile WF";
    const std::string xml = Saved(*ex);
    auto back = Restored<VolatilityEditorEx>(xml);
    EXPECT_EQ(back->OrsinLevel.Get(), 31);
    EXPECT_EQ(back->OrsinTilt2.Get(), -2.5);
    EXPECT_EQ(back->OrsinCoef2.Get(), 0.8);
    EXPECT_EQ(back->OrsinCoef.Get(), 1.0);  // not kept: the default
    EXPECT_EQ(back->MinutesToExpiration.Get(), 7000);
    EXPECT_EQ(back->AmountStrike.Get(), 4);
    EXPECT_EQ(back->Title.Get(), "Smile WF");
    EXPECT_EQ(back->BaseSymbol.Get(), Instr("WF"));
    EXPECT_TRUE(back->SelectedSeries.IsEmpty());
    EXPECT_EQ(back->OptionCall.GetSize(), 0u);
    back->SetMode(Core::bomWork);
    EXPECT_EQ(back->OptionCall.GetSize(), 9u);
    EXPECT_EQ(back->SelectedSeries.Get(), ex->SelectedSeries.Get());
}

}  // namespace
