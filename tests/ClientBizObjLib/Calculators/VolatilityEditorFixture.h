#pragma once
// The volatility editors' tests: editors opened in work mode on an
// underlying of the calculators' market, their rows by strike, quotes set on
// an option, the price model's own implied volatility of a price, and a
// watch on what draws an editor's chart.
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/TimeService.h"
#include "Protocol/Session/ServerPort.h"
#include "tests/ClientBizObjLib/Calculators/CalculatorFixture.h"

namespace CalculatorsTest {

using Calculators::SmileFrame;
using Calculators::SmileParams;
using Calculators::VolatilityEditor;
using Calculators::VolatilityEditorEx;
using Calculators::VolatilityEditorItem;
using Strikes = std::vector<double>;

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
};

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

}  // namespace CalculatorsTest
