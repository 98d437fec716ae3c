#include "ClientBizObjLib/Instruments/InstrumentProvider.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "ClientBizObjLib/Instruments/WildcardMatch.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TextUtils.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

namespace {

Core::Persistent::IMapper* RowMapper()
{
    return Core::Meta::ClassInfo<ExchangeName>::Instance().GetMapper();
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void InstrumentProvider::DeclareAttrs(Decl& d)
{
    d.Final();
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, ExpDates).SetElementKeyAttr(&ExpDate::Date);
}

std::shared_ptr<Instrument> InstrumentProvider::GetInstrument(const std::string& ticker, bool throwIfMissing) const
{
    COLVANE_DCHECK_UI_THREAD();
    if (auto it = instruments_.find(ticker); it != instruments_.end())
        return it->second;
    if (throwIfMissing)
        QV_THROW("Instrument '{}' not found", ticker);
    return nullptr;
}

bool InstrumentProvider::AddInstrument(const std::shared_ptr<Instrument>& instrument, bool throwIfExists)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string& ticker = instrument->Ticker.Get();
    spdlog::debug("AddInstrument {} '{}' ,parent: '{}'", instrument->InstrumentTypeName.Get(), ticker,
                  instrument->ParentInstrumentTicker.Get());
    if (instrument->IsExpired(Core::Now())) {
        spdlog::debug("Instrument {} expired", ticker);
        return false;
    }
    deleted_.erase(ticker);
    if (instruments_.emplace(ticker, instrument).second)
        InstrumentAdded(instrument);
    if (auto it = enabledInstruments_.find(ticker); it != enabledInstruments_.end() && it->second == instrument) {
        AddExpDate(instrument->ExpDate.Get());  // a re-sent list may bring another expiry
        index_.Refresh(instrument);  // and another name
        return true;
    }
    return AddEnabledInstrument(instrument, throwIfExists);
}

bool InstrumentProvider::AddEnabledInstrument(const std::shared_ptr<Instrument>& instrument, bool throwIfExists)
{
    if (!enabledBoards_.count(instrument->SecBoard.Get()))
        return false;
    const std::string& ticker = instrument->Ticker.Get();
    if (!enabledInstruments_.emplace(ticker, instrument).second) {
        if (throwIfExists)
            QV_THROW("Instrument '{}' already exist", ticker);
        return false;
    }
    index_.Add(instrument);
    AddExpDate(instrument->ExpDate.Get());
    spdlog::debug("AddInstrument {} '{}' ,parent: '{}': successfull", instrument->InstrumentTypeName.Get(), ticker,
                  instrument->ParentInstrumentTicker.Get());
    return true;
}

void InstrumentProvider::AddExpDate(const Core::DateTime& expiry)
{
    if (expiry.is_special() || ExpDates.FindByKey(expiry))
        return;
    std::shared_ptr<ExpDate> row = ExpDate::Create();
    row->Date.Set(expiry);
    ExpDates.AddObject(row);
}

void InstrumentProvider::DeleteInstrument(const std::shared_ptr<Instrument>& instrument)
{
    COLVANE_DCHECK_UI_THREAD();
    if (std::shared_ptr<Instrument> parent = instrument->ParentInstrument.Get()) {
        if (parent->Derived.Find(instrument->GetOID())) {
            spdlog::info("Instrument {} deleted from parent {}", instrument->Ticker.Get(), parent->Ticker.Get());
            parent->Derived.DeleteObject(instrument);
        }
    }
    if (auto it = enabledInstruments_.find(instrument->Ticker.Get()); it != enabledInstruments_.end()) {
        index_.Remove(it->second);
        enabledInstruments_.erase(it);
    }
    deleted_.insert(instrument->Ticker.Get());
}

std::string InstrumentProvider::GetSecBoardName(const std::string& codeText) const
{
    const long code = std::strtol(codeText.c_str(), nullptr, 10);
    if (auto it = secBoards_.find(static_cast<std::uint8_t>(code & 0xFF)); it != secBoards_.end())
        return it->second;
    return "<not found>";
}

