#include "ClientBizObjLib/Calculators/CustomOptionCalculator.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Accounting/MarginPortfolio.h"
#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/Option.h"
#include "CoreObjLib/ErrorText.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "CoreObjLib/TimeService.h"
#include "Platform/Signals/Signal.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Enums.h"

namespace Calculators {

namespace {

// The ticker a row names, resolved or only kept.
std::string TickerOf(const CustomOptionCalcItem& row)
{
    if (std::shared_ptr<Exchange::Instrument> instrument = row.Symbol.Get())
        return instrument->Ticker.Get();
    const Core::IValue* key = row.Symbol.GetKey();
    return key ? key->GetString() : std::string();
}

using Core::CurrentErrorText;

}  // namespace

void CustomOptionCalculator::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, CalcDate, Core::Meta::NotStored).SetSetterHook(&CustomOptionCalculator::OnSetCalcDate);
    COLVANE_ATTR(d, UpdateByQuote).SetSetterHook(&CustomOptionCalculator::OnSetUpdateByQuote);
    COLVANE_ATTR(d, OnLine, Core::Meta::NotStored).SetSetterHook(&CustomOptionCalculator::OnSetOnLine);
    // The rows are kept with the calculator.
    COLVANE_ATTR(d, CalcItem).SetBackRefAttr(&CustomOptionCalcItem::OptionCalc);
    COLVANE_ATTR(d, GM, Core::Meta::NotStored);
    for (auto [name, action] : {std::pair{"UpdateIV", &CustomOptionCalculator::RunUpdateIV},
                                std::pair{"CalcGM", &CustomOptionCalculator::RunCalcGM}}) {
        auto process = Core::InnerProcess::Make<CustomOptionCalculator>(action);
        process->Name = name;
        process->IsHidden.Set(true);
        d.GetClassInfo().RegisterProcess(process);
    }
}

void CustomOptionCalculator::OnModeChanged(Core::BizObjMode mode)
{
    if (mode != Core::bomWork)
        return;
    COLVANE_DCHECK_UI_THREAD();
    if (CalcDate.Get().is_special())
        CalcDate.Set(Core::Now());
    // Rows restored before the instrument list are priced, or dropped, once
    // it is complete.
    if (!listLoaded_.connected())
        listLoaded_ = Exchange::InstrumentProvider::GetInstance()->InstrumentListLoaded.connect([this] {
            if (GetMode() != Core::bomWork)
                return;
            DropLostRows();
            SetOnLineMode(OnLine.Get());
        });
    DropLostRows();
}

void CustomOptionCalculator::DropLostRows()
{
    if (!Exchange::InstrumentProvider::GetInstance()->IsInstrumentListLoaded())
        return;
    std::vector<Core::IBizObjPtr> lost;
    for (const auto& row : CalcItem)
        if (!row->Symbol.IsEmpty() && !row->GetOption()) {
            spdlog::warn("Custom option calculator: the row of '{}' is dropped: the server has no such option",
                         TickerOf(*row));
            lost.push_back(row);
        }
    if (!lost.empty())
        CalcItem.ChangeObjects(lost, {});
}

bool CustomOptionCalculator::OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
{
    if (value.is_special() && GetMode() != Core::bomCreated)
        QV_THROW("Date must be a day");
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    COLVANE_DCHECK_UI_THREAD();
    if (value.date() != Core::Now().date())
        GoOffLine();
    else if (!OnLine.Get())
        SetOnLineMode(false);  // off line at today: the rows follow the new day
    return true;
}

bool CustomOptionCalculator::OnSetUpdateByQuote(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    COLVANE_DCHECK_UI_THREAD();
    for (const auto& row : CalcItem)
        try {
            row->FollowQuotes();
        }
    QV_CATCH_ALL_LOG
    return true;
}

bool CustomOptionCalculator::OnSetOnLine(bool& stored, const bool& value)
{
    stored = value;
    if (GetMode() != Core::bomWork)
        return true;
    COLVANE_DCHECK_UI_THREAD();
    if (value)
        CalcDate.Set(Core::Now());
    SetOnLineMode(value);
    return true;
}

