#pragma once
// One option cell of an option desk row: the option shown and its prices
// (Bid, Ask, Last, the model's price TPrice) or, in volatility mode, their
// implied volatilities and the option's model volatility, with its open
// interest. UI thread only.
#include <array>
#include <memory>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/Pricing/OptionPriceModel.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Exchange {
class OptionSeries;
}

namespace Desks {

class OptionDeskRowInstrument final : public Core::BizObjImpl<OptionDeskRowInstrument, Core::BizObj> {
public:
    Exchange::InstrumentAttr<OptionDeskRowInstrument, Exchange::Instrument, 0> Symbol;
    Core::DoubleAttr<OptionDeskRowInstrument, 1> Bid;
    Core::DoubleAttr<OptionDeskRowInstrument, 2> Ask;
    Core::DoubleAttr<OptionDeskRowInstrument, 3> Last;
    Core::DoubleAttr<OptionDeskRowInstrument, 4> TPrice;
    Core::DoubleAttr<OptionDeskRowInstrument, 5> OI;

    // What the cell shows: ValueType's ids.
    enum ValueKind : std::int64_t { kPoint = 0, kVolatility = 1 };

    ~OptionDeskRowInstrument() override;
    static void DeclareAttrs(Decl& d);

    // A new cell in work mode showing the series' option of that side at
    // exactly this strike (empty when the series has none); a cell with an
    // option starts its quote feed and shows its prices.
    static std::shared_ptr<OptionDeskRowInstrument> CreateCell(const Exchange::OptionSeries& series, double strike,
                                                               bool isPut);

    // OI, then the prices (kPoint) or the volatilities (kVolatility); any
    // other kind refreshes OI only. Nothing without an option. Values equal
    // to the shown ones notify nothing.
    void Refresh(std::int64_t valueType);
    // Bid, Ask and Last as implied volatilities at the time (not a date:
    // the server's current time), TPrice as the option's model volatility.
    void RefreshVolatilities(Core::DateTime time);
    // The implied volatility in percent of the price at the time; 0 when
    // the price is below the option's step or not positive, the underlying
    // has no price, or no volatility gives the price. A status other than
    // solved is logged once for each change of it, per price of the cell.
    enum class PriceKind { Bid, Ask, Last };
    double ImpliedVolatilityOf(double price, Core::DateTime time, PriceKind kind = PriceKind::Last);

private:
    std::array<Exchange::ImpVolStatus, 3> loggedStatus_{Exchange::ImpVolStatus::Solved, Exchange::ImpVolStatus::Solved,
                                                        Exchange::ImpVolStatus::Solved};
};

}  // namespace Desks