void InstrumentProvider::SetSecBoards(const BoardMap& boards)
{
    COLVANE_DCHECK_UI_THREAD();
    if (&boards != &secBoards_)
        secBoards_ = boards;
    Core::Persistent::IMapper* mapper = RowMapper();
    if (mapper) {
        // One row per name: a row read before, or a second stored row of a
        // name already held, is not added again.
        std::vector<Core::IBizObjPtr> stored;
        mapper->Load(Core::ICondition(), stored, -1, nullptr);
        for (const Core::IBizObjPtr& obj : stored) {
            auto row = std::dynamic_pointer_cast<ExchangeName>(obj);
            if (!row)
                continue;
            const bool held = std::any_of(exchangeNames_.begin(), exchangeNames_.end(),
                                          [&](const auto& mine) { return mine->Name.Get() == row->Name.Get(); });
            if (!held)
                exchangeNames_.push_back(row);
        }
    }
    for (const auto& [code, name] : secBoards_) {
        auto found = std::find_if(exchangeNames_.begin(), exchangeNames_.end(),
                                  [&name](const auto& row) { return row->Name.Get() == name; });
        if (found != exchangeNames_.end()) {
            if ((*found)->Enabled.Get())
                enabledBoards_.insert(name);
            continue;
        }
        // A board seen for the first time is shown, and stored as shown: the
        // trader's tick is what comes back at the next start, whichever board
        // it is.
        std::shared_ptr<ExchangeName> row = ExchangeName::Create();
        row->Name.Set(name);
        row->Enabled.Set(true, true);  // stored as is: no switch, no notification
        if (mapper)
            mapper->Save(row);
        exchangeNames_.push_back(row);
        enabledBoards_.insert(name);
    }
}

void InstrumentProvider::UpdateExchangeEnabled(const std::shared_ptr<ExchangeName>& row)
{
    COLVANE_DCHECK_UI_THREAD();
    Core::Persistent::IMapper* mapper = RowMapper();
    const bool stored = !mapper || mapper->Save(row);
    const bool enabled = row->Enabled.Get();
    const std::string name = row->Name.Get();
    if (enabled)
        enabledBoards_.insert(name);
    else
        enabledBoards_.erase(name);
    ClearEnabled();
    for (const auto& [ticker, instrument] : instruments_) {
        if (!deleted_.count(ticker))
            AddEnabledInstrument(instrument, false);
    }
    ExchangeEnabledChanged(name, enabled);
    // The switch holds for this run all the same; the trader is told that
    // the next start will not find it.
    if (!stored)
        QV_THROW("The board {} is {} for this session only: the choice could not be stored", name,
                 enabled ? "on" : "off");
}

void InstrumentProvider::ClearEnabled()
{
    COLVANE_DCHECK_UI_THREAD();
    ExpDates.Clear();
    enabledInstruments_.clear();
    index_.Clear();
}

std::shared_ptr<Instrument> InstrumentProvider::ObtainFromData(const InstrumentDataEx& record,
                                                               const std::string& boardName)
{
    std::shared_ptr<Instrument> held = GetInstrument(record.Ticker, false);
    if (!held)
        return Instrument::CreateFromData(record, boardName);
    if (held->GetTypeCode() != static_cast<int>(record.Type)) {
        spdlog::warn("Instrument '{}' of type {} sent as type {}: record skipped", record.Ticker, held->GetTypeCode(),
                     static_cast<int>(record.Type));
        return nullptr;
    }
    held->FullName.Set(record.FullName);
    held->PriceStep.Set(record.PriceStep.ToDouble());
    held->SecBoard.Set(boardName);
    held->UpdateFromData(record);
    return held;
}

namespace {

// Whether ApplyInstrumentList refuses the record (logged); `group` is the
// option group it belongs to, if any, and `taken` the tickers taken so far.
bool Refused(const InstrumentDataEx& record, const InstrumentDataEx* group, std::unordered_set<std::string>& taken)
{
    if (record.Type == InstrumentType::OptionGroup)
        return false;  // no instrument: its step is checked on each option
    const Remote::Decimal step = record.Type == InstrumentType::Option && group ? group->PriceStep : record.PriceStep;
    if (record.Type != InstrumentType::Index && step <= Remote::Decimal{}) {
        spdlog::warn("Instrument '{}' refused: its price step {} is not positive", record.Ticker, step.ToString());
        return true;
    }
    if (!taken.insert(record.Ticker).second) {
        spdlog::warn("Instrument '{}' refused: the list holds it twice, the first is kept", record.Ticker);
        return true;
    }
    return false;
}

// Drops what ApplyInstrumentList refuses from the records and below them, in
// the order the list is applied.
void DropRefused(std::vector<InstrumentDataEx>& records, const InstrumentDataEx* group,
                 std::unordered_set<std::string>& taken)
{
    std::vector<InstrumentDataEx> kept;
    kept.reserve(records.size());
    for (InstrumentDataEx& record : records) {
        if (Refused(record, group, taken))
            continue;
        DropRefused(record.Derived, record.Type == InstrumentType::OptionGroup ? &record : nullptr, taken);
        kept.push_back(std::move(record));
    }
    records = std::move(kept);
}

}  // namespace

