#include "ClientBizObjLib/Desks/OptionDeskRow.h"

#include <algorithm>
#include <utility>

#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "CoreObjLib/TimeService.h"

namespace Desks {

OptionDeskRow::~OptionDeskRow() = default;

void OptionDeskRow::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Strike);
    COLVANE_ATTR(d, Symbol1);
    COLVANE_ATTR(d, Symbol2);
    COLVANE_ATTR(d, Symbol3);
    COLVANE_ATTR(d, StrikeNearFutures);
    COLVANE_ATTR(d, SelectedInstrument, Core::Meta::Stored);
}

std::vector<std::shared_ptr<Exchange::OptionSeries>>
OptionDeskRow::LiveSeries(const Exchange::InstrumentWithOptions& underlying)
{
    // An option is expired once its expiry is before the time (Option::IsExpired);
    // the catalogue keeps a series that expired while the program ran.
    const Core::DateTime now = Core::Now();
    std::vector<std::shared_ptr<Exchange::OptionSeries>> live;
    for (const auto& [expiry, series] : underlying.OptionSeries)
        if (!(expiry < now))
            live.push_back(series);
    return live;
}

std::vector<std::shared_ptr<Exchange::OptionSeries>>
OptionDeskRow::ShownSeries(const Exchange::InstrumentWithOptions& underlying)
{
    std::vector<std::shared_ptr<Exchange::OptionSeries>> live = LiveSeries(underlying);
    const std::shared_ptr<Exchange::OptionSeries> first = Exchange::DefaultSeries(underlying, Core::Now());
    const auto from = std::find(live.begin(), live.end(), first);
    if (from != live.end())
        live.erase(live.begin(), from);
    return live;
}

std::shared_ptr<OptionDeskRow> OptionDeskRow::CreateRow(const Exchange::InstrumentWithOptions& underlying,
                                                        double strike, bool isPut)
{
    auto row = Create();
    row->Strike.Set(strike);
    int column = 1;
    for (const auto& series : ShownSeries(underlying)) {
        if (column > 3)
            break;
        row->ReplaceCell(column++, *series, isPut);
    }
    return row;
}

void OptionDeskRow::ReplaceCell(int column, const Exchange::OptionSeries& series, bool isPut)
{
    if (column < 1 || column > 3)
        return;
    std::shared_ptr<OptionDeskRowInstrument> cell;
    if (series.GetOptionByStrike(isPut, Strike.Get()))
        cell = OptionDeskRowInstrument::CreateCell(series, Strike.Get(), isPut);
    switch (column) {
    case 1: Symbol1.Set(cell); break;
    case 2: Symbol2.Set(cell); break;
    default: Symbol3.Set(cell); break;
    }
}

void OptionDeskRow::RefreshRow(std::int64_t valueType)
{
    for (int column = 1; column <= 3; ++column)
        if (std::shared_ptr<OptionDeskRowInstrument> cell = Cell(column))
            cell->Refresh(valueType);
}

void OptionDeskRow::RefreshRowVolatilities(Core::DateTime time)
{
    for (int column = 1; column <= 3; ++column)
        if (std::shared_ptr<OptionDeskRowInstrument> cell = Cell(column))
            cell->RefreshVolatilities(time);
}

int OptionDeskRow::ColumnOf(std::string_view path)
{
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"Strike", 1}, {"Symbol1", 1}, {"Symbol2", 2}, {"Symbol3", 3}};
    for (const auto& [name, column] : kNames)
        if (path.find(name) != std::string_view::npos)
            return column;
    return 0;
}

std::shared_ptr<OptionDeskRowInstrument> OptionDeskRow::Cell(int column) const
{
    switch (column) {
    case 1: return Symbol1.Get();
    case 2: return Symbol2.Get();
    case 3: return Symbol3.Get();
    default: return nullptr;
    }
}

}  // namespace Desks
