#include "ClientBizObjLib/Calculators/CustomOptionCalcItem.h"

#include <cmath>

#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"
#include "ClientBizObjLib/Calculators/DateWithTimeOfDay.h"
#include "ClientBizObjLib/Calculators/PricedOption.h"
#include "ClientBizObjLib/Calculators/ScopedFlag.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/Process/AddPrc.h"
#include "CoreObjLib/Process/DeletePrc.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Calculators {

CustomOptionCalcItem::CustomOptionCalcItem() = default;

CustomOptionCalcItem::~CustomOptionCalcItem() = default;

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

void CustomOptionCalcItem::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    std::shared_ptr<Exchange::Instrument> instrument = Symbol.Get();
    // A ticker kept from a stored calculator that names no instrument (yet),
    // or an instrument that is no option: the calculator judges the row once
    // the instrument list is complete, and drops it.
    if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option)
        return;
    SetOnLineMode(OptionCalc.GetChecked()->OnLine.Get());
}

std::shared_ptr<Exchange::Option> CustomOptionCalcItem::GetOption() const
{
    return std::dynamic_pointer_cast<Exchange::Option>(Symbol.Get());
}

std::shared_ptr<CustomOptionCalculator> CustomOptionCalcItem::Calculator() const
{
    return OptionCalc.GetChecked();
}

void CustomOptionCalcItem::SetOnLineMode(bool onLine)
{
    COLVANE_DCHECK_UI_THREAD();
    ScopedFlag internal(internal_);
    if (!onLine) {
        baseTickConnection_.disconnect();
        tickConnection_.disconnect();
        switch (ChangeType.Get()) {
        case kLast:
            UpdateIV();
            Price(FuturesLast.Get(), ImpVolatility.Get(), OffLineTime());
            break;
        case kImpVolatility: Price(FuturesLast.Get(), ImpVolatility.Get(), OffLineTime()); break;
        case kFuturesLast: Price(FuturesLast.Get(), Volatility.Get(), OffLineTime()); break;
        default: Recalc(); break;
        }
        return;
    }
    if (ChangeType.Get() != kNone)
        ChangeType.Set(kNone);
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        Symbol.GetRequired();  // the instrument link's error
    Last.Set(option->Last.Get());
    Volatility.Set(option->Volatility.Get());
    FuturesLast.Set(BaseSymbol.GetRequired()->Last.Get());
    ApplyUpdateByQuote();
    // One valuation for the new mode.
    Recalc();
    if (ImpVolatility.Get() != 0)
        ImpVolatility.Set(0);
}

void CustomOptionCalcItem::Recalc()
{
    std::shared_ptr<CustomOptionCalculator> calculator = OptionCalc.Get();
    if (!calculator)
        return;
    if (calculator->OnLine.Get()) {
        std::shared_ptr<Exchange::Instrument> instrument = Symbol.GetRequired();
        std::shared_ptr<Exchange::Instrument> underlying = instrument->ParentInstrument.GetChecked();
        Price(underlying->Last.Get(), instrument->Volatility.Get(), Core::Now());
    } else {
        Price(FuturesLast.Get(), Volatility.Get(), OffLineTime());
    }
}

void CustomOptionCalcItem::ApplyUpdateByQuote()
{
    std::shared_ptr<CustomOptionCalculator> calculator = Calculator();
    // Off line the trader's inputs stand: no quote reaches the row.
    if (!calculator->UpdateByQuote.Get() || !calculator->OnLine.Get()) {
        baseTickConnection_.disconnect();
        tickConnection_.disconnect();
        return;
    }
    auto slot = [this](const Exchange::Instrument& instrument, const Exchange::QuoteChange& change) {
        OnTick(instrument, change);
    };
    baseTickConnection_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get())
        baseTickConnection_ = base->GetQuoteSignal().connect(slot);
    tickConnection_.disconnect();
    if (std::shared_ptr<Exchange::Instrument> option = Symbol.Get())
        tickConnection_ = option->GetQuoteSignal().connect(slot);
}

void CustomOptionCalcItem::OnTick(const Exchange::Instrument& instrument, const Exchange::QuoteChange& change)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        ScopedFlag internal(internal_);
        if (std::shared_ptr<Exchange::Instrument> base = BaseSymbol.Get(); base.get() == &instrument) {
            FuturesLast.Set(instrument.Last.Get());
            RecalcLater();
            return;
        }
        if (change.Trade)
            Last.Set(instrument.Last.Get());
        if (change.Has(Exchange::QuoteField::Volatility)) {
            Volatility.Set(instrument.Volatility.Get());
            RecalcLater();
        }
    }
    QV_CATCH_ALL_LOG
}

void CustomOptionCalcItem::UpdateIV()
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    if (Calculator()->OnLine.Get())
        ComputeImpVolatility(option->Last.Get(), Core::DateTime());
    else
        ComputeImpVolatility(Last.Get(), OffLineTime());
}

void CustomOptionCalcItem::ComputeImpVolatility(double price, const Core::DateTime& when)
{
    std::shared_ptr<Exchange::Option> option = GetOption();
    if (!option)
        return;
    ScopedFlag internal(internal_);
    if (!(price > 0)) {
        ImpVolatility.Set(0);
        return;
    }
    ImpVolatility.Set(option->CalcImpVolatility(FuturesLast.Get(), price, when, 0.0));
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
    stored = value < 0 ? 0.0 : value;
    if (IsTradersEdit())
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