void CustomOptionCalculator::GoOffLine()
{
    // Going off line through the attribute refreshes the rows in work mode;
    // otherwise they are refreshed here, once.
    if (OnLine.Get()) {
        OnLine.Set(false);
        if (GetMode() == Core::bomWork)
            return;
    }
    SetOnLineMode(false);
}

std::string CustomOptionCalculator::SetOnLineMode(bool onLine)
{
    COLVANE_DCHECK_UI_THREAD();
    std::string first;
    for (const auto& row : CalcItem) {
        if (row->GetMode() != Core::bomWork || !row->GetOption())
            continue;
        try {
            row->SetOnLineMode(onLine);
        } catch (...) {
            const std::string text = CurrentErrorText();
            spdlog::error("Custom option calculator: the row of '{}' is not refreshed: {}", TickerOf(*row), text);
            if (first.empty())
                first = text;
        }
    }
    return first;
}

bool CustomOptionCalculator::UpdateIV(std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    bool ok = true;
    for (const auto& row : CalcItem) {
        try {
            row->UpdateIV();
        } catch (...) {
            const std::string text = fmt::format("UpdateIV failed for '{}': {}", TickerOf(*row), CurrentErrorText());
            spdlog::error("Custom option calculator: {}", text);
            messages.push_back(text);
            ok = false;
        }
    }
    return ok;
}

bool CustomOptionCalculator::CalcGM(std::vector<std::string>& messages)
{
    COLVANE_DCHECK_UI_THREAD();
    Exchange::MarginPortfolio portfolio;
    for (const auto& row : CalcItem) {
        std::shared_ptr<Exchange::Instrument> instrument = row->Symbol.Get();
        if (!instrument || !row->EnabledInCalcGM.Get())
            continue;
        try {
            portfolio.AddPosition(*instrument, row->GMasPosition.Get(), row->OpenPrice.Get(), 1.0,
                                  static_cast<double>(row->Shares.Get()));
        } catch (...) {
            const std::string text = fmt::format("CalcGM failed for '{}': {}", TickerOf(*row), CurrentErrorText());
            spdlog::error("Custom option calculator: {}", text);
            messages.push_back(text);
            return false;
        }
    }
    // Only the latest request's answer is shown, and only while the
    // calculator exists.
    const std::uint64_t number = ++gmRequest_;
    std::weak_ptr<Core::IBizObj> self = weak_from_this();
    sigslot::signal<double> result;
    result.connect([self, number](double value) {
        auto calculator = std::static_pointer_cast<CustomOptionCalculator>(self.lock());
        if (calculator && calculator->gmRequest_ == number)
            calculator->OnGMResult(value);
    });
    try {
        portfolio.CalcGM({}, result);
    } catch (...) {
        const std::string text = fmt::format("CalcGM failed: {}", CurrentErrorText());
        spdlog::error("Custom option calculator: {}", text);
        messages.push_back(text);
        return false;
    }
    return true;
}

void CustomOptionCalculator::OnGMResult(double value)
{
    try {
        GM.Set(value);
    }
    QV_CATCH_ALL_LOG
}

std::shared_ptr<CustomOptionCalcItem>
CustomOptionCalculator::AddOption(const std::shared_ptr<Exchange::Instrument>& instrument)
{
    if (!instrument || instrument->GetTypeCode() != Exchange::InstrumentType::Option)
        return nullptr;
    auto row = CustomOptionCalcItem::Create();
    row->Symbol.Set(instrument);
    CalcItem.AddObject(row);
    if (row->GetMode() != Core::bomWork)
        row->SetMode(Core::bomWork);
    return row;
}

bool CustomOptionCalculator::RunUpdateIV(Core::ProcessCall&, const Core::IBizObjPtr&,
                                         std::vector<std::string>& messages)
{
    return UpdateIV(messages);
}

bool CustomOptionCalculator::RunCalcGM(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return CalcGM(messages);
}

}  // namespace Calculators
