// The instrument class tree: defaults, the getter hooks, quotes, expiry, the
// base instrument and the price-step helpers.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ClientBizObjLib/Instruments/Equity.h"
#include "ClientBizObjLib/Instruments/Futures.h"
#include "ClientBizObjLib/Instruments/Index.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "tests/ClientBizObjLib/Instruments/Records.h"

namespace {

using namespace InstrumentsTest;
using Exchange::Equity;
using Exchange::Futures;
using Exchange::Index;
using Exchange::Option;

class InstrumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterClasses(); }
};

TEST_F(InstrumentTest, NewFuturesHasItsDefaults)
{
    auto f = Futures::Create();
    EXPECT_EQ(f->PriceStepPrice.Get(), 1.0);
    EXPECT_EQ(f->LotVolume.Get(), 1);
    EXPECT_EQ(f->Bid.Get(), 0);
    EXPECT_EQ(f->PriceChangePrc.Get(), 0);
    EXPECT_TRUE(f->ExpDate.Get().is_not_a_date_time());
    EXPECT_TRUE(f->LastTime.Get().is_not_a_date_time());
    EXPECT_FALSE(f->IsPut.Get());
    EXPECT_EQ(f->InstrumentTypeName.Get(), "Futures");
    EXPECT_EQ(f->OptionTypeName.Get(), "");
    EXPECT_EQ(Equity::Create()->InstrumentTypeName.Get(), "Equity");
}

TEST_F(InstrumentTest, OptionTypeNameIsFilledOnceFromIsPut)
{
    auto o = Option::Create();
    o->IsPut.Set(true);
    EXPECT_EQ(o->OptionTypeName.Get(), "Put");
    o->IsPut.Set(false);
    EXPECT_EQ(o->OptionTypeName.Get(), "Put");
    EXPECT_EQ(Option::Create()->OptionTypeName.Get(), "Call");
}

TEST_F(InstrumentTest, PriceChangePrcKeepsItsLastValueWhenAnInputIsZero)
{
    auto f = Futures::Create();
    f->PrevSettlPrice.Set(80);
    f->Last.Set(100);
    EXPECT_DOUBLE_EQ(f->PriceChangePrc.Get(), 25);
    f->Last.Set(0);
    EXPECT_DOUBLE_EQ(f->PriceChangePrc.Get(), 25);
}

TEST_F(InstrumentTest, QuoteSetsOnlyTheValuesItCarries)
{
    auto f = Futures::Create();
    f->BidVolume.Set(7);
    Exchange::QuoteUpdate quote;
    quote.Bid = 99.5;
    quote.Ask = 100.5;
    f->ApplyQuote(quote);
    EXPECT_EQ(f->Bid.Get(), 99.5);
    EXPECT_EQ(f->Ask.Get(), 100.5);
    EXPECT_EQ(f->BidVolume.Get(), 7);
    EXPECT_EQ(f->Last.Get(), 0);
}

TEST_F(InstrumentTest, UnchangedTradeStillRenewsPriceChangePrcOnce)
{
    auto f = Futures::Create();
    Exchange::QuoteUpdate quote;
    quote.Trade = Exchange::QuoteTrade{10, 1, InDays(0), 0, 0};
    f->ApplyQuote(quote);

    int lastChanges = 0, changePrc = 0;
    f->Last.Subscribe([&](const Core::IAttrChangedInfo&) { ++lastChanges; });
    f->PriceChangePrc.Subscribe([&](const Core::IAttrChangedInfo&) { ++changePrc; });
    const Exchange::QuoteChange change = f->ApplyQuote(quote);
    EXPECT_EQ(lastChanges, 0);
    EXPECT_EQ(changePrc, 1);
    EXPECT_TRUE(change.Trade);
    EXPECT_TRUE(change.Changed.Empty());
}

TEST_F(InstrumentTest, ExpiryIsStrict)
{
    auto o = Option::Create();
    const auto now = InDays(3);
    o->ExpDate.Set(now);
    EXPECT_FALSE(o->IsExpired(now));
    EXPECT_TRUE(o->IsExpired(now + boost::posix_time::microseconds(1)));
    EXPECT_FALSE(Index::Create()->IsExpired(now + boost::posix_time::hours(100000)));
    EXPECT_FALSE(Futures::Create()->IsExpired(now));  // no expiry date: never expired
}

TEST_F(InstrumentTest, BaseInstrument)
{
    auto index = Index::Create();
    auto onIndex = Futures::Create();
    auto standAloneA = Futures::Create();
    auto standAloneB = Futures::Create();
    onIndex->ParentInstrument.Set(index);
    auto option = Option::Create();
    option->ParentInstrument.Set(onIndex);

    EXPECT_EQ(index->GetBaseInstrument(), index);
    EXPECT_EQ(onIndex->GetBaseInstrument(), index);
    EXPECT_EQ(option->GetBaseInstrument(), index);
    // A futures without an underlying is its own base: two of them never share one.
    EXPECT_EQ(standAloneA->GetBaseInstrument(), standAloneA);
    EXPECT_NE(standAloneA->GetBaseInstrument(), standAloneB->GetBaseInstrument());
    EXPECT_THROW(Option::Create()->GetBaseInstrument(), Core::QVExcept);
}

TEST_F(InstrumentTest, ParentInstrumentCopiesItsTicker)
{
    auto parent = Index::Create();
    parent->Ticker.Set("ABC");
    auto f = Futures::Create();
    f->ParentInstrument.Set(parent);
    EXPECT_EQ(f->ParentInstrumentTicker.Get(), "ABC");
    f->ParentInstrument.Set(nullptr);
    EXPECT_EQ(f->ParentInstrumentTicker.Get(), "ABC");
}

TEST_F(InstrumentTest, PriceStepHelpers)
{
    struct Case {
        double step, price, rounded;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.25, 10.6, 10.5}, {0.25, -10.6, -10.5}, {0.05, 12.37, 12.35}, {0.1, 5.3, 5.3},
        {0.01, 0.29, 0.29}, {5, 13.7, 10},        {0, 13.7, 13.7},      {nan, 13.7, 13.7},
        {0.5, 1e10, 1e10},  {1, -5e9, -5e9},  // quotients beyond 32 bits
    };
    auto f = Futures::Create();
    for (const Case& c : cases) {
        f->PriceStep.Set(c.step);
        EXPECT_DOUBLE_EQ(f->RoundToPriceStep(c.price), c.rounded) << c.price << " step " << c.step;
    }
    f->PriceStep.Set(0.5);
    f->PriceStepPrice.Set(10);
    EXPECT_DOUBLE_EQ(f->PriceToMoney(2.5), 50);
    for (double step : {0.0, -1.0, nan}) {
        f->PriceStep.Set(step);
        EXPECT_EQ(f->PriceToMoney(2.5), 0) << step;
    }
}

TEST_F(InstrumentTest, AttributeIdsOfAnOption)
{
    auto o = Option::Create();
    EXPECT_EQ(o->Ticker.GetID(), 2);
    EXPECT_EQ(o->StrikeT.GetID(), 33);
    EXPECT_EQ(o->Series.GetID(), 34);
    EXPECT_EQ(Futures::Create()->OptionSeriesCount.GetID(), 35);
}

TEST_F(InstrumentTest, AbstractClassesRefuseObjects)
{
    EXPECT_THROW(Core::Meta::ClassInfo<Exchange::Instrument>::Instance().CreateObject(), Core::QVExcept);
    EXPECT_THROW(Core::Meta::ClassInfo<Exchange::InstrumentWithOptions>::Instance().CreateObject(), Core::QVExcept);
}

}  // namespace
