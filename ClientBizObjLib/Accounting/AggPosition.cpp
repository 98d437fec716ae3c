#include "ClientBizObjLib/Accounting/AggPosition.h"

#include <cmath>
#include <memory>

#include "ClientBizObjLib/Accounting/Account.h"
#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Accounting/MoneyProcessor.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/QVExcept.h"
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

}  // namespace

AggPosition::~AggPosition() = default;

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
    quoteConnection_ = instrument->GetQuoteSignal().connect(&AggPosition::OnQuote, this);
    optionConnections_.clear();
    std::unordered_set<const Instrument*> options;
    for (const auto& position : Positions) {
        std::shared_ptr<Instrument> held = position->Ticker.Get();
        if (held && held->GetTypeCode() == InstrumentType::Option && options.insert(held.get()).second)
            optionConnections_.push_back(held->GetQuoteSignal().connect(&AggPosition::OnOptionQuote, this));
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
    const bool posVolatility = MoneyProcessor::GetInstance()->PosVolatility.Get();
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

void AggPosition::OnQuote(const Instrument& instrument, const Tick&)
{
    try {
        const double last = instrument.Last.Get();
        if (RefPrice != 0 && !(std::fabs(RefPrice - last) / instrument.PriceStep.Get() > 5.0))
            return;
        RefPrice = last;
        RecalcTotals();
    }
    QV_CATCH_ALL_LOG
}

void AggPosition::OnOptionQuote(const Instrument& option, const Tick&)
{
    try {
        if (withoutVolatility_.empty() || !withoutVolatility_.count(&option))
            return;
        if (VolatilityInUse(option, MoneyProcessor::GetInstance()->PosVolatility.Get()) > 0)
            RecalcTotals();
    }
    QV_CATCH_ALL_LOG
}

void AggPosition::OnVolatilitiesArrived()
{
    if (MoneyProcessor::GetInstance()->PosVolatility.Get() && TotalSymbols.Get() > 0)
        RecalcTotals();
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
    portfolio.CalcGM(account, result);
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

}  // namespace Exchange
