#pragma once
// The calculators' tests: the accounts' catalogue and session, a futures
// "CF" (step 1, Last 100) with calls and puts of one series, "WF" with 21
// strikes in two series, "PF" with puts only, "MF" whose puts 95 and 105
// have no call, quotes sent through the data feed's handler, and a price
// model whose price the test sets (its greeks are fixed numbers) or the
// program's own.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Calculators/Module.h"
#include "ClientBizObjLib/Instruments/InstrumentFeed.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "tests/ClientBizObjLib/Accounting/AccountingFixture.h"

namespace CalculatorsTest {

using Calculators::CustomOptionCalcItem;
using Calculators::CustomOptionCalculator;

// Gives Price for every option with time left, and fixed greeks.
class FixedModel final : public Exchange::IOptionPriceModel {
public:
    using IOptionPriceModel::Calculate;
    bool Calculate(double S, double K, bool, double vol, double, const boost::posix_time::ptime& now,
                   const boost::posix_time::ptime& expiry, Exchange::OptionGreeks::Mask,
                   Exchange::OptionGreeks& out) const override
    {
        if (!(S > 0) || !(K > 0) || !(vol > 0) || expiry <= now)
            return false;
        out.Price = Price;
        out.Delta = 0.5;
        out.Gamma = 0.01;
        out.Theta = -0.2;
        out.Vega = 0.3;
        out.GammaChange = 0.002;
        return true;
    }
    Exchange::ImpVolResult SolveImpVolatility(double, double, bool, double, const boost::posix_time::ptime&,
                                              const boost::posix_time::ptime&, double) const override
    {
        return {Exchange::ImpVolStatus::Solved, 25};
    }
    static inline double Price = 7.37;
};

// The priced-option kernel's cases (the documented examples, the price step
// rule, expiry, no underlying price), run over every calculator row class:
// Row(ticker) makes a working row of the option, which is then priced.
struct KernelCase {
    const char* what;
    const char* ticker;
    double strike;
    double S;
    double model;
    double step;
    double stepPrice;
    bool expired;
    double theor;
    double premium;
    double right;
    double delta;
    double ggamma;
};
inline const KernelCase kKernelCases[] = {
    {"call, step truncation", "CFC100", 100, 105, 7.37, 0.25, 5, false, 7.25, 2.25, 145, 0.5, 2},
    {"put", "CFP110", 1500, 1480, 31.37, 0.5, 2, false, 31, 11, 124, 0.5, 2},
    {"below intrinsic", "CFC100", 100, 110.25, 10.2, 0.25, 5, false, 10, 0.25, 200, 0.5, 2},
    {"whole number of steps", "CFC100", 100, 105, 5.3, 0.1, 1, false, 5.3, 0.3, 53, 0.5, 2},
    {"step 0", "CFC100", 100, 105, 7.37, 0, 5, false, 7.37, 2.37, 0, 0.5, 2},
    {"expired in the money", "CFP90", 100, 96, 9.9, 0.5, 2, true, 4, 0, 16, 0, 0},
    // Nothing to price at: none of the earlier price's figures stays.
    {"underlying price 0", "CFC100", 100, 0, 7.37, 0.25, 5, false, 0, 0, 0, 0, 0},
    {"underlying price below 0", "CFC100", 100, -5, 7.37, 0.25, 5, false, 0, 0, 0, 0, 0},
};

struct Quote {
    double last = -1;
    double volatility = -1;
    double bid = -1;
};

class CalculatorFixture : public AccountingTest::AccountingFixture {
protected:
    // The calculators reach the process's money processor.
    CalculatorFixture() : AccountingFixture(Processors::Process) {}

