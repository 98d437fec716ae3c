#include "ClientBizObjLib/Accounting/AggPosition.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <memory>

#include <boost/date_time/posix_time/conversion.hpp>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/GraphItem.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/InstrumentWithOptions.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"

namespace Exchange {

namespace {

// The volatility the greeks of an option are computed with (0: none yet).
double VolatilityInUse(const Instrument& option, bool posVolatility)
{
    const double own = posVolatility ? option.PosVolatility.Get() : 0.0;
    return own != 0 ? own : option.Volatility.Get();
}

// The PosVolatility of the money processor the position's account belongs to.
bool PosVolatilityOf(const Position& position)
{
    const std::shared_ptr<Account> account = position.Account.Get();
    const std::shared_ptr<MoneyProcessor> processor = account ? account->GetProcessor() : nullptr;
    return processor && processor->PosVolatility.Get();
}

// A dated curve's label: its valuation time to the minute.
std::string CurveName(const Core::DateTime& t)
{
    if (t.is_special())
        return {};
    const std::tm tm = boost::posix_time::to_tm(t);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%d.%m.%Y-%H:%M", &tm));
}

}  // namespace

AggPosition::~AggPosition() = default;

std::shared_ptr<AggPosition> AggPosition::Create(const std::shared_ptr<MoneyProcessor>& processor)
{
    auto book = Create();
    book->processor_ = processor;
    return book;
}

bool AggPosition::UsesPosVolatility() const
{
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    return processor && processor->PosVolatility.Get();
}

void AggPosition::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Ticker);
    COLVANE_ATTR(d, TotalShares);
    COLVANE_ATTR(d, TotalSymbols);
    COLVANE_ATTR(d, GM);
    COLVANE_ATTR(d, Delta);
    COLVANE_ATTR(d, Gamma);
    COLVANE_ATTR(d, Theta);
    COLVANE_ATTR(d, Vega);
    COLVANE_ATTR(d, Positions);
    COLVANE_ATTR(d, VM);
}

void AggPosition::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    std::shared_ptr<Instrument> instrument = Ticker.Get();
    if (!instrument)
        return;
    RecalcTotals();
    quoteConnection_ =
        instrument->GetQuoteSignal().connect([this](const Instrument&, const QuoteChange&) { quoteRecalc_.Mark(); });
    optionConnections_.clear();
    std::unordered_set<const Instrument*> options;
    for (const auto& position : Positions) {
        std::shared_ptr<Instrument> held = position->Ticker.Get();
        if (held && held->GetTypeCode() == InstrumentType::Option && options.insert(held.get()).second)
            optionConnections_.push_back(
                held->GetQuoteSignal().connect([this](const Instrument& option, const QuoteChange&) {
                    if (std::find(quotedOptions_.begin(), quotedOptions_.end(), &option) == quotedOptions_.end())
                        quotedOptions_.push_back(&option);
                    optionQuoteRecalc_.Mark();
                }));
    }
}

double AggPosition::EffectiveShares(const Position& position)
{
    const double shares = position.Shares.Get();
    return position.GetChecked()->SecBoard.Get() == "CBOE" ? shares * 100 : shares;
}

void AggPosition::RecalcTotals()
{
    COLVANE_DCHECK_UI_THREAD();
    const bool posVolatility = UsesPosVolatility();
    double totalShares = 0, vm = 0, delta = 0, gamma = 0, theta = 0, vega = 0;
    withoutVolatility_.clear();
    for (const auto& position : Positions) {
        const double shares = position->Shares.Get();
        totalShares += std::fabs(shares);
        vm += position->VM.Get();
        std::shared_ptr<Instrument> instrument = position->GetChecked();
        switch (instrument->GetTypeCode()) {
        case InstrumentType::Equity:
        case InstrumentType::Futures: delta += shares; break;
        case InstrumentType::Option: {
            auto& option = static_cast<Option&>(*instrument);
            double price = 0, d = 0, g = 0, t = 0, v = 0;
            const double volatility = posVolatility ? option.PosVolatility.Get() : 0.0;
            if (!(VolatilityInUse(option, posVolatility) > 0))
                withoutVolatility_.insert(&option);
            option.CalcGreeks(&price, &d, &g, &t, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                              volatility, 0, Core::DateTime());
            const double e = EffectiveShares(*position);
            delta += e * d;
            gamma += e * g;
            theta += e * t;
            vega += e * v;
            break;
        }
        default: break;
        }
    }
    Delta = delta;
    Gamma = gamma;
    Theta = theta;
    Vega = vega;
    TotalShares = totalShares;
    TotalSymbols = static_cast<int>(Positions.GetSize());
    VM = vm;
}

void AggPosition::OnQuotesOfTheTurn()
{
    if (std::shared_ptr<Instrument> instrument = Ticker.Get())
        OnQuote(*instrument);
}

void AggPosition::OnOptionQuotesOfTheTurn()
{
    // The catalogue keeps every instrument for the run.
    const std::vector<const Instrument*> quoted = std::move(quotedOptions_);
    quotedOptions_.clear();
    for (const Instrument* option : quoted)
        OnOptionQuote(*option);
}

