#pragma once
// A tradable instrument as the server publishes it: its identity, its place in
// the derivation tree (underlying and derived instruments) and its market
// data. Abstract: the concrete kinds are Futures, Index, Equity and Option.
#include <memory>
#include <mutex>
#include <string>

#include "ClientBizObjLib/Instruments/QuoteChange.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"

namespace sigslot {
template <class Lockable, class... Args>
class signal_base;
}

namespace Exchange {

class MarketDepth;
struct InstrumentDataEx;
class InstrumentProvider;

// The highest default volatility (percent) an option holds, the server's
// (MMVolatility, PosVolatility) and the trader's own alike.
inline constexpr double kMaxDefaultVolatility = 1000;
// Whether an option may hold the value as a default volatility: a number
// from 0 to kMaxDefaultVolatility.
bool IsDefaultVolatility(double value) noexcept;

class Instrument : public Core::BizObjImpl<Instrument, Core::BizObj, Core::Meta::ClassKind::Abstract> {
public:
    // Tens of thousands come with one instrument list, and the catalogue
    // keeps them for the run.
    static constexpr bool kLongLived = true;

    Core::StringAttr<Instrument, 0> Ticker;
    Core::StringAttr<Instrument, 1> FullName;
    Core::StringAttr<Instrument, 2> ParentInstrumentTicker;
    // Weak: the provider keeps every instrument for the run, and a strong link
    // back to the holder of the Derived list would make a cycle.
    Core::One2OneAssocAttr<Instrument, Instrument, Core::HoldWeak, 3> ParentInstrument;
    Core::One2ManyAssocAttr<Instrument, Instrument, 4> Derived;
    Core::DoubleAttr<Instrument, 5> PriceStep;
    Core::DateTimeAttr<Instrument, 6> ExpDate;
    Core::DoubleAttr<Instrument, 7> Strike;
    Core::BoolAttr<Instrument, 8> IsPut;
    Core::DoubleAttr<Instrument, 9> PriceStepPrice{1.0};
    Core::DoubleAttr<Instrument, 10> Bid;
    Core::DoubleAttr<Instrument, 11> BidVolume;
    Core::DoubleAttr<Instrument, 12> Ask;
    Core::DoubleAttr<Instrument, 13> AskVolume;
    Core::DoubleAttr<Instrument, 14> Last;
    Core::DoubleAttr<Instrument, 15> LastVolume;
    Core::DateTimeAttr<Instrument, 16> LastTime;
    Core::DoubleAttr<Instrument, 17> DayVolume;
    Core::DoubleAttr<Instrument, 18> OpenInterest;
    Core::DoubleAttr<Instrument, 19> Volatility;
    Core::StringAttr<Instrument, 20> OptionTypeName;
    Core::StringAttr<Instrument, 21> InstrumentTypeName;
    Core::DoubleAttr<Instrument, 22> PrevSettlPrice;
    Core::DoubleAttr<Instrument, 23> PriceChangePrc;
    Core::StringAttr<Instrument, 24> SecBoard;
    Core::DoubleAttr<Instrument, 25> MMVolatility;
    Core::DoubleAttr<Instrument, 26> PosVolatility;
    Core::IntAttr<Instrument, 27> LotVolume{1};
    Core::DoubleAttr<Instrument, 28> LimitUp;
    Core::DoubleAttr<Instrument, 29> LimitDown;
    Core::DoubleAttr<Instrument, 30> BGM;
    Core::DoubleAttr<Instrument, 31> StrikeT;

    static void DeclareAttrs(Decl& d);

    // A new instrument of the record's type (1 to 4) with its common fields
    // and the board name; empty (logged) for any other type.
    static std::shared_ptr<Instrument> CreateFromData(const InstrumentDataEx& record, const std::string& boardName);

    virtual void AddDerivedInstrument(const std::shared_ptr<Instrument>& instrument) {}
    virtual void RemoveDerivedInstrument(const std::shared_ptr<Instrument>& instrument) {}
    // The root of the derivation chain: an index or equity itself, a futures'
    // underlying (a futures without one is its own base), an option's
    // underlying's base.
    virtual std::shared_ptr<Instrument> GetBaseInstrument() = 0;
    virtual int GetTypeCode() const = 0;
    // Strictly after the expiry date.
    virtual bool IsExpired(const Core::DateTime& now) const { return false; }
    virtual void CreateDerivedInstruments(InstrumentProvider& provider,
                                          const std::vector<InstrumentDataEx>& children) = 0;
    // Applies the values the quote carries and tells what changed; unchanged
    // values notify nothing; a trade always renews PriceChangePrc. The feed
    // calls it, then publishes the change to the quote listeners.
    QuoteChange ApplyQuote(const QuoteUpdate& quote);
    virtual int GetOptionSeriesCount() const { return 0; }
    virtual void UpdateFromData(const InstrumentDataEx& record) {}

    // The quote signal of this instrument's entry in the data feed (the
    // instrument holds none of its own): what each quote changed, never an
    // empty change, raised once the attributes are updated. Starts the quote
    // feed on first use. Listeners read the values from the instrument.
    sigslot::signal_base<std::mutex, const Instrument&, const QuoteChange&>& GetQuoteSignal();
    // This instrument's order book; starts its quote and depth feeds.
    MarketDepth& GetMarketDepth();
    // Keeps the quote attributes current: starts the quote feed.
    void SubscribeQuotes();

    // PriceStepPrice / PriceStep x amount; 0 for a step that is not positive
    // and finite.
    double PriceToMoney(double amount) const;
    // The price on the step grid (see Core::RoundToPriceStep).
    double RoundToPriceStep(double price) const;

protected:
    Instrument() = default;

private:
    void OnParentInstrument(std::shared_ptr<Instrument>& parent);
    void OnDerivedAdded(std::shared_ptr<Instrument>& instrument);
    void OnDerivedRemoved(std::shared_ptr<Instrument>& instrument);
    void FillOptionTypeName(std::string& stored);
    void FillInstrumentTypeName(std::string& stored);
    void ComputePriceChangePrc(double& stored);
};

using InstrumentPtr = std::shared_ptr<Instrument>;

}  // namespace Exchange
