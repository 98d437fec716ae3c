#include "Colvane/Chart/TeeChartBhv.h"

#include <charconv>

#include "ClientBizObjLib/OHLCChart/OHLCChart.h"
#include "Colvane/ChartPainters/OHLCChartPainter.h"
#include "Colvane/ChartPainters/OptionSeriesPainter.h"
#include "Colvane/ChartPainters/SmilePainter.h"
#include "Colvane/ChartPainters/VolatilityChartPainter.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Script/QVDispatch.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Chart/Chart.h"
#include "Platform/Chart/Svg.h"
#include "Platform/Html/Behaviors.h"
#include "Platform/Html/Engine.h"
#include "Platform/Html/Script/Machine.h"
#include "Platform/Html/View.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/UiLoop.h"

namespace Visual {

namespace {

namespace Chart = Platform::Chart;
namespace Html = Platform::Html;
using Platform::Automation::DispId;
using Platform::Automation::Variant;
using Platform::Automation::VarType;

// The script function each chart event calls; null: none.
const char* FunctionOf(DispId event)
{
    switch (event) {
    case 7: return "handleClickSeries";
    case 8: return "handleDblClick";
    case 14: return "handleGetAxisLabel";
    case 19: return "handleMouseDown";
    case 20: return "handleMouseMove";
    case 21: return "handleMouseUp";
    case 23: return "handleResize";
    case 24: return "handleScroll";
    case 26: return "handleUndoZoom";
    case 27: return "handleZoom";
    case 220: return "colorLineToolBeginDragLine";
    case 221: return "colorLineToolDragLine";
    case 222: return "colorLineToolEndDragLine";
    case 242: return "handleCursorToolSnapChange";
    case 248: return "handleSeriesClickPointer";
    default: return nullptr;
    }
}

Html::Value ToScript(const Variant& v)
{
    switch (v.Type()) {
    case VarType::R4:
    case VarType::R8: return Html::Value(v.ToDouble());
    case VarType::String: return Html::Value(v.ToString());
    case VarType::Empty: return {};
    case VarType::Null: return Html::Value::Null();
    default: return Html::Value(static_cast<int>(v.ToInt32()));
    }
}

int NumberAttribute(const Html::Element& el, const char* name, int fallback)
{
    const std::string text = el.Attribute(name);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && value > 0 ? value : fallback;
}

// The chart's shift bits (Shift 1, Ctrl 2, Alt 4) from the engine's modifiers.
int ChartShift(std::uint32_t modifiers)
{
    return ((modifiers & Html::Key::Shift) ? 1 : 0) | ((modifiers & Html::Key::Control) ? 2 : 0) |
        ((modifiers & Html::Key::Alt) ? 4 : 0);
}

Html::Script::Machine* MachineOf(const Html::Element& el)
{
    Html::View* view = el.GetView();
    return view ? &view->GetEngine().GetMachine() : nullptr;
}

}  // namespace

ChartCommander::ChartCommander()
{
    AddProperty(
        "Chart", [this](Args) { return Variant(chart_); },
        [this](Args, const Variant& v) { chart_ = v.IsDispatch() ? v.ToDispatch() : nullptr; });
}

TeeChartBhv::TeeChartBhv() = default;

TeeChartBhv::~TeeChartBhv()
{
    if (chart_) {
        chart_->SetChangedCallback({});
        chart_->Unadvise(cookie_);
    }
}

void TeeChartBhv::Attached(const Html::Element& self)
{
    COLVANE_DCHECK_UI_THREAD();
    try {
        element_ = self;
        chart_ = std::make_shared<Chart::Chart>();
        chart_->Resize(NumberAttribute(self, "width", chart_->Width()),
                       NumberAttribute(self, "height", chart_->Height()));
        std::weak_ptr<TeeChartBhv> weak = weak_from_this();
        cookie_ = chart_->Advise([weak](DispId event, std::vector<Variant>& args) {
            if (auto self = weak.lock())
                self->OnChartEvent(event, args);
        });
        chart_->SetChangedCallback([weak] {
            if (auto self = weak.lock())
                self->ScheduleRedraw();
        });
        commander_ = std::make_shared<ChartCommander>();
        // The commander follows the chart it was given.
        Platform::Automation::PutProperty(*commander_, "Chart", Variant(Platform::Automation::DispatchPtr(chart_)));
        Redraw();
    }
    QV_CATCH_ALL_LOG
}

void TeeChartBhv::Detached(const Html::Element&)
{
    painter_.reset();
    smilePainter_.reset();
    seriesPainter_.reset();
    volatilityPainter_.reset();
    if (chart_) {
        chart_->SetChangedCallback({});
        chart_->Unadvise(cookie_);
        cookie_ = 0;
    }
    element_ = Html::Element();
}

void TeeChartBhv::ScheduleRedraw()
{
    if (redrawPosted_ || drawing_ || !element_)
        return;
    Html::View* view = element_.GetView();
    if (!view) {
        Redraw();
        return;
    }
    redrawPosted_ = true;
    std::weak_ptr<TeeChartBhv> weak = weak_from_this();
    view->GetEngine().Loop().Post([weak] {
        if (auto self = weak.lock()) {
            self->redrawPosted_ = false;
            self->Redraw();
        }
    });
}

void TeeChartBhv::Redraw()
{
    if (!element_ || !chart_ || drawing_)
        return;
    drawing_ = true;
    try {
        const std::string id = "chart" + std::to_string(element_.Id());
        element_.SetInnerHtml(Chart::RenderSvg(*chart_, id));
    } catch (...) {
        drawing_ = false;
        throw;
    }
    drawing_ = false;
}

void TeeChartBhv::OnChartEvent(DispId event, std::vector<Variant>& args)
{
    if (!element_)
        return;
    try {
        if (event == Chart::Event::KeyDown) {
            // F4 restores the chart's ranges.
            if (!args.empty() && args[0].ToInt32() == 115)
                chart_->UndoZoom();
            return;
        }
        const char* function = FunctionOf(event);
        if (!function)
            return;
        std::vector<Html::Value> scriptArgs;
        if (event == Chart::Event::GetAxisLabel) {
            scriptArgs.push_back(args.empty() ? Html::Value(0) : ToScript(args[0]));
            scriptArgs.push_back(
                Html::Value(args.size() > 3 && args[3].IsString() ? args[3].ToString() : std::string()));
        } else {
            for (const Variant& v : args)
                scriptArgs.push_back(ToScript(v));
        }
        const std::optional<Html::Value> result = element_.CallScriptMethod(function, scriptArgs);
        if (event == Chart::Event::GetAxisLabel && result && result->IsString() && args.size() > 3)
            args[3] = Variant(result->AsString());
    }
    QV_CATCH_ALL_LOG
}

bool TeeChartBhv::OnMouse(const Html::Element&, Html::Event& e)
{
    if (e.sinking || !chart_)
        return false;
    const Html::Value* x = e.data.Find("x");
    const Html::Value* y = e.data.Find("y");
    const int px = x ? x->AsInt() : -1;
    const int py = y ? y->AsInt() : -1;
    const int shift = ChartShift(e.modifiers);
    if (e.cmd == Html::Mouse::Down || e.cmd == Html::Mouse::Move || e.cmd == Html::Mouse::Up) {
        if (!x || !y)
            return false;
        const Html::Value* b = e.data.Find("button");
        const int button = b ? b->AsInt() : 0;
        released_.reset();
        if (e.cmd == Html::Mouse::Down) {
            chart_->MouseDown(button, shift, px, py);
        } else if (e.cmd == Html::Mouse::Move) {
            chart_->MouseMove(shift, px, py);
        } else {
            chart_->MouseUp(button, shift, px, py);
            released_ = std::pair{px, py};
        }
        return true;
    }
    if (e.cmd == Html::Mouse::Click) {
        // The click of the release that just came: its press and release
        // reached the chart already. A release let go elsewhere gets no
        // click here, so any other click is one of its own.
        const auto released = std::exchange(released_, std::nullopt);
        if (!x || !y)
            return false;
        if (released == std::pair{px, py})
            return true;
        chart_->MouseDown(0, shift, px, py);
        chart_->MouseUp(0, shift, px, py);
        return true;
    }
    if (e.cmd == Html::Mouse::DoubleClick) {
        chart_->DoubleClick(px, py);
        return true;
    }
    return false;
}

bool TeeChartBhv::OnKey(const Html::Element&, Html::Event& e)
{
    if (e.sinking || !chart_ || e.cmd != Html::Key::Down)
        return false;
    chart_->KeyDown(static_cast<int>(e.keyCode), ChartShift(e.modifiers));
    return false;
}

bool TeeChartBhv::OnScriptCall(const Html::Element& self, const std::string& name, const std::vector<Html::Value>& args,
                               Html::Value& result)
{
    if (name != "GetTeeChart" && name != "GetTeeCommander" && name != "ShowOHLCChart" &&
        name != "ShowVolatilitySmile" && name != "ShowOptionSeriesChart" && name != "ShowVolatilityChart" &&
        name != "ResizeChart")
        return false;
    Html::Script::Machine* machine = MachineOf(self);
    std::string error;
    try {
        if (!machine)
            QV_THROW("Chart element without a script");
        if (name == "ShowOHLCChart") {
            ShowOHLCChart(self, args);
            return true;
        }
        if (name == "ShowVolatilitySmile") {
            ShowVolatilitySmile(self, args);
            return true;
        }
        if (name == "ShowOptionSeriesChart") {
            ShowOptionSeriesChart(self, args);
            return true;
        }
        if (name == "ShowVolatilityChart") {
            ShowVolatilityChart(self, args);
            return true;
        }
        if (name == "ResizeChart") {
            if (args.size() != 2 || !chart_ || args[0].AsInt() < 1 || args[1].AsInt() < 1)
                QV_THROW("Wrong call. Use element.ResizeChart(width, height)");
            chart_->Resize(args[0].AsInt(), args[1].AsInt());
            return true;
        }
        Platform::Automation::DispatchPtr target = name == "GetTeeChart"
            ? Platform::Automation::DispatchPtr(chart_)
            : Platform::Automation::DispatchPtr(commander_);
        if (!target)
            QV_THROW("Chart not created");
        result = Script::QVDispatch::ToScriptObject(*machine, std::make_unique<Script::QVDispatch>(target));
        return true;
    } catch (const Core::QVExcept& e) {
        Core::QVExcept::Log(e);
        error = e.message;
    } catch (const std::exception& e) {
        Core::LogStdException(__FILE__, __LINE__, e);
        error = e.what();
    }
    // Raised in the form's script, which may catch it.
    throw Html::Script::ScriptError(error);
}

void TeeChartBhv::ShowOHLCChart(const Html::Element& self, const std::vector<Html::Value>& args)
{
    Html::Script::Machine* machine = MachineOf(self);
    if (!machine || args.empty())
        QV_THROW("Wrong call. Use element.ShowOHLCChart(chart)");
    auto chart = std::dynamic_pointer_cast<Exchange::OHLCChart>(
        Script::IQVBizObj::FromScriptObject(*machine, args[0]).RequireBizObj());
    if (!chart)
        QV_THROW("ShowOHLCChart needs an OHLCChart object");
    if (!chart_)
        QV_THROW("Chart not created");
    painter_.reset();
    Html::View* view = self.GetView();
    OHLCChartPainter::Post post;
    if (view) {
        post = [loop = &view->GetEngine().Loop()](std::function<void()> f) { loop->Post(std::move(f)); };
    } else {
        post = [](std::function<void()> f) { f(); };
    }
    painter_ = std::make_unique<OHLCChartPainter>(std::move(chart), chart_, std::move(post));
}

void TeeChartBhv::ShowVolatilitySmile(const Html::Element& self, const std::vector<Html::Value>& args)
{
    Html::Script::Machine* machine = MachineOf(self);
    if (!machine || args.empty())
        QV_THROW("Wrong call. Use element.ShowVolatilitySmile(editor)");
    Core::IBizObjPtr editor = Script::IQVBizObj::FromScriptObject(*machine, args[0]).RequireBizObj();
    if (!SmilePainter::Draws(editor))
        QV_THROW("ShowVolatilitySmile needs a volatility editor");
    if (!chart_)
        QV_THROW("Chart not created");
    smilePainter_.reset();
    Html::View* view = self.GetView();
    SmilePainter::Post post;
    if (view) {
        post = [loop = &view->GetEngine().Loop()](std::function<void()> f) { loop->Post(std::move(f)); };
    } else {
        post = [](std::function<void()> f) { f(); };
    }
    smilePainter_ = std::make_unique<SmilePainter>(std::move(editor), chart_, std::move(post));
}

void TeeChartBhv::ShowOptionSeriesChart(const Html::Element& self, const std::vector<Html::Value>& args)
{
    Html::Script::Machine* machine = MachineOf(self);
    if (!machine || args.empty())
        QV_THROW("Wrong call. Use element.ShowOptionSeriesChart(chart)");
    auto chart = std::dynamic_pointer_cast<Charts::OptionSeriesChart>(
        Script::IQVBizObj::FromScriptObject(*machine, args[0]).RequireBizObj());
    if (!chart)
        QV_THROW("ShowOptionSeriesChart needs an option series chart");
    if (!chart_)
        QV_THROW("Chart not created");
    seriesPainter_.reset();
    Html::View* view = self.GetView();
    OptionSeriesPainter::Post post;
    if (view) {
        post = [loop = &view->GetEngine().Loop()](std::function<void()> f) { loop->Post(std::move(f)); };
    } else {
        post = [](std::function<void()> f) { f(); };
    }
    seriesPainter_ = std::make_unique<OptionSeriesPainter>(std::move(chart), chart_, std::move(post));
}

void TeeChartBhv::ShowVolatilityChart(const Html::Element& self, const std::vector<Html::Value>& args)
{
    Html::Script::Machine* machine = MachineOf(self);
    if (!machine || args.empty())
        QV_THROW("Wrong call. Use element.ShowVolatilityChart(chart)");
    auto chart = std::dynamic_pointer_cast<Charts::VolatilityChart>(
        Script::IQVBizObj::FromScriptObject(*machine, args[0]).RequireBizObj());
    if (!chart)
        QV_THROW("ShowVolatilityChart needs a volatility chart");
    if (!chart_)
        QV_THROW("Chart not created");
    volatilityPainter_.reset();
    Html::View* view = self.GetView();
    VolatilityChartPainter::Post post;
    if (view) {
        post = [loop = &view->GetEngine().Loop()](std::function<void()> f) { loop->Post(std::move(f)); };
    } else {
        post = [](std::function<void()> f) { f(); };
    }
    volatilityPainter_ = std::make_unique<VolatilityChartPainter>(std::move(chart), chart_, std::move(post));
}

void RegisterChartBehavior(Html::BehaviorRegistry& registry)
{
    registry.Register("TeeChartBhv", [](const Html::Element&) { return std::make_shared<TeeChartBhv>(); });
}

}  // namespace Visual
