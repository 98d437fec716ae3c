#pragma once
// The volatility chart: the implied volatility against strike of option
// series, one item per series (VolatilityChartItem), each drawn at its bid,
// ask and last prices for AmountStrike strikes each side of the money
// (0 to 50, 5 at first).
//
// An option added to the chart brings its own series, an underlying every
// one of its series; a series already on the chart is not added twice.
// Setting Symbol adds the instrument's series the same way: at once in work
// mode, else when the chart enters work mode (a chart built for an
// instrument). A layout keeps the items and AmountStrike; once the
// instrument list is there, the items follow their series again and an item
// whose option the server no longer has is dropped. An item that leaves the
// chart stops following quotes. UI thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentAttr.h"
#include "ClientBizObjLib/OptionCharts/VolatilityChartItem.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "Platform/Signals/Connection.h"

namespace Exchange {
class Option;
class OptionSeries;
}  // namespace Exchange

namespace Charts {

class VolatilityChart final : public Core::BizObjImpl<VolatilityChart, Core::BizObj> {
public:
    static constexpr int kMaxAmountStrike = 50;

    Core::One2ManyAssocAttr<VolatilityChart, VolatilityChartItem, 0> Items;
    // The instrument whose series were asked for last.
    Exchange::InstrumentAttr<VolatilityChart, Exchange::Instrument, 1> Symbol;
    Core::LongAttr<VolatilityChart, 2> AmountStrike{VolatilityChartItem::kDefaultAmountStrike};

    VolatilityChart();
    ~VolatilityChart() override;
    static void DeclareAttrs(Decl& d);
    void OnModeChanged(Core::BizObjMode mode) override;

    // Adds an item for each series of the instrument that the chart does not
    // show yet and answers how many; an instrument without series adds
    // "{ticker} has no option series" to messages.
    std::size_t AddSeriesOf(const std::shared_ptr<Exchange::Instrument>& instrument,
                            std::vector<std::string>& messages);
    // The item of the series, or empty.
    VolatilityChartItemPtr FindItem(const Exchange::OptionSeries& series) const;

private:
    void OnSymbolSet(std::shared_ptr<Exchange::Instrument>& instrument);
    bool OnAmountStrikeSet(int& stored, const int& value);
    void OnItemRemoved(VolatilityChartItemPtr& item);
    bool AddSeries(const std::shared_ptr<Exchange::OptionSeries>& series,
                   const std::shared_ptr<Exchange::Option>& named);
    void DropLostItems();

    // Set while a Symbol set outside work mode waits for it.
    bool symbolPending_ = false;
    sigslot::scoped_connection listLoaded_;
};

using VolatilityChartPtr = std::shared_ptr<VolatilityChart>;

}  // namespace Charts
