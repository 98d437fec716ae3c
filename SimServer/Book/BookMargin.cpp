// The margins: an account's VM and GM from its positions, the guaranties and the
// margin calculations asked for.
#include "SimServer/Book/Book.h"

#include <spdlog/spdlog.h>

#include "SimServer/Book/BookRecords.h"
#include "SimServer/Book/Margin.h"
#include "SimServer/Market/Market.h"

namespace SimServer::Book {

double Book::vmLocked(const Position& position) const
{
    const Market::InstrumentState s = market_->State(position.Ticker);
    if (!s.Instrument || position.PriceStep <= 0)
        return 0;
    return Cents((s.Price - position.OpenPrice) / position.PriceStep * position.StepPrice * position.Shares);
}

std::optional<double> Book::marginLocked(const std::vector<Exchange::GMRequest>& entries) const
{
    std::vector<MarginLeg> legs;
    const auto& universe = market_->GetUniverse();
    for (const Exchange::GMRequest& e : entries) {
        const Market::InstrumentState s = market_->State(e.Ticker);
        if (!s.Instrument || s.Expired)
            return std::nullopt;
        MarginLeg leg;
        int root = static_cast<int>(s.Instrument - universe.Instruments.data());
        while (universe.Instruments[static_cast<std::size_t>(root)].Parent >= 0)
            root = universe.Instruments[static_cast<std::size_t>(root)].Parent;
        leg.Root = root;
        leg.Shares = e.Shares.ToDouble();
        leg.PriceStep = s.Instrument->PriceStep;
        leg.StepPrice = s.Instrument->StepPrice;
        leg.IsOption = s.Instrument->Type == Type::Option;
        leg.Price = s.Price;
        leg.UnderlyingPrice = s.UnderlyingPrice;
        leg.Strike = s.Instrument->Strike;
        leg.IsPut = s.Instrument->IsPut;
        leg.Volatility = s.Volatility;
        leg.Years = s.Years;
        legs.push_back(leg);
    }
    return ScanMargin(legs);
}

std::optional<double> Book::Margin(const std::vector<Exchange::GMRequest>& entries) const
{
    std::lock_guard lock(mutex_);
    return marginLocked(entries);
}

// VM, GM and MoneyFree of the account from its positions now (a position
// whose instrument expired or left the market has no margin).
void Book::refreshAccountLocked(Account& account)
{
    std::vector<Exchange::GMRequest> entries;
    double vm = 0;
    for (Position& p : account.Positions) {
        p.VM = vmLocked(p);
        vm += p.VM;
        const Market::InstrumentState s = market_->State(p.Ticker);
        if (!s.Instrument || s.Expired)
            continue;
        Exchange::GMRequest e;
        e.Ticker = p.Ticker;
        e.Shares = D(p.Shares);
        e.Price = D(p.OpenPrice);
        e.AsPosition = true;
        entries.push_back(std::move(e));
    }
    account.VM = Cents(vm);
    account.GM = marginLocked(entries).value_or(0);
}

void Book::guarantyPacketsLocked(Remote::PacketList& out)
{
    const auto tick = std::max<std::int64_t>(1, market_->Options().Tick.count());
    const auto clearAfter =
        static_cast<std::uint64_t>(std::max<std::int64_t>(1, options_.GuarantyClearAfter.count() / tick));
    const bool clearLast = steps_ - guarantyLoginStep_ >= clearAfter;
    const pt::ptime now = nowLocked();
    for (std::size_t k = 0; k < guarantyTickers_.size(); ++k) {
        const bool last = k + 1 == guarantyTickers_.size();
        if (last && clearLast && guarantyCleared_)
            continue;
        const bool active = !(last && clearLast);
        auto packet = guarantyPacketLocked(guarantyTickers_[k], k, active, now);
        if (!packet)
            continue;
        if (!active)
            guarantyCleared_ = true;
        out.push_back(std::move(packet));
    }
}

Remote::PacketPtr Book::guarantyPacketLocked(const std::string& ticker, std::size_t k, bool active,
                                             const pt::ptime& now)
{
    const pt::ptime periodStart(now.date(), pt::hours(10));
    const pt::ptime periodEnd(now.date(), pt::hours(18) + pt::minutes(45));
    const Market::InstrumentState s = market_->State(ticker);
    if (!s.Instrument)
        return nullptr;
    auto record = std::make_shared<Exchange::MMGuaranty>();
    record->Account = guarantyAccount_;
    record->Ticker = ticker;
    record->SessID = 4100;
    record->ActiveSign = active;
    const double step = s.Instrument->PriceStep;
    const double mid = s.Price > 0 ? s.Price : std::max(step, s.PrevSettl);
    const int half = 1 + static_cast<int>(rng_() % 4);
    const double buy = std::max(step, Market::RoundToStep(mid - half * step, step));
    const double sell = Market::RoundToStep(mid + half * step, step);
    record->PriceEdgeBuy = D(buy);
    record->PriceEdgeSell = D(sell);
    record->Spread = D(sell - buy);
    record->MMSpread = D(6 * step);
    record->AmountBuys = D(static_cast<double>(5 + rng_() % 30));
    record->AmountSells = D(static_cast<double>(5 + rng_() % 30));
    record->MMAmount = D(10);
    record->SpreadSign = sell - buy <= 6 * step + step / 2;
    record->AmountSign = record->AmountBuys.Count() >= record->MMAmount.Count() &&
        record->AmountSells.Count() >= record->MMAmount.Count();
    // The share of the period so far in which both were held.
    const double elapsed = std::clamp((now - periodStart).total_seconds() /
                                          std::max(1.0, double((periodEnd - periodStart).total_seconds())),
                                      0.0, 1.0);
    record->PercentTime = D(std::max(0.0, std::round(1000 * (80 + 15 * elapsed - 5 * static_cast<double>(k))) / 1000));
    record->PeriodStart = periodStart;
    record->PeriodEnd = periodEnd;
    record->AgmtID = 7001 + static_cast<std::int32_t>(k);
    record->CStrikeOffset = D(static_cast<double>(k) - 1);
    auto packet = std::make_shared<Remote::UpdateMMGuarantyResponse>();
    packet->Guaranty = std::move(record);
    return packet;
}

std::vector<std::string> Book::SendGuarantyBurst(std::size_t count)
{
    std::lock_guard lock(mutex_);
    const Account* mm = findLocked(guarantyAccount_);
    std::vector<std::string> tickers;
    if (!mm)
        return tickers;
    const pt::ptime now = nowLocked();
    Remote::PacketList packets;
    for (const auto& i : market_->GetUniverse().Instruments) {
        if (tickers.size() == count)
            break;
        if (i.Type != Exchange::InstrumentType::Option)
            continue;
        if (auto packet = guarantyPacketLocked(i.Ticker, tickers.size(), true, now)) {
            tickers.push_back(i.Ticker);
            packets.push_back(std::move(packet));
        }
    }
    if (deliver_ && !packets.empty())
        deliver_(Owners(mm->Owners), packets);
    return tickers;
}

void Book::SendGuarantyWithoutRecord()
{
    std::lock_guard lock(mutex_);
    const Account* mm = findLocked(guarantyAccount_);
    if (!mm || !deliver_)
        return;
    deliver_(Owners(mm->Owners), {std::make_shared<Remote::UpdateMMGuarantyResponse>()});
}

void Book::CalcGM(const Caller& caller, const Remote::Calls::CalcGM& call)
{
    std::lock_guard lock(mutex_);
    Remote::PacketList out;
    auto answer = std::make_shared<Remote::GMResponse>();
    answer->RequestId = call.RequestId;
    std::string problem;
    std::optional<double> margin;
    if (!ownedLocked(caller, call.Account)) {
        problem = fmt::format("CalcGM: account '{}' is not available", Printable(call.Account));
    } else if (!(margin = marginLocked(call.Positions))) {
        for (const Exchange::GMRequest& e : call.Positions) {
            const Market::InstrumentState s = market_->State(e.Ticker);
            if (!s.Instrument || s.Expired) {
                problem = fmt::format("CalcGM: unknown or expired instrument '{}'", Printable(e.Ticker));
                break;
            }
        }
    }
    answer->GM = D(margin.value_or(0));
    if (!problem.empty())
        out.push_back(messageLocked(problem));
    std::optional<std::pair<MarginFault, std::chrono::milliseconds>> fault;
    if (!marginFaults_.empty()) {
        fault = marginFaults_.front();
        marginFaults_.pop_front();
    }
    if (fault && fault->first == MarginFault::NoAnswer) {
        if (deliver_ && !out.empty())
            deliver_(Only(caller.Session), out);
        return;
    }
    Remote::PacketList reply{answer};
    if (fault && fault->first == MarginFault::OutOfOrder) {
        if (deliver_ && !out.empty())
            deliver_(Only(caller.Session), out);
        heldMarginAnswer_.emplace(caller.Session, std::move(reply));
        return;
    }
    const auto wait = fault ? fault->second : options_.MarginAnswerDelay;
    Remote::PacketList all = std::move(out);
    std::vector<std::pair<std::uint64_t, Remote::PacketList>> answers{{caller.Session, std::move(reply)}};
    // An answer held back goes right after this one.
    if (heldMarginAnswer_) {
        answers.push_back(std::move(*heldMarginAnswer_));
        heldMarginAnswer_.reset();
    }
    if (wait.count() <= 0) {
        // At once: the answer, the message about it, an answer held back.
        all.insert(all.begin(), answer);
        if (deliver_)
            deliver_(Only(caller.Session), all);
        for (std::size_t i = 1; i < answers.size(); ++i)
            if (deliver_)
                deliver_(Only(answers[i].first), answers[i].second);
        return;
    }
    if (deliver_ && !all.empty())
        deliver_(Only(caller.Session), all);
    if (!marginAnswers_)
        marginAnswers_ = std::make_unique<MarginAnswers>([this](std::uint64_t session, const Remote::PacketList& p) {
            std::lock_guard lock(mutex_);
            if (deliver_)
                deliver_(Only(session), p);
        });
    const auto due = std::chrono::steady_clock::now() + wait;
    for (auto& [session, packets] : answers)
        marginAnswers_->Schedule(due, session, std::move(packets));
}

void Book::ScriptMarginAnswer(MarginFault fault, std::chrono::milliseconds late)
{
    std::lock_guard lock(mutex_);
    marginFaults_.emplace_back(fault, late);
}

void Book::SetMarginAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    options_.MarginAnswerDelay = delay;
}

}  // namespace SimServer::Book