    static void SetUpTestSuite()
    {
        AccountingFixture::SetUpTestSuite();
        static const bool registered = [] {
            Core::Meta::RegisterClasses(Domain::CalculatorsClasses());
            Core::Meta::BizObjFactory::Instance().InitializeClasses();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        AccountingFixture::SetUp();
        Remote::InitialInstrumentsResponse list;
        InstrumentsTest::InstrumentDataEx f = InstrumentsTest::FuturesRecord("CF", InstrumentsTest::InDays(90));
        f.Derived.push_back(InstrumentsTest::Group("CFC", InstrumentsTest::InDays(30), false, {90, 100, 110}));
        f.Derived.push_back(InstrumentsTest::Group("CFP", InstrumentsTest::InDays(30), true, {90, 100, 110}));
        list.Instruments.push_back(f);
        // WF: 21 strikes 50 to 150 by 5, two series; PF: puts only.
        InstrumentsTest::InstrumentDataEx w = InstrumentsTest::FuturesRecord("WF", InstrumentsTest::InDays(90));
        std::vector<double> strikes;
        for (double k = 50; k <= 150; k += 5)
            strikes.push_back(k);
        w.Derived.push_back(InstrumentsTest::Group("WFC1-", InstrumentsTest::InDays(20), false, strikes));
        w.Derived.push_back(InstrumentsTest::Group("WFP1-", InstrumentsTest::InDays(20), true, strikes));
        w.Derived.push_back(InstrumentsTest::Group("WFC2-", InstrumentsTest::InDays(50), false, strikes));
        w.Derived.push_back(InstrumentsTest::Group("WFP2-", InstrumentsTest::InDays(50), true, strikes));
        list.Instruments.push_back(w);
        InstrumentsTest::InstrumentDataEx p = InstrumentsTest::FuturesRecord("PF", InstrumentsTest::InDays(90));
        p.Derived.push_back(InstrumentsTest::Group("PFP", InstrumentsTest::InDays(20), true, {90, 100, 110}));
        list.Instruments.push_back(p);
        // MF: the puts 90 to 110 by 5, calls at 90, 100 and 110 only.
        InstrumentsTest::InstrumentDataEx m = InstrumentsTest::FuturesRecord("MF", InstrumentsTest::InDays(90));
        m.Derived.push_back(InstrumentsTest::Group("MFC", InstrumentsTest::InDays(20), false, {90, 100, 110}));
        m.Derived.push_back(InstrumentsTest::Group("MFP", InstrumentsTest::InDays(20), true, {90, 95, 100, 105, 110}));
        list.Instruments.push_back(m);
        Handle(list);
        Instr("CF")->Last = 100.0;
        Instr("WF")->Last = 102.0;
        Instr("PF")->Last = 100.0;
        Instr("MF")->Last = 100.0;
        for (const char* t : {"MFC90", "MFC100", "MFC110", "MFP90", "MFP95", "MFP100", "MFP105", "MFP110"}) {
            Instr(t)->Volatility = 30.0;
            Instr(t)->Last = 3.0;
        }
        for (double k : strikes)
            for (const char* side : {"WFC1-", "WFP1-", "WFC2-", "WFP2-"}) {
                Instr(side + std::to_string(static_cast<int>(k)))->Volatility = 30.0;
                Instr(side + std::to_string(static_cast<int>(k)))->Last = 4.0;
            }
        for (const char* t : {"CFC90", "CFC100", "CFC110", "CFP90", "CFP100", "CFP110"}) {
            Instr(t)->Volatility = 30.0;
            Instr(t)->Last = 5.0;
        }
    }
    void TearDown() override
    {
        Exchange::PriceModel::Instance().SetModel(
            std::make_unique<Exchange::BlackScholesPriceModel>(Exchange::PriceModel::Instance()));
        AccountingFixture::TearDown();
    }
    static void UseFixedModel(double price)
    {
        FixedModel::Price = price;
        Exchange::PriceModel::Instance().SetModel(std::make_unique<FixedModel>());
    }

    // price(row, S) prices the row at S, a volatility of 30 and now; by
    // default its Price. A row without Premium (a spread leg) is not asked
    // for one. The cases without an underlying price only where the row is
    // one the trader prices (unpriced): a spread leg's values stay there.
    template <class MakeRow, class PriceRow>
    void RunKernelTable(MakeRow&& makeRow, PriceRow&& price, bool unpriced = true)
    {
        for (const KernelCase& c : kKernelCases) {
            if (!unpriced && !(c.S > 0))
                continue;
            SCOPED_TRACE(c.what);
            auto option = std::dynamic_pointer_cast<Exchange::Option>(Instr(c.ticker));
            const double strike = option->Strike.Get(), step = option->PriceStep.Get(),
                         stepPrice = option->PriceStepPrice.Get();
            const Core::DateTime expiry = option->ExpDate.Get();
            option->Strike = c.strike;
            option->PriceStep = c.step;
            option->PriceStepPrice = c.stepPrice;
            if (c.expired)
                option->ExpDate = Core::Now() - boost::posix_time::hours(1);
            UseFixedModel(c.model);
            auto row = makeRow(c.ticker);
            ASSERT_TRUE(row);
            // The figures of an earlier price first.
            price(*row, 90.0);
            ASSERT_NE(row->TheorPrice.Get(), 0);
            price(*row, c.S);
            EXPECT_NEAR(row->TheorPrice.Get(), c.theor, 1e-9);
            if constexpr (requires { row->Premium; }) {
                EXPECT_NEAR(row->Premium.Get(), c.premium, 1e-9);
            }
            EXPECT_NEAR(row->RightPrice.Get(), c.right, 1e-9);
            EXPECT_NEAR(row->Delta.Get(), c.delta, 1e-9);
            EXPECT_DOUBLE_EQ(row->Gamma.Get(), c.ggamma == 0 ? 0 : 0.01);
            EXPECT_DOUBLE_EQ(row->Vega.Get(), c.ggamma == 0 ? 0 : 0.3);
            EXPECT_DOUBLE_EQ(row->GGamma.Get(), c.ggamma);
            option->Strike = strike;
            option->PriceStep = step;
            option->PriceStepPrice = stepPrice;
            option->ExpDate = expiry;
        }
    }
    template <class MakeRow>
    void RunKernelTable(MakeRow&& makeRow)
    {
        RunKernelTable(std::forward<MakeRow>(makeRow), [](auto& row, double S) { row.Price(S, 30, Core::Now()); });
    }

    static std::shared_ptr<CustomOptionCalculator> OpenCalculator()
    {
        auto calculator = CustomOptionCalculator::Create();
        calculator->SetMode(Core::bomWork);
        return calculator;
    }

    // One feed packet: the quote reaches the instrument through the data
    // feed, which raises its quote signal.
    void Send(const std::string& ticker, const Quote& q)
    {
        std::shared_ptr<Exchange::Instrument> instrument = Instr(ticker);
        Remote::FeedSubscriptionData e;
        e.RequestId = Remote::RemoteDataFeed::Instance().GetInstrumentFeed(*instrument).GetRequestId();
        if (q.bid >= 0) {
            e.Tick.Bid = InstrumentsTest::Dec(q.bid);
            e.Tick.Mask |= Exchange::Tick::BidBit;
        }
        if (q.volatility >= 0) {
            e.Tick.Volatility = InstrumentsTest::Dec(q.volatility);
            e.Tick.Mask |= Exchange::Tick::VolatilityBit;
        }
        if (q.last >= 0) {
            e.Tick.Mask |= Exchange::Tick::LastTradeBit;
            e.Tick.Last = InstrumentsTest::Dec(q.last);
            e.Tick.OpenInterest = InstrumentsTest::Dec(instrument->OpenInterest.Get());
            e.Tick.LastTime = Core::Now();
        }
        Remote::FeedResponse feed;
        feed.Subscriptions.push_back(e);
        Handle(feed);
    }
};

}  // namespace CalculatorsTest