void InstrumentProvider::ApplyInstrumentList(const std::vector<InstrumentDataEx>& list)
{
    COLVANE_DCHECK_UI_THREAD();
    std::vector<InstrumentDataEx> records = list;
    std::unordered_set<std::string> taken;
    DropRefused(records, nullptr, taken);
    for (const InstrumentDataEx& record : records) {
        try {
            const std::string board = GetSecBoardName(record.BoardCode);
            std::shared_ptr<Instrument> instrument = ObtainFromData(record, board);
            if (!instrument)
                continue;
            instrument->CreateDerivedInstruments(*this, record.Derived);
            AddInstrument(instrument, false);
        } catch (const std::exception& e) {
            spdlog::error("Instrument '{}' skipped: {}", record.Ticker, e.what());
        }
    }
    listLoaded_ = true;
    InstrumentListLoaded();
}

void InstrumentProvider::Search(const SearchQuery& query,
                                const std::function<bool(const std::shared_ptr<Instrument>&)>& visit) const
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string text = Upper(query.text);
    const WildcardPattern pattern(query.field == SearchField::FullName ? "*" + text + "*" : text + "*");
    const bool anyExpiry = query.expiry.is_not_a_date_time() || query.field == SearchField::FullName;
    // True to go on: the instrument did not qualify, or visit wants more.
    const auto consider = [&](const std::shared_ptr<Instrument>& instrument) {
        const Instrument& i = *instrument;
        if (!query.board.empty() && i.SecBoard.Get() != query.board)
            return true;
        if (!anyExpiry && i.ExpDate.Get() != query.expiry)
            return true;
        if (query.accept && !query.accept(i))
            return true;
        if (!pattern.MatchesAll()) {
            const std::string& compared = query.field == SearchField::Ticker ? i.Ticker.Get()
                : query.field == SearchField::FullName                       ? i.FullName.Get()
                                                                             : i.ParentInstrumentTicker.Get();
            if (!pattern.MatchesUpper(compared))
                return true;
        }
        return visit(instrument);
    };
    switch (query.field) {
    case SearchField::Ticker:
        // Only tickers that start with the text's characters before its
        // first wildcard can match.
        index_.ForTickerPrefix(std::string_view(text).substr(0, text.find_first_of("*?")), consider);
        return;
    case SearchField::FullName: index_.ForNameCandidates(text, consider); return;
    case SearchField::ParentTicker:
        for (const auto& [ticker, instrument] : enabledInstruments_)
            if (!consider(instrument))
                return;
        return;
    }
}

namespace {

InstrumentProvider::InstrumentList Collect(const InstrumentProvider& provider, InstrumentProvider::SearchField field,
                                           const std::string& board, const std::string& text,
                                           const Core::DateTime& expiry)
{
    InstrumentProvider::SearchQuery query;
    query.field = field;
    query.board = board;
    query.text = text;
    query.expiry = expiry;
    InstrumentProvider::InstrumentList found;
    provider.Search(query, [&found](const std::shared_ptr<Instrument>& i) {
        found.push_back(i);
        return true;
    });
    return found;
}

}  // namespace

InstrumentProvider::InstrumentList InstrumentProvider::FindByFullName(const std::string& board,
                                                                      const std::string& text) const
{
    return Collect(*this, SearchField::FullName, board, text, {});
}

InstrumentProvider::InstrumentList InstrumentProvider::FindByParentTicker(const std::string& board,
                                                                          const std::string& text,
                                                                          const Core::DateTime& expiry) const
{
    return Collect(*this, SearchField::ParentTicker, board, text, expiry);
}

InstrumentProvider::InstrumentList InstrumentProvider::FindByTicker(const std::string& board, const std::string& text,
                                                                    const Core::DateTime& expiry) const
{
    return Collect(*this, SearchField::Ticker, board, text, expiry);
}

}  // namespace Exchange
