// The volatility editors: every attribute's id, type, storage and hook
// over the calculators' classes, the smile's formula, the rows built around
// the underlying's price with the market's implied volatilities and both
// smiles, the attributes' edge cases, what a layout keeps, and "Save".
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gtest/gtest.h>

#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/Smile.h"
#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"
#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Session/ServerPort.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"

namespace {

using namespace CalculatorsTest;
using Calculators::SmileFrame;
using Calculators::SmileParams;
using Calculators::VolatilityEditor;
using Calculators::VolatilityEditorEx;
using Calculators::VolatilityEditorItem;
using Strikes = std::vector<double>;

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

class VolatilityEditorTest : public CalculatorFixture {
protected:
    void TearDown() override
    {
        Remote::ServerPort::Instance().Call = nullptr;
        CalculatorFixture::TearDown();
    }

    template <class E = VolatilityEditor>
    static std::shared_ptr<E> Open(const std::string& base, int amount = 10)
    {
        auto editor = E::Create();
        editor->AmountStrike = amount;
        editor->BaseSymbol.Set(Instr(base));
        editor->SetMode(Core::bomWork);
        return editor;
    }
    template <class E>
    static Strikes StrikesOf(const E& editor)
    {
        Strikes out;
        for (const auto& row : editor.OptionCall)
            out.push_back(row->Ticker.Get()->Strike.Get());
        return out;
    }
    template <class E>
    static std::shared_ptr<typename E::Item> Row(const E& editor, double strike)
    {
        for (const auto& row : editor.OptionCall)
            if (row->Ticker.Get()->Strike.Get() == strike)
                return row;
        return nullptr;
    }
    static void Quote(const std::string& ticker, double bid, double ask)
    {
        Instr(ticker)->Bid = bid;
        Instr(ticker)->Ask = ask;
    }
    // The model's implied volatility of a price of the option at F now.
    static double Solve(const std::string& ticker, double price, double F)
    {
        auto option = Instr(ticker);
        const auto r = Exchange::PriceModel::Instance().GetModel()->SolveImpVolatility(
            F, option->Strike.Get(), option->IsPut.Get(), price, Core::Now(), option->ExpDate.Get(), 0);
        return r.Status == Exchange::ImpVolStatus::Solved ? r.Volatility : 0;
    }
    static std::string Saved(Core::IBizObj& editor)
    {
        boost::property_tree::ptree doc;
        Core::Persistent::XmlMapperWriter::SaveObject(editor, doc.add_child("Object", {}));
        std::ostringstream out;
        boost::property_tree::write_xml(out, doc);
        return out.str();
    }
    template <class E>
    static std::shared_ptr<E> Restored(const std::string& xml)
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

TEST_F(VolatilityEditorTest, TheSmileTable)
{
    // F 100, T 0.25 (sqrt 0.5), strikes 50 to 150.
    const SmileFrame frame(100, 0.25, 50, 150);
    const double x120 = std::log(1.2) / 0.5;
    struct Case {
        const char* what;
        SmileParams p;
        double K;
        double expected;
    };
    const Case cases[] = {
        {"at the money: Level", {30, 5, 7}, 100, 30},
        {"tilt", {30, 5, 0}, 120, 30 + 5 * x120},
        {"tilt is odd in x", {30, 5, 0}, 100 / 1.2, 30 - 5 * x120},
        {"curve is even in x", {30, 0, 7}, 100 / 1.2, 30 + 7 * x120 * x120},
        {"all three", {25, -4, 6}, 120, 25 - 4 * x120 + 6 * x120 * x120},
        {"right wing flat beyond the highest strike", {30, 5, 7}, 400, frame.Volatility({30, 5, 7}, 150)},
        {"left wing flat below the lowest strike", {30, 5, 7}, 10, frame.Volatility({30, 5, 7}, 50)},
        {"floor", {1, 40, 0}, 50, Calculators::kMinSmileVolatility},
        {"floor of a negative level", {-5, 0, 0}, 100, Calculators::kMinSmileVolatility},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(frame.Volatility(c.p, c.K), c.expected, 1e-12);
    }
    EXPECT_NE(frame.Volatility({30, 5, 7}, 150), frame.Volatility({30, 5, 7}, 145));
    // Without a price or time left the smile is Level.
    EXPECT_EQ(SmileFrame(0, 0.25, 50, 150).Volatility({30, 5, 7}, 120), 30);
    EXPECT_EQ(SmileFrame(100, 0, 50, 150).Volatility({30, 5, 7}, 120), 30);
}

TEST_F(VolatilityEditorTest, TheRowsAreTheCallsAroundThePriceWithTheirPutsAndTheServersDefaults)
{
    Instr("WFC1-95")->MMVolatility = 31.5;
    Instr("WFC1-95")->PosVolatility = 29;
    auto editor = Open("WF", 3);  // WF at 102: nearest strike 100
    EXPECT_EQ(StrikesOf(*editor), (Strikes{85, 90, 95, 100, 105, 110, 115}));
    for (const auto& row : editor->OptionCall) {
        const double k = row->Ticker.Get()->Strike.Get();
        EXPECT_TRUE(row->PutTicker.Get()->IsPut.Get());
        EXPECT_EQ(row->PutTicker.Get()->Strike.Get(), k);
        EXPECT_EQ(row->StrikeNearFutures.Get(), k == 100 || k == 105) << k;
    }
    EXPECT_EQ(Row(*editor, 95)->MMVolatility.Get(), 31.5);
    EXPECT_EQ(Row(*editor, 95)->PosVolatility.Get(), 29);
    EXPECT_EQ(Row(*editor, 90)->MMVolatility.Get(), 0);
    EXPECT_EQ(editor->FuturesLast.Get(), 102);
    EXPECT_EQ(editor->SeriesExpDate.Get(), Instr("WFC1-100")->ExpDate.Get());

    // AmountStrike builds again; 10 shows the whole series; out of range is refused.
    editor->AmountStrike = 10;
    EXPECT_EQ(editor->OptionCall.GetSize(), 21u);
    EXPECT_THROW(editor->AmountStrike = 51, Core::QVExcept);
    EXPECT_THROW(editor->AmountStrike = -1, Core::QVExcept);
    EXPECT_EQ(editor->AmountStrike.Get(), 10);
    // Another series of the same underlying.
    auto underlying = std::dynamic_pointer_cast<Exchange::InstrumentWithOptions>(Instr("WF"));
    editor->SelectedSeries.Set(std::next(underlying->OptionSeries.begin())->second);
    EXPECT_EQ(Row(*editor, 100)->Ticker.Get()->Ticker.Get(), "WFC2-100");
    EXPECT_EQ(editor->SeriesExpDate.Get(), Instr("WFC2-100")->ExpDate.Get());
}

TEST_F(VolatilityEditorTest, AnOptionAsTheBaseStandsForItsUnderlyingAndSeries)
{
    for (bool beforeWork : {true, false}) {
        SCOPED_TRACE(beforeWork ? "set before work mode" : "set in work mode");
        auto editor = VolatilityEditor::Create();
        editor->AmountStrike = 1;
        if (beforeWork)
            editor->BaseSymbol.Set(Instr("WFP2-100"));
        editor->SetMode(Core::bomWork);
        if (!beforeWork)
            editor->BaseSymbol.Set(Instr("WFP2-100"));
        EXPECT_EQ(editor->BaseSymbol.Get(), Instr("WF"));
        EXPECT_EQ(StrikesOf(*editor), (Strikes{95, 100, 105}));
        EXPECT_EQ(Row(*editor, 100)->Ticker.Get()->Ticker.Get(), "WFC2-100");
    }
    // An instrument without series leaves no rows and no series.
    auto editor = Open("WF", 1);
    editor->BaseSymbol.Set(Instr("WFC1-100"));  // an option: its own underlying again
    EXPECT_EQ(editor->OptionCall.GetSize(), 3u);
    editor->BaseSymbol.Set(Instr("PF"));  // puts only: no call rows
    EXPECT_EQ(editor->OptionCall.GetSize(), 0u);
}

TEST_F(VolatilityEditorTest, RowsShowTheMarketsImpliedVolatilitiesAndBothSmiles)
{
    Quote("WFC1-100", 3.9, 4.3);
    Quote("WFP1-100", 2.1, 2.5);
    Quote("WFC1-105", 1.6, 0);  // an ask missing
    auto editor = Open("WF", 2);
    editor->OrsinLevel = 30;
    editor->OrsinTilt = 4;
    editor->OrsinLevel2 = 28;
    editor->OrsinCurve2 = 3;
    const SmileFrame frame = editor->Frame();
    auto atm = Row(*editor, 100);
    EXPECT_NEAR(atm->CBidIV.Get(), Solve("WFC1-100", 3.9, 102), 1e-9);
    EXPECT_NEAR(atm->CAskIV.Get(), Solve("WFC1-100", 4.3, 102), 1e-9);
    EXPECT_NEAR(atm->PBidIV.Get(), Solve("WFP1-100", 2.1, 102), 1e-9);
    EXPECT_NEAR(atm->PAskIV.Get(), Solve("WFP1-100", 2.5, 102), 1e-9);
    EXPECT_GT(atm->CBidIV.Get(), 5);
    EXPECT_LT(atm->CBidIV.Get(), atm->CAskIV.Get());
    auto above = Row(*editor, 105);
    EXPECT_GT(above->CBidIV.Get(), 0);
    EXPECT_EQ(above->CAskIV.Get(), 0);  // no quote: 0
    EXPECT_EQ(above->DCAskIV.Get(), 0);
    EXPECT_EQ(Row(*editor, 90)->CBidIV.Get(), 0);
    // A price below the option's worth has no solution: 0.
    Quote("WFC1-90", 0.01, 0);
    editor->Refresh = true;
    EXPECT_EQ(Row(*editor, 90)->CBidIV.Get(), 0);

    for (const auto& row : editor->OptionCall) {
        const double k = row->Ticker.Get()->Strike.Get();
        SCOPED_TRACE(k);
        EXPECT_NEAR(row->OrsinIV.Get(), frame.Volatility({30, 4, 0}, k), 1e-12);
        EXPECT_NEAR(row->OrsinIV2.Get(), frame.Volatility({28, 0, 3}, k), 1e-12);
        EXPECT_NEAR(row->DOrsinIV.Get(), row->OrsinIV.Get() - editor->CSIV.Get(), 1e-12);
        EXPECT_NEAR(row->DOrsinIV2.Get(), row->OrsinIV2.Get() - editor->CSIV.Get(), 1e-12);
    }
    // CSIV: the mean of the four at the strike nearest the price.
    const double mid = (atm->CBidIV.Get() + atm->CAskIV.Get() + atm->PBidIV.Get() + atm->PAskIV.Get()) / 4;
    EXPECT_NEAR(editor->CSIV.Get(), mid, 1e-12);
    EXPECT_NEAR(atm->DIV.Get(), mid - atm->OrsinIV.Get(), 1e-12);
    EXPECT_NEAR(atm->DCBidIV.Get(), atm->CBidIV.Get() - atm->OrsinIV.Get(), 1e-12);
    // A typed CSIV stays; 0 computes it again.
    editor->CSIV = 25;
    editor->Refresh = true;
    EXPECT_EQ(editor->CSIV.Get(), 25);
    EXPECT_NEAR(atm->DOrsinIV.Get(), atm->OrsinIV.Get() - 25, 1e-12);
    editor->CSIV = 0;
    EXPECT_NEAR(editor->CSIV.Get(), mid, 1e-12);
}

TEST_F(VolatilityEditorTest, ASmileParameterMovesItsColumnAtOnceAndANonNumberIsRefused)
{
    auto editor = Open("WF", 2);
    editor->OrsinLevel = 30;
    const double before = Row(*editor, 110)->OrsinIV.Get();
    editor->OrsinTilt = 6;
    EXPECT_GT(Row(*editor, 110)->OrsinIV.Get(), before);
    EXPECT_LT(Row(*editor, 90)->OrsinIV.Get(), before);
    EXPECT_NEAR(Row(*editor, 110)->OrsinIV2.Get(), Calculators::kMinSmileVolatility, 1e-12);  // set 2 untouched
    for (Core::DoubleAttr<VolatilityEditor, 8>* attr : {&editor->OrsinTilt}) {
        EXPECT_THROW(attr->Set(std::numeric_limits<double>::quiet_NaN()), Core::QVExcept);
        EXPECT_THROW(attr->Set(std::numeric_limits<double>::infinity()), Core::QVExcept);
        EXPECT_EQ(attr->Get(), 6);
    }
    EXPECT_THROW(editor->OrsinCurve2 = std::numeric_limits<double>::quiet_NaN(), Core::QVExcept);
    EXPECT_THROW(editor->CSIV = std::numeric_limits<double>::infinity(), Core::QVExcept);
    // A futures price moves the smile's centre.
    editor->FuturesLast = 110;
    EXPECT_NEAR(Row(*editor, 110)->OrsinIV.Get(), 30, 1e-12);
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

TEST_F(VolatilityEditorTest, TheCoefficientsFollowTheTradingMinutes)
{
    auto ex = Open<VolatilityEditorEx>("WF", 1);
    ex->OrsinLevel = 30;
    ex->OrsinCoefActive = true;
    ex->MinutesToExpiration = 10000;
    const double years = Exchange::YearFraction(Calculators::DateWithTimeOfDay(ex->CalcDate.Get(), Core::Now()),
                                                ex->SeriesExpDate.Get());
    const double c = std::sqrt((10000.0 / 347760.0) / years);
    EXPECT_NEAR(ex->OrsinCoef.Get(), c, 1e-12);
    EXPECT_EQ(ex->Orsin2Coef.Get(), 1.0);  // its set is not active
    EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), c * ex->Frame().Volatility({30, 0, 0}, 100), 1e-9);
    ex->MinutesPerYear = 2 * 347760;
    ex->CalcCoef = true;
    EXPECT_NEAR(ex->OrsinCoef.Get(), c / std::sqrt(2.0), 1e-12);
}

// What draws an editor's chart follows its picture inputs: every change of
// the picture must notify one of them.
template <class E>
struct PictureWatch {
    explicit PictureWatch(E& editor)
    {
        for (Core::IAttr* attr : editor.PictureInputs())
            Core::Subscribe(
                *attr, [this](const Core::IAttrChangedInfo&) { ++count; }, guard.Get());
    }
    int count = 0;
    Core::ConnectionGuard guard;
};

TEST_F(VolatilityEditorTest, ACoefficientOrItsSwitchScalesItsSmileAtOnceAndTheChartFollows)
{
    auto ex = Open<VolatilityEditorEx>("WF", 1);
    ex->OrsinLevel = 30;
    ex->OrsinLevel2 = 20;
    const double smile1 = Row(*ex, 100)->OrsinIV.Get(), smile2 = Row(*ex, 100)->OrsinIV2.Get();
    PictureWatch chart(*ex);
    const auto curve1 = [&] { return ex->Picture(5).Smile1.front().second; };
    ex->OrsinCoef = 0.5;  // its set is not active: no change
    EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), smile1, 1e-12);
    const struct {
        const char* step;
        std::function<void()> act;
        double expected1, expected2;
    } steps[] = {
        {"smile 1 active", [&] { ex->OrsinCoefActive = true; }, 0.5 * smile1, smile2},
        {"its coefficient", [&] { ex->OrsinCoef = 0.8; }, 0.8 * smile1, smile2},
        {"smile 2 active",
         [&] {
             ex->Orsin2Coef = 1.5;
             ex->Orsin2CoefActive = true;
         },
         0.8 * smile1, 1.5 * smile2},
        {"smile 1 off", [&] { ex->OrsinCoefActive = false; }, smile1, 1.5 * smile2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const int seen = chart.count;
        step.act();
        EXPECT_NEAR(Row(*ex, 100)->OrsinIV.Get(), step.expected1, 1e-9);
        EXPECT_NEAR(Row(*ex, 100)->OrsinIV2.Get(), step.expected2, 1e-9);
        EXPECT_NEAR(curve1(), step.expected1 * ex->Frame().Volatility(ex->Smile1(), 95) / smile1, 1e-9);
        EXPECT_GT(chart.count, seen);
    }
}