void AggPosition::OnQuote(const Instrument& instrument)
{
    try {
        const double last = instrument.Last.Get();
        if (RefPrice != 0 && !(std::fabs(RefPrice - last) / instrument.PriceStep.Get() > 5.0))
            return;
        RefPrice = last;
        RecalcTotals();
        if (GraphShown) {
            // A book shown before its underlying had a price gets its grid now.
            if (XGrid.empty())
                BuildXAxis();
            UpdateGraph();
        }
    }
    QV_CATCH_ALL_LOG
}

void AggPosition::OnOptionQuote(const Instrument& option)
{
    try {
        if (withoutVolatility_.empty() || !withoutVolatility_.count(&option))
            return;
        if (VolatilityInUse(option, UsesPosVolatility()) > 0) {
            RecalcTotals();
            RevalueGraph();
        }
    }
    QV_CATCH_ALL_LOG
}

void AggPosition::OnVolatilitiesArrived()
{
    if (UsesPosVolatility() && TotalSymbols.Get() > 0) {
        RecalcTotals();
        RevalueGraph();
    }
}

void AggPosition::RevalueGraph()
{
    // Every curve was valued with what has just changed, the dated ones too.
    if (!GraphShown)
        return;
    LastDatedUpdate = Core::DateTime();
    UpdateGraph();
}

void AggPosition::RequestGM()
{
    MarginPortfolio portfolio;
    std::string account;
    for (const auto& position : Positions) {
        portfolio.AddPosition(*position);
        account = position->Account.GetChecked()->Number.Get();
    }
    SendGMRequest(account, portfolio);
}

void AggPosition::SendGMRequest(const std::string& account, MarginPortfolio& portfolio)
{
    const std::uint64_t request = ++gmRequest_;
    sigslot::signal<double> result;
    std::weak_ptr<AggPosition> self = std::static_pointer_cast<AggPosition>(shared_from_this());
    result.connect([self, request](double gm) {
        if (auto book = self.lock())
            book->OnGMCalculated(request, gm);
    });
    try {
        const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
        if (!processor)
            QV_THROW("Not connected to the server");
        portfolio.CalcGM(*processor, account, result);
    }
    QV_CATCH_ALL_LOG
}

void AggPosition::OnGMCalculated(std::uint64_t request, double gm)
{
    try {
        // An answer overtaken by a later request is stale.
        if (request != gmRequest_)
            return;
        GM = gm;
    }
    QV_CATCH_ALL_LOG
}

// --- Profit-and-loss graph ----------------------------------------------------------

void GraphItem::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, Name);
    COLVANE_ATTR(d, Values);
    COLVANE_ATTR(d, Width);
    COLVANE_ATTR(d, Date);
}

void AggPosition::ShowGraph()
{
    LastDatedUpdate = Core::DateTime();
    GraphLocked = false;
    BuildXAxis();
    UpdateGraph();
    GraphShown = true;
}

void AggPosition::HideGraph()
{
    GraphShown = false;
    GraphLocked = true;
}

void AggPosition::BuildXAxis()
{
    if (XGrid.empty()) {
        try {
            double lo = 0, hi = 0;
            for (const auto& position : Positions) {
                std::shared_ptr<Instrument> instrument = position->GetChecked();
                if (instrument->GetTypeCode() != InstrumentType::Option)
                    continue;
                const double strike = instrument->Strike.Get();
                if (lo == 0 || lo > strike)
                    lo = strike;
                if (hi == 0 || strike > hi)
                    hi = strike;
            }
            std::shared_ptr<Instrument> base = Ticker.GetRequired();
            const double price = base->Last.Get();
            if (lo == 0 || hi == 0) {
                lo = price - price / 5;
                hi = price + price / 5;
            } else {
                // Three strikes below the lowest and two above the highest, on
                // the put strikes of the nearest series; a strike not found
                // there is kept as it is.
                const auto* withOptions = dynamic_cast<const InstrumentWithOptions*>(base.get());
                if (withOptions && withOptions->OptionSeries.GetSize() > 0) {
                    const auto& puts = withOptions->OptionSeries.begin()->second->Puts;
                    if (auto it = puts.lower_bound(lo); it != puts.end() && it->first == lo) {
                        for (int k = 0; k < 3 && it != puts.begin(); ++k)
                            --it;
                        lo = it->first;
                    }
                    if (auto it = puts.lower_bound(hi); it != puts.end() && it->first == hi) {
                        for (int k = 0; k < 2 && std::next(it) != puts.end(); ++k)
                            ++it;
                        hi = it->first;
                    }
                }
                if (lo > price)
                    lo = price - price / 50;
                if (price > hi)
                    hi = price + price / 50;
                // A single strike, at the price: the span of a book without options.
                if (!(hi > lo)) {
                    lo = price - price / 5;
                    hi = price + price / 5;
                }
            }
            const double step = (hi - lo) / 100;
            // Without a quote there is nothing to span it around: the first
            // quote builds it.
            if (price != 0 && std::isfinite(price) && step > 0 && std::isfinite(step)) {
                std::vector<double> grid;
                grid.reserve(100);
                double x = lo;
                for (int k = 0; k < 100; ++k, x += step)
                    grid.push_back(x);
                XGrid = std::move(grid);
            }
        }
        QV_CATCH_ALL_LOG
    }
    // Without a grid no axis either, rather than the one of the book shown before.
    if (const std::shared_ptr<MoneyProcessor> processor = processor_.lock())
        processor->XAxis = XGrid;
}

