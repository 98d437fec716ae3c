#include "ClientBizObjLib/Calculators/CustomOptionCalcItem.h"

#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "Protocol/Packets/Enums.h"
#include "Platform/Signals/Signal.h"

namespace Calculators {

void CustomOptionCalcItem::DeclareAttrs(Decl& d)
{
    d.Final();
    // Kept with the calculator: the option and the margin inputs.
    COLVANE_ATTR(d, BaseSymbol);
    COLVANE_ATTR(d, FuturesLast, Core::Meta::NotStored).SetSetterHook(&CustomOptionCalcItem::OnSetFuturesLast);
    COLVANE_ATTR(d, Symbol).SetSetterHook(&CustomOptionCalcItem::OnSetSymbol);
    d.DefaultStorage(Core::Meta::NotStored);
    DeclarePricedValues(d, true);
    COLVANE_ATTR(d, OptionCalc);
    COLVANE_ATTR(d, StrikeNearFutures);
    DeclareInputs(d);
    d.DefaultStorage(Core::Meta::Stored);
    COLVANE_ATTR(d, EnabledInCalcGM);
    COLVANE_ATTR(d, GMasPosition);
    COLVANE_ATTR(d, OpenPrice);
    COLVANE_ATTR(d, Shares).SetSetterHook(&CustomOptionCalcItem::OnSetShares);
    // The row's add and delete, bound to the calculator's rows; the class
    // metadata gives them their texts and forms.
    auto add = Core::AddPrc::Create();
    add->Name = "Add";
    add->SetAssocAttr(&decltype(CustomOptionCalculator::CalcItem)::InfoType::Instance());
    d.GetClassInfo().RegisterProcess(add);
    auto remove = Core::DeletePrc::Create();
    remove->Name = "Delete";
    remove->SetAssocAttr(&decltype(CustomOptionCalculator::CalcItem)::InfoType::Instance());
    d.GetClassInfo().RegisterProcess(remove);
}

void CustomOptionCalcItem::EnterWork()
{
    std::shared_ptr<Exchange::Instrument> instrument = Symbol.Get();
    // A ticker kept from a stored calculator that names no instrument (yet),
    // or an instrument that is no option: the calculator judges the row once
    // the instrument list is complete, and drops it.
    if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option)
        return;
    SetOnLineMode(OptionCalc.GetChecked()->OnLine.Get());
}

void CustomOptionCalcItem::SetOnLineMode(bool onLine)
{
    PricedRow::SetOnLineMode(onLine);
    if (!onLine)
        return;
    ScopedFlag internal(internal_);
    FuturesLast.Set(BaseSymbol.GetRequired()->Last.Get());
}

void CustomOptionCalcItem::FollowQuotes()
{
    PricedRow::FollowQuotes();
    baseQuoteConnection_.disconnect();
    if (!QuotesWanted())
        return;
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
        baseQuoteConnection_ = base->GetQuoteSignal().connect(
            [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
                OnQuote(instrument, change);
            });
}

void CustomOptionCalcItem::DisconnectQuotes()
{
    PricedRow::DisconnectQuotes();
    baseQuoteConnection_.disconnect();
}

void CustomOptionCalcItem::OnQuote(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get(); base.get() == &instrument) {
            ScopedFlag internal(internal_);
            FuturesLast.Set(instrument.Last.Get());
            RecalcLater();
            return;
        }
        TakeOptionQuote(instrument, change);
    }
    QV_CATCH_ALL_LOG
}

void CustomOptionCalcItem::OnSetSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (instrument)
        BaseSymbol.Set(instrument->ParentInstrument.Get());
}

bool CustomOptionCalcItem::OnSetFuturesLast(double& stored, const double& value)
{
    if (!std::isfinite(value))
        QV_THROW("Futures must be a number");
    const bool typed = IsTradersEdit();
    // A typed price below 0 or beyond any market's is refused; the market's
    // own below 0 values nothing and is kept as 0.
    if (typed && !(value >= 0 && value <= kMaxFuturesPrice))
        QV_THROW("Futures must be a number from 0 to 1000000000000");
    stored = value < 0 ? 0.0 : value;
    if (typed)
        Edited(kFuturesLast);
    return true;
}

bool CustomOptionCalcItem::OnSetShares(int& stored, const int& value)
{
    if (value < -kMaxShares || value > kMaxShares)
        QV_THROW("Shares must be a whole number from {} to {}", -kMaxShares, kMaxShares);
    stored = value;
    return true;
}

}  // namespace Calculators