TEST_F(VolatilityEditorTest, AutorefreshComputesTheRowsAgainEveryRefreshtimeAndItsChartFollows)
{
    auto editor = Open("WF", 1);
    editor->Refreshtime = 2;
    editor->Autorefresh = true;
    PictureWatch chart(*editor);
    // Away from the centre strike: CSIV and the futures price stay as they are.
    Quote("WFC1-95", 8.5, 9);
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), 0);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), 0);
    EXPECT_EQ(chart.count, 0);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(1));
    EXPECT_GT(Row(*editor, 95)->CBidIV.Get(), 0);
    EXPECT_GT(chart.count, 0);  // the chart draws the new market points
    // Off: the rows stay.
    editor->Autorefresh = false;
    const double bid = Row(*editor, 95)->CBidIV.Get();
    Quote("WFC1-95", 8.7, 9.2);
    Core::GetTimeService().SetTime(Core::Now() + boost::posix_time::seconds(5));
    EXPECT_EQ(Row(*editor, 95)->CBidIV.Get(), bid);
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

TEST_F(VolatilityEditorTest, SaveSendsOneCallPerRowWithVolatilitiesAfterCheckingThemAll)
{
    std::vector<Remote::SessionCall> calls;
    int failAt = -1;
    Remote::ServerPort::Instance().Call = [&](const Remote::SessionCall& call) {
        if (static_cast<int>(calls.size()) == failAt)
            throw std::runtime_error("Not connected to the server");
        calls.push_back(call);
    };
    auto editor = Open("WF", 2);
    for (const auto& row : editor->OptionCall) {
        row->MMVolatility = 0;
        row->PosVolatility = 0;
    }
    calls.clear();  // the rows' quote subscriptions
    std::vector<std::string> messages;
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Nothing to save"});
    EXPECT_TRUE(calls.empty());

    Row(*editor, 95)->MMVolatility = 31.25;
    Row(*editor, 105)->PosVolatility = 27;
    messages.clear();
    EXPECT_TRUE(editor->Save(messages));
    EXPECT_EQ(messages, std::vector<std::string>{"Saved 2 volatilities on server"});
    ASSERT_EQ(calls.size(), 2u);
    const auto D = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[0]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-95", D(31.25), D(0)}));
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[1]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-105", D(0), D(27)}));

    // A call that fails says which were saved.
    calls.clear();
    failAt = 1;
    messages.clear();
    EXPECT_FALSE(editor->Save(messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Saved 1 of 2 volatilities on server: WFC1-95; 'WFC1-105' failed: Not connected to the server");
}

TEST_F(VolatilityEditorTest, RowsTakeTheServersDefaultsAsTheyComeBackSoASaveSendsNoStaleOnes)
{
    std::vector<Remote::SessionCall> calls;
    Remote::ServerPort::Instance().Call = [&](const Remote::SessionCall& call) { calls.push_back(call); };
    Instr("WFC1-95")->MMVolatility = 20.0;
    Instr("WFC1-95")->PosVolatility = 21.0;
    // Two editors of the same series: the plain one and the one with coefficients.
    auto first = Open("WF", 1);
    auto second = Open<VolatilityEditorEx>("WF", 1);
    Row(*first, 95)->MMVolatility = 31;
    std::vector<std::string> messages;
    ASSERT_TRUE(first->Save(messages));
    // The server's answer (packet 28) sets the instrument's defaults.
    Instr("WFC1-95")->MMVolatility = 31.0;
    EXPECT_EQ(Row(*second, 95)->MMVolatility.Get(), 31);
    EXPECT_EQ(Row(*second, 95)->PosVolatility.Get(), 21);
    // Typed or taken, a default's distance from smile 1 follows at once.
    EXPECT_NEAR(Row(*first, 95)->DMMVolatility.Get(), 31 - Row(*first, 95)->OrsinIV.Get(), 1e-12);
    EXPECT_EQ(Row(*first, 105)->DMMVolatility.Get(), 0);  // none: no distance
    EXPECT_NEAR(Row(*second, 95)->DMMVolatility.Get(), 31 - Row(*second, 95)->OrsinIV.Get(), 1e-12);
    Row(*second, 105)->PosVolatility = 27;
    EXPECT_NEAR(Row(*second, 105)->DPosVolatility.Get(), 27 - Row(*second, 105)->OrsinIV.Get(), 1e-12);
    // The other editor saves another row: the first one's value stays.
    calls.clear();
    ASSERT_TRUE(second->Save(messages));
    const auto D = [](double v) { return Remote::Decimal::FromDouble(v, Remote::Decimal::OutOfRange::Throw); };
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(std::get<Remote::Calls::SetDefVolatility>(calls[0]),
              (Remote::Calls::SetDefVolatility{"", "WFC1-95", D(31), D(21)}));
    // Rows built again follow the new calls only.
    first->AmountStrike = 0;
    Instr("WFC1-95")->MMVolatility = 40.0;
    EXPECT_EQ(first->OptionCall.GetSize(), 1u);
    EXPECT_EQ(Row(*second, 95)->MMVolatility.Get(), 40);
}

}  // namespace
