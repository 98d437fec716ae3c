#pragma once
// The process-wide catalogue of the server's instruments: every instrument by
// ticker for the whole run, the instruments of the enabled boards (what
// searches see) with their expiry dates, and the boards with their stored
// on/off rows. UI thread only: the packet handlers and the forms both run
// there.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClientBizObjLib/Instruments/ExpDate.h"
#include "ClientBizObjLib/Instruments/InstrumentIndex.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "Platform/Signals/Signal.h"

namespace Exchange {

class Instrument;
class ExchangeName;
struct InstrumentDataEx;

class InstrumentProvider final
    : public Core::BizObjImpl<InstrumentProvider, Core::BizObj, Core::Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "51632a7fae079810ee7409ef";

    using InstrumentMap = std::unordered_map<std::string, std::shared_ptr<Instrument>>;
    using BoardMap = std::unordered_map<std::uint8_t, std::string>;
    using InstrumentList = std::vector<std::shared_ptr<Instrument>>;

    Core::One2ManyAssocMapAttr<InstrumentProvider, Core::DateTime, ExpDate, 0> ExpDates;

    // A board was switched on or off: (board name, enabled).
    sigslot::signal<std::string, bool> ExchangeEnabledChanged;
    // The server's instrument list has been applied (each packet 3).
    sigslot::signal<> InstrumentListLoaded;
    // An instrument entered the catalogue for the first time.
    sigslot::signal<const std::shared_ptr<Instrument>&> InstrumentAdded;

    static void DeclareAttrs(Decl& d);

    // The instrument of the ticker; empty, or "Instrument '{}' not found".
    std::shared_ptr<Instrument> GetInstrument(const std::string& ticker, bool throwIfMissing) const;
    // Registers an instrument unless it has expired; true when it is among
    // the enabled instruments. The same object registered again changes
    // nothing; another object with an enabled ticker gives false, or
    // "Instrument '{}' already exist" when asked to throw.
    bool AddInstrument(const std::shared_ptr<Instrument>& instrument, bool throwIfExists);
    // Detaches the instrument from its underlying and from searches, until a
    // list brings it again (a board switched on or off leaves it out); it
    // stays known by ticker.
    void DeleteInstrument(const std::shared_ptr<Instrument>& instrument);
    // The board name of a code given as decimal text, or "<not found>".
    std::string GetSecBoardName(const std::string& codeText) const;
    // Takes the board table of the server; boards seen for the first time
    // get a stored row, shown.
    void SetSecBoards(const BoardMap& boards);
    // Saves the row and switches its board on or off; when the row cannot be
    // stored the switch still holds for this run and a QVExcept says so.
    void UpdateExchangeEnabled(const std::shared_ptr<ExchangeName>& row);
    // Applies the server's instrument list: a ticker already in the
    // catalogue keeps its object and takes the record's fields; new tickers
    // are built and registered. A record that fails is logged and skipped.
    // Refused, with what hangs below it and a log line naming the ticker: a
    // record whose ticker came earlier in the same list (the first stays),
    // and one whose price step is not positive (an option's step is its
    // group's; an index is not traded and needs none).
    void ApplyInstrumentList(const std::vector<InstrumentDataEx>& records);
    // The instrument of the record: the catalogue's, refreshed from the
    // record, or a new one; empty for a record of an unknown type or of
    // another kind than the catalogue's instrument of that ticker.
    std::shared_ptr<Instrument> ObtainFromData(const InstrumentDataEx& record, const std::string& boardName);
    // Whether an instrument list has been applied during this run.
    bool IsInstrumentListLoaded() const noexcept { return listLoaded_; }

    // The searches: the enabled instruments of the board (empty: any) and
    // the expiry (not-a-date-time: any) whose upper-cased text matches the
    // upper-cased text with '*' and '?' as wildcards: FullName anywhere,
    // ParentInstrumentTicker or the ticker from the start. By ticker in the
    // order of the tickers, by name in the order the instruments were
    // enabled, by underlying in map order.
    InstrumentList FindByFullName(const std::string& board, const std::string& text) const;
    InstrumentList FindByParentTicker(const std::string& board, const std::string& text,
                                      const Core::DateTime& expiry) const;
    InstrumentList FindByTicker(const std::string& board, const std::string& text, const Core::DateTime& expiry) const;

    enum class SearchField { Ticker, FullName, ParentTicker };
    struct SearchQuery {
        SearchField field = SearchField::Ticker;
        std::string board;
        std::string text;
        Core::DateTime expiry;  // not-a-date-time: any
        // Tested before the text, for a search that filters further (may be empty).
        std::function<bool(const Instrument&)> accept;
    };
    // The same walk without a list: visit is called for each instrument
    // found, in the same order, until it answers false.
    void Search(const SearchQuery& query, const std::function<bool(const std::shared_ptr<Instrument>&)>& visit) const;

    // Empties the enabled instruments and the expiry dates.
    void ClearEnabled();
    bool AddEnabledInstrument(const std::shared_ptr<Instrument>& instrument, bool throwIfExists);

    const std::vector<std::shared_ptr<ExchangeName>>& ExchangeNames() const noexcept { return exchangeNames_; }
    const std::set<std::string>& EnabledBoards() const noexcept { return enabledBoards_; }
    const BoardMap& SecBoards() const noexcept { return secBoards_; }
    const InstrumentMap& EnabledInstruments() const noexcept { return enabledInstruments_; }
    const InstrumentMap& Instruments() const noexcept { return instruments_; }

private:
    // A row of ExpDates for the date unless one has it.
    void AddExpDate(const Core::DateTime& expiry);

    InstrumentMap instruments_;
    InstrumentMap enabledInstruments_;
    // The enabled instruments by ticker and by name, for the searches (which
    // sort in what was added since the last one).
    mutable InstrumentIndex index_;
    BoardMap secBoards_;
    std::set<std::string> enabledBoards_;
    std::set<std::string> deleted_;  // tickers the server deleted, out of searches
    std::vector<std::shared_ptr<ExchangeName>> exchangeNames_;
    bool listLoaded_ = false;
};

}  // namespace Exchange
