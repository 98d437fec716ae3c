#include "ClientBizObjLib/Instruments/InstrumentSelector.h"

#include <vector>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

InstrumentSelector::~InstrumentSelector() = default;

void InstrumentSelector::DeclareAttrs(Decl& d)
{
    d.DefaultStorage(Core::Meta::NotStored);
    COLVANE_ATTR(d, SearchText).SetSetterHook(&InstrumentSelector::OnSearchText);
    COLVANE_ATTR(d, LookupType).UseEnumSection().SetValueSetHook(&InstrumentSelector::OnChoice);
    COLVANE_ATTR(d, LookupInstruments);
    COLVANE_ATTR(d, ResultCount).SetSetterHook(&InstrumentSelector::OnResultCount);
    COLVANE_ATTR(d, LookupExpDate).SetSetterHook(&InstrumentSelector::OnLookupExpDate);
    COLVANE_ATTR(d, SelectType).UseEnumSection().SetValueSetHook(&InstrumentSelector::OnChoice);
    COLVANE_ATTR(d, LookupExchange).SetValueSetHook(&InstrumentSelector::OnChoice);
    COLVANE_ATTR(d, ShowFutures).SetSetterHook(&InstrumentSelector::OnShowFlag);
    COLVANE_ATTR(d, ShowOptions).SetSetterHook(&InstrumentSelector::OnShowFlag);
    COLVANE_ATTR(d, ShowOthers).SetSetterHook(&InstrumentSelector::OnShowFlag);
    COLVANE_ATTR(d, ExchangeNames).SetElementKeyAttr(&ExchangeName::Name);
}

void InstrumentSelector::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    try {
        provider_ = InstrumentProvider::GetInstance().get();
        RefreshExchangeList();
        AddExchangeRows();
        exchangeChanged_ = provider_->ExchangeEnabledChanged.connect(
            [this](const std::string& board, bool enabled) { OnExchangeEnabledChanged(board, enabled); });
        listLoaded_ = provider_->InstrumentListLoaded.connect([this] { OnInstrumentListLoaded(); });
        SearchUnguarded();
    }
    QV_CATCH_ALL_LOG
}

void InstrumentSelector::RefreshExchangeList()
{
    FillExchangeList(kAllBoards);
}

void InstrumentSelector::FillExchangeList(std::string keep)
{
    std::vector<std::string> names{kAllBoards};
    if (provider_)
        names.insert(names.end(), provider_->EnabledBoards().begin(), provider_->EnabledBoards().end());
    LookupExchange.SetValueList(names, keep);
}

void InstrumentSelector::AddExchangeRows()
{
    // Keyed by name: a second row of a name already held changes nothing.
    for (const std::shared_ptr<ExchangeName>& row : provider_->ExchangeNames())
        ExchangeNames.AddObject(row);
}

void InstrumentSelector::OnExchangeEnabledChanged(const std::string&, bool)
{
    try {
        RefreshExchangeList();
        SearchUnguarded();
    }
    QV_CATCH_ALL_LOG
}

void InstrumentSelector::OnInstrumentListLoaded()
{
    try {
        // The board chosen stays chosen while it is still enabled.
        FillExchangeList(LookupExchange.GetValueText());  // a copy: the list is replaced
        AddExchangeRows();
        SearchUnguarded();
    }
    QV_CATCH_ALL_LOG
}

void InstrumentSelector::Search()
{
    try {
        SearchUnguarded();
    }
    QV_CATCH_ALL_LOG
}

void InstrumentSelector::SearchUnguarded()
{
    if (GetMode() != Core::bomWork || !provider_)
        return;
    COLVANE_DCHECK_UI_THREAD();
    LookupInstruments.Clear();
    const bool futures = ShowFutures.Get();
    const bool options = ShowOptions.Get();
    const bool others = ShowOthers.Get();
    const int limit = ResultCount.Get();
    const auto passes = [=](const Instrument& i) {
        switch (i.GetTypeCode()) {
        case InstrumentType::Futures: return futures;
        case InstrumentType::Option: return options;
        default: return others;
        }
    };
    // Each instrument found is added at once; the count is compared after
    // the addition, so a limit of 0 or less still gives one.
    int added = 0;
    const auto add = [&](const std::shared_ptr<Instrument>& i) {
        LookupInstruments.AddObject(i);
        return ++added < limit;
    };
    const std::string board = LookupExchange.GetValueText();
    const std::string text = SearchText.Get();
    if (text.empty()) {
        const bool all = board == kAllBoards;
        for (const auto& [ticker, instrument] : provider_->EnabledInstruments())
            if (passes(*instrument) && (all || instrument->SecBoard.Get() == board) && !add(instrument))
                return;
        return;
    }
    if (text == "*" || text == "?")
        return;
    InstrumentProvider::SearchQuery query;
    query.board = board == kAllBoards ? std::string() : board;
    query.text = text;
    query.accept = passes;
    const std::shared_ptr<ExpDate> expiry = LookupExpDate.Get();
    switch (LookupType.GetValueId()) {
    case kByTicker: query.field = InstrumentProvider::SearchField::Ticker; break;
    case kByName: query.field = InstrumentProvider::SearchField::FullName; break;
    case kByBase: query.field = InstrumentProvider::SearchField::ParentTicker; break;
    case kByBaseAndExpiry:
    case kByTickerAndExpiry:
        if (!expiry)
            return;
        query.field = LookupType.GetValueId() == kByBaseAndExpiry ? InstrumentProvider::SearchField::ParentTicker
                                                                  : InstrumentProvider::SearchField::Ticker;
        query.expiry = expiry->Date.Get();
        break;
    default: return;
    }
    provider_->Search(query, add);
}

bool InstrumentSelector::OnSearchText(std::string& stored, const std::string& value)
{
    stored = value;
    Search();
    return true;
}

bool InstrumentSelector::OnResultCount(int& stored, const int& value)
{
    stored = value;
    Search();
    return true;
}

bool InstrumentSelector::OnShowFlag(bool& stored, const bool& value)
{
    stored = value;
    Search();
    return true;
}

void InstrumentSelector::OnChoice(const std::string&, std::int64_t)
{
    Search();
}

void InstrumentSelector::OnLookupExpDate(std::shared_ptr<ExpDate>&)
{
    try {
        // Choosing a date turns a lookup without one into its dated form,
        // which searches through LookupType's own reaction.
        switch (LookupType.GetValueId()) {
        case kByTicker:
        case kByName: LookupType.SetValueId(kByTickerAndExpiry); break;
        case kByBase: LookupType.SetValueId(kByBaseAndExpiry); break;
        default: SearchUnguarded(); break;
        }
    }
    QV_CATCH_ALL_LOG
}

}  // namespace Exchange