double AggPosition::PositionPL(double x, const Position& position, const Core::DateTime& t)
{
    std::shared_ptr<Instrument> instrument = position.GetChecked();
    switch (instrument->GetTypeCode()) {
    case InstrumentType::Equity:
    case InstrumentType::Futures: return (x - position.OpenPrice.Get()) * position.Shares.Get();
    case InstrumentType::Option: {
        auto& option = static_cast<Option&>(*instrument);
        const Core::DateTime expiry = option.ExpDate.Get();
        double price = 0;
        if (!expiry.is_not_a_date_time() && !t.is_not_a_date_time() && t >= expiry) {
            // Expired: what exercising it at x would give.
            const double strike = option.Strike.Get();
            price = std::max(0.0, option.IsPut.Get() ? strike - x : x - strike);
        } else if (x > 0) {
            const double volatility = PosVolatilityOf(position) ? option.PosVolatility.Get() : 0.0;
            option.CalcGreeks(&price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, x, volatility, 0, t);
        }
        return (price - position.OpenPrice.Get()) * EffectiveShares(position);
    }
    default: return 0;
    }
}

std::vector<double> AggPosition::CalcPLCurve(const Core::DateTime& t) const
{
    std::vector<double> out;
    try {
        out.reserve(XGrid.size());
        double min = 1e8, max = -1e8;
        for (const double x : XGrid) {
            double v = 0;
            for (const auto& position : Positions)
                v += PositionPL(x, *position, t);
            out.push_back(v);
            min = std::min(min, v);
            max = std::max(max, v);
        }
        if (max - min < 0.01) {
            const double mid = std::trunc(100 * (max + min) / 2) / 100;
            out.assign(XGrid.size(), mid);
        }
    }
    QV_CATCH_ALL_LOG
    return out;
}

void AggPosition::CreateGraphItems()
{
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    if (!processor || processor->PLGraphItem.GetSize() > 0)
        return;
    const Core::DateTime now = Core::Now();
    // The earliest expiry still to come: an expired option is worth its
    // intrinsic value on every curve.
    Core::DateTime expiry;
    for (const auto& position : Positions) {
        const Core::DateTime e = position->GetChecked()->ExpDate.Get();
        if (!e.is_not_a_date_time() && e > now && (expiry.is_not_a_date_time() || e < expiry))
            expiry = e;
    }
    // Without an expiry in the book every dated curve is valued now.
    const Core::DateTime last = expiry.is_not_a_date_time() ? now : expiry - boost::posix_time::minutes(1);
    const auto step = boost::posix_time::seconds(
        expiry.is_not_a_date_time() ? 0 : static_cast<long>((expiry - now).total_seconds() / 4));
    Core::DateTime d = now;
    for (int i = 1; i <= 5; ++i) {
        if (i == 5)
            d = last;
        auto item = GraphItem::Create();
        item->Width = i;
        item->Name = CurveName(d);
        item->Date = d;
        processor->PLGraphItem.AddObject(item);
        d += step;
    }
}

void AggPosition::UpdateGraph()
{
    const Core::DateTime now = Core::Now();
    CreateGraphItems();
    const std::vector<double> live = CalcPLCurve(now);
    const std::shared_ptr<MoneyProcessor> processor = processor_.lock();
    if (processor && !GraphLocked && GetMode() == Core::bomWork && processor->PLGraphItem.GetSize() > 0) {
        const std::shared_ptr<GraphItem> first = processor->PLGraphItem.At(0);
        GraphLocked = true;
        first->Name = std::string("LiVE");
        first->Values = live;
        first->Date = now;
        GraphLocked = false;
        const bool recent = !LastDatedUpdate.is_not_a_date_time() &&
            (LastDatedUpdate > now || (now - LastDatedUpdate).total_seconds() < 61);
        if (!recent) {
            // Without a grid the dated curves wait for it, not for a minute.
            LastDatedUpdate = XGrid.empty() ? Core::DateTime() : now;
            for (std::size_t k = 1; k < processor->PLGraphItem.GetSize(); ++k) {
                const std::shared_ptr<GraphItem> item = processor->PLGraphItem.At(k);
                const std::vector<double> values = CalcPLCurve(item->Date.Get());
                GraphLocked = true;
                item->Values = values;
                GraphLocked = false;
            }
        }
    }
    GraphLocked = false;
}

}  // namespace Exchange
