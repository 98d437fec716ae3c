#pragma once
// The instrument search behind the selector's form: a text looked up by
// ticker, name or base instrument (with or without an expiry date), limited
// to one board and to kinds of instruments; the result is LookupInstruments,
// from which instruments are dragged to other views. Every change of a
// criterion searches again at once. The boards' rows (ExchangeNames) switch
// whole boards on and off for every search of the program.
//
// Nothing is stored. The search runs only in working mode; entering it binds
// the selector to the catalogue. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "ClientBizObjLib/Instruments/ExchangeName.h"
#include "ClientBizObjLib/Instruments/ExpDate.h"
#include "ClientBizObjLib/Instruments/Instrument.h"
#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2ManyAssocMapAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"
#include "Platform/Signals/Signal.h"

namespace Exchange {

class InstrumentProvider;

class InstrumentSelector : public Core::BizObjImpl<InstrumentSelector, Core::BizObj> {
public:
    // The choices of LookupType.
    enum LookupKind : std::int64_t {
        kByTicker = 0,
        kByName = 1,
        kByBase = 2,
        kByBaseAndExpiry = 3,
        kByTickerAndExpiry = 4,
    };
    static constexpr const char* kAllBoards = "<ALL>";

    Core::StringAttr<InstrumentSelector, 0> SearchText;
    Core::SelectAttr<InstrumentSelector, 1> LookupType;
    Core::One2ManyAssocAttr<InstrumentSelector, Instrument, 2> LookupInstruments;
    Core::IntAttr<InstrumentSelector, 3> ResultCount{100};
    Core::One2OneAssocAttr<InstrumentSelector, ExpDate, Core::HoldStrong, 4> LookupExpDate;
    Core::SelectAttr<InstrumentSelector, 5> SelectType;
    Core::SelectAttr<InstrumentSelector, 6> LookupExchange;
    Core::BoolAttr<InstrumentSelector, 7> ShowFutures{true};
    Core::BoolAttr<InstrumentSelector, 8> ShowOptions;
    Core::BoolAttr<InstrumentSelector, 9> ShowOthers;
    Core::One2ManyAssocMapAttr<InstrumentSelector, std::string, ExchangeName, 10> ExchangeNames;

    ~InstrumentSelector() override;
    static void DeclareAttrs(Decl& d);

    // Working mode: takes the catalogue's boards (the board choices and the
    // rows), follows its board switches and its instrument lists, searches.
    void OnModeChanged(Core::BizObjMode mode) override;
    // Fills LookupInstruments from the criteria (nothing outside working
    // mode): at most ResultCount instruments (one at least when any
    // qualifies), in the catalogue's order. A text of "*" or "?" alone finds
    // nothing.
    void Search();
    // The board choices: "<ALL>", then the enabled boards in ascending order;
    // "<ALL>" is chosen.
    void RefreshExchangeList();
    // A board was switched on or off somewhere in the program.
    void OnExchangeEnabledChanged(const std::string& board, bool enabled);

private:
    void FillExchangeList(std::string keep);
    void AddExchangeRows();
    // The catalogue's instrument list arrived (after each login): a selector
    // that began before it (restored with the layout) gets its boards now.
    void OnInstrumentListLoaded();
    void SearchUnguarded();

    bool OnSearchText(std::string& stored, const std::string& value);
    bool OnResultCount(int& stored, const int& value);
    bool OnShowFlag(bool& stored, const bool& value);
    void OnChoice(const std::string& text, std::int64_t id);
    void OnLookupExpDate(std::shared_ptr<ExpDate>& date);

    InstrumentProvider* provider_ = nullptr;
    sigslot::scoped_connection exchangeChanged_;
    sigslot::scoped_connection listLoaded_;
};

}  // namespace Exchange
