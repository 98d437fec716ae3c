#include "ClientBizObjLib/OHLCChart/OHLCChart.h"

#include <exception>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "ClientBizObjLib/Instruments/InstrumentProvider.h"
#include "ClientBizObjLib/Instruments/RemoteDataFeed.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/Process/InnerProcess.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/System/ThreadCheck.h"
#include "Protocol/Packets/Records.h"

namespace Exchange {

namespace {

Domain::Services& PaneServices()
{
    static Domain::Services services;
    return services;
}

}  // namespace

OHLCChart::OHLCChart() : services_(PaneServices())
{}

OHLCChart::~OHLCChart() = default;

void OHLCChart::SetPaneServices(const Domain::Services& services)
{
    PaneServices() = services;
}

void OHLCChart::DeclareAttrs(Decl& d)
{
    COLVANE_ATTR(d, Ticker).SetSetterHook(&OHLCChart::OnTickerChanged).SetGetterHook(&OHLCChart::OnTickerResolved);
    COLVANE_ATTR(d, Points, Core::Meta::NotStored);
    COLVANE_ATTR(d, DataTimeFrame)
        .AddValue(1, "1", true)
        .AddValue(5, "5")
        .AddValue(15, "15")
        .AddValue(60, "60")
        .AddValue(180, "3hr")
        .AddValue(840, "day")
        .SetValueSetHook(&OHLCChart::OnTimeFrameSet)
        .SetUnknownTextHook(&OHLCChart::OnUnknownChoice);
    COLVANE_ATTR(d, DaysBack).SetSetterHook(&OHLCChart::OnDaysBack);
    COLVANE_ATTR(d, CandleType)
        .AddValue(0, "Stick", true)
        .AddValue(1, "Bar")
        .AddValue(2, "OpenClose")
        .AddValue(3, "Line")
        .SetUnknownTextHook(&OHLCChart::OnUnknownChoice);
    COLVANE_ATTR(d, Connected2Desk);
    COLVANE_ATTR(d, HorizontalLine);
    COLVANE_ATTR(d, Indicators);
    COLVANE_ATTR(d, ShowVolume);
    auto request = Core::InnerProcess::Make<OHLCChart>(&OHLCChart::RunRequest);
    request->Name = "Request";
    request->IsHidden = true;
    d.GetClassInfo().RegisterProcess(request);
}

bool OHLCChart::RunRequest(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>&)
{
    Request();
    return true;
}

void OHLCChart::OnModeChanged(Core::BizObjMode mode)
{
    COLVANE_DCHECK_UI_THREAD();
    if (mode != Core::bomWork) {
        listLoaded_.disconnect();
        return;
    }
    AddDefaultIndicators();
    if (!listLoaded_.connected()) {
        try {
            const std::shared_ptr<InstrumentProvider> instruments =
                services_.Instruments ? services_.Instruments() : nullptr;
            if (!instruments)
                QV_THROW("Not connected to the server");
            listLoaded_ = instruments->InstrumentListLoaded.connect([this] { Request(); });
        }
        QV_CATCH_ALL_LOG
    }
    Request();
}

void OHLCChart::OnTickerChanged(std::shared_ptr<Instrument>&)
{
    Request();
}

void OHLCChart::OnTickerResolved(std::shared_ptr<Instrument>&)
{
    tickerResolved_ = true;
}

void OHLCChart::OnTimeFrameSet(const std::string&, std::int64_t)
{
    Request();
}

bool OHLCChart::OnDaysBack(int& stored, const int& requested)
{
    // The server takes an unsigned 16-bit count: a larger number would be
    // cut to its low bits and ask for another history than the one shown.
    if (requested < 1 || requested > kMaxDaysBack) {
        // A stored chart being read keeps its other settings: the count it
        // cannot ask for is left at the one it had.
        if (GetMode() == Core::bomCreated) {
            spdlog::warn("Days back {} of a stored chart is outside 1 to {}: {} kept", requested, kMaxDaysBack, stored);
            return false;
        }
        QV_THROW("Days back must be a whole number from 1 to {}", kMaxDaysBack);
    }
    stored = requested;
    Request();
    return true;
}

bool OHLCChart::OnUnknownChoice(const Core::ISelectAttr& attr, const std::string& text)
{
    // As with days back: a stored chart being read keeps its other settings
    // and this one's default; a working chart refuses the text.
    if (GetMode() != Core::bomCreated)
        return false;
    spdlog::warn("{} '{}' of a stored chart is not one of its values: '{}' kept",
                 GetClassInfo().GetAttrInfoById(attr.GetID()).GetName(), text, attr.GetValueText());
    return true;
}

void OHLCChart::Request()
{
    COLVANE_DCHECK_UI_THREAD();
    if (GetMode() != Core::bomWork)
        return;
    try {
        std::shared_ptr<Instrument> instrument = Ticker.Get();
        if (!instrument)
            return;
        // A link that resolved from its kept ticker changed nothing anyone
        // heard of: the followers of Ticker (the form's ticker and quote, the
        // drawing's legend) read it again. The modified mark stays as it is.
        if (std::exchange(tickerResolved_, false)) {
            const bool modified = Ticker.IsModified();
            Ticker.SetModified(true);
            if (!modified)
                Ticker.ResetModified();
        }
        instrument->SubscribeQuotes();
        Points.Clear();
        feed_.disconnect();
        const std::int64_t frame = DataTimeFrame.GetValueId();
        const int minutes = frame > 0 ? static_cast<int>(frame) : 1;
        const int days = DaysBack.Get();
        if (!services_.Feed)
            QV_THROW("Not connected to the server");
        auto& signal = services_.Feed().StartOHLCFeed(*instrument, minutes, static_cast<std::uint16_t>(days));
        feed_ = signal.connect([this](const std::deque<OHLCDto>& records) { OnOHLCData(records); });
        spdlog::debug("Request OHLC '{}': {} min, {} days back ...", instrument->Ticker.Get(), minutes, days);
    }
    QV_CATCH_ALL_LOG
}

void OHLCChart::OnOHLCData(const std::deque<OHLCDto>& records)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        std::shared_ptr<Instrument> instrument = Ticker.GetRequired();
        spdlog::debug("Received OHLC '{}: {} bars", instrument->Ticker.Get(), records.size());
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            auto point = MakePoint(it->Time, it->Open, it->High, it->Low, it->Close, it->Volume);
            point->Idx =
                Core::Decimal6::FromCount(static_cast<std::int64_t>(Points.GetSize()) * Core::Decimal6::kScale);
            Points.AddObject(point);
        }
    }
    QV_CATCH_ALL_LOG
}

void OHLCChart::AddDefaultIndicators()
{
    for (const ChartIndicator::Default& d : ChartIndicator::kDefaults)
        AddIndicator(d.name, d.color);
}

void OHLCChart::AddIndicator(const std::string& name, const std::string& color)
{
    for (const auto& indicator : Indicators)
        if (indicator->Name.Get() == name)
            return;
    auto indicator = ChartIndicator::Create();
    indicator->Name = name;
    indicator->Color = color;
    Indicators.AddObject(indicator);
}

std::shared_ptr<OHLCChartPoint> OHLCChart::MakePoint(const Core::DateTime& time, Core::Decimal6 open,
                                                     Core::Decimal6 high, Core::Decimal6 low, Core::Decimal6 close,
                                                     Core::Decimal6 volume)
{
    auto point = OHLCChartPoint::Create();
    point->Time = time;
    point->Open = open;
    point->High = high;
    point->Low = low;
    point->Close = close;
    point->Volume = volume;
    return point;
}

}  // namespace Exchange
