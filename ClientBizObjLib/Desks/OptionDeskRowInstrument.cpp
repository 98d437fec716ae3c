#include "ClientBizObjLib/Desks/OptionDeskRowInstrument.h"

#include <fmt/format.h>

#include "ClientBizObjLib/Instruments/Option.h"
#include "ClientBizObjLib/Instruments/OptionSeries.h"
#include "ClientBizObjLib/Pricing/PriceModel.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/TimeService.h"

namespace Desks {

namespace {

const char* StatusText(Exchange::ImpVolStatus status)
{
    switch (status) {
    case Exchange::ImpVolStatus::Solved: return "solved";
    case Exchange::ImpVolStatus::NoTime: return "no time to expiry";
    case Exchange::ImpVolStatus::OutOfBounds: return "the price is outside the no-arbitrage bounds";
    case Exchange::ImpVolStatus::NotConverged: return "the search did not converge";
    }
    return "unknown";
}

const char* KindText(OptionDeskRowInstrument::PriceKind kind)
{
    switch (kind) {
    case OptionDeskRowInstrument::PriceKind::Bid: return "bid";
    case OptionDeskRowInstrument::PriceKind::Ask: return "ask";
    case OptionDeskRowInstrument::PriceKind::Last: return "last";
    }
    return "";
}

}  // namespace

OptionDeskRowInstrument::~OptionDeskRowInstrument() = default;

void OptionDeskRowInstrument::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Symbol);
    COLVANE_ATTR(d, Bid);
    COLVANE_ATTR(d, Ask);
    COLVANE_ATTR(d, Last);
    COLVANE_ATTR(d, TPrice);
    COLVANE_ATTR(d, OI);
}

std::shared_ptr<OptionDeskRowInstrument> OptionDeskRowInstrument::CreateCell(const Exchange::OptionSeries& series,
                                                                             double strike, bool isPut)
{
    auto cell = Create();
    std::shared_ptr<Exchange::Option> option = series.GetOptionByStrike(isPut, strike);
    cell->Symbol.Set(option);
    cell->SetMode(Core::bomWork);
    if (option) {
        option->SubscribeQuotes();
        cell->Refresh(kPoint);
    }
    return cell;
}

void OptionDeskRowInstrument::Refresh(std::int64_t valueType)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
    if (!option)
        return;
    OI.Set(option->OpenInterest.Get());
    if (valueType == kVolatility) {
        RefreshVolatilities(Core::DateTime());
        return;
    }
    if (valueType != kPoint)
        return;
    Bid.Set(option->Bid.Get());
    Ask.Set(option->Ask.Get());
    Last.Set(option->Last.Get());
    double price = 0;
    option->CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       0, 0, 0, Core::DateTime());
    TPrice.Set(price == 0 ? 0.0 : option->RoundToPriceStep(price));
}

void OptionDeskRowInstrument::RefreshVolatilities(Core::DateTime time)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
    if (!option)
        return;
    Bid.Set(ImpliedVolatilityOf(option->Bid.Get(), time, PriceKind::Bid));
    Ask.Set(ImpliedVolatilityOf(option->Ask.Get(), time, PriceKind::Ask));
    Last.Set(ImpliedVolatilityOf(option->Last.Get(), time, PriceKind::Last));
    TPrice.Set(option->Volatility.Get());
}

double OptionDeskRowInstrument::ImpliedVolatilityOf(double price, Core::DateTime time, PriceKind kind)
{
    auto option = std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
    if (!option)
        return 0;
    std::shared_ptr<Exchange::Instrument> underlying = option->ParentInstrument.Get();
    const double S = underlying ? underlying->Last.Get() : 0.0;
    if (!(price > 0) || price < option->PriceStep.Get() || !(S > 0))
        return 0;
    const Exchange::IOptionPriceModel* model = Exchange::PriceModel::Instance().GetModel();
    if (!model)
        return 0;
    if (time.is_not_a_date_time())
        time = Core::Now();
    const Exchange::ImpVolResult result = model->SolveImpVolatility(S, option->Strike.Get(), option->IsPut.Get(), price,
                                                                    time, option->ExpDate.Get(), 0.0);
    Exchange::ImpVolStatus& logged = loggedStatus_[static_cast<std::size_t>(kind)];
    if (result.Status != logged) {
        logged = result.Status;
        if (result.Status != Exchange::ImpVolStatus::Solved)
            Core::Logging::Info(fmt::format("Option desk: no implied volatility of {} at its {} price {}: {}",
                                            option->Ticker.Get(), KindText(kind), price, StatusText(result.Status)));
    }
    return result.Status == Exchange::ImpVolStatus::Solved ? result.Volatility : 0.0;
}

}  // namespace Desks
