#include "Colvane/ChartPainters/SmilePainter.h"

#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/Dispatch.h"
#include "Platform/Chart/Chart.h"

namespace Visual {

namespace {

namespace Chart = Platform::Chart;
using Platform::Automation::Variant;

struct Line {
    const char* title;
    Chart::SeriesKind kind;
    Chart::Color color;
    Calculators::SmilePicture::Points Calculators::SmilePicture::*points;
};
const Line kLines[] = {
    {"Call bid", Chart::SeriesKind::Points, 0x3FB950, &Calculators::SmilePicture::CallBid},
    {"Call ask", Chart::SeriesKind::Points, 0xF85149, &Calculators::SmilePicture::CallAsk},
    {"Put bid", Chart::SeriesKind::Points, 0x56D4DD, &Calculators::SmilePicture::PutBid},
    {"Put ask", Chart::SeriesKind::Points, 0xFFA657, &Calculators::SmilePicture::PutAsk},
    {"Smile 1", Chart::SeriesKind::Line, 0x58A6FF, &Calculators::SmilePicture::Smile1},
    {"Smile 2", Chart::SeriesKind::Line, 0xD2A8FF, &Calculators::SmilePicture::Smile2},
};

template <class E>
bool Bind(const Core::IBizObjPtr& obj, std::function<Calculators::SmilePicture()>& picture,
          std::vector<Core::IAttr*>& inputs)
{
    auto editor = std::dynamic_pointer_cast<E>(obj);
    if (!editor)
        return false;
    E* raw = editor.get();
    picture = [raw] { return raw->Picture(SmilePainter::kCurvePoints); };
    inputs = raw->PictureInputs();
    return true;
}

}  // namespace

bool SmilePainter::Draws(const Core::IBizObjPtr& obj)
{
    return std::dynamic_pointer_cast<Calculators::VolatilityEditor>(obj) ||
        std::dynamic_pointer_cast<Calculators::VolatilityEditorEx>(obj);
}

SmilePainter::SmilePainter(Core::IBizObjPtr editor, std::shared_ptr<Platform::Chart::Chart> control, Post post)
    : editor_(std::move(editor)), control_(std::move(control)), post_(std::move(post))
{
    std::vector<Core::IAttr*> inputs;
    if (!Bind<Calculators::VolatilityEditor>(editor_, picture_, inputs) &&
        !Bind<Calculators::VolatilityEditorEx>(editor_, picture_, inputs))
        QV_THROW("ShowVolatilitySmile needs a volatility editor");
    const Core::ConnectionGuard::Token token = guard_.Get();
    std::weak_ptr<bool> alive = alive_;
    for (Core::IAttr* attr : inputs)
        Core::Subscribe(
            *attr,
            [this, alive](const Core::IAttrChangedInfo&) {
                if (!alive.expired())
                    Schedule();
            },
            token);
    Draw();
}

SmilePainter::~SmilePainter()
{
    *alive_ = false;
}

void SmilePainter::Schedule()
{
    if (posted_)
        return;
    posted_ = true;
    std::weak_ptr<bool> alive = alive_;
    post_([this, alive] {
        if (alive.expired())
            return;
        posted_ = false;
        try {
            Draw();
        }
        QV_CATCH_ALL_LOG
    });
}

void SmilePainter::Draw()
{
    const Calculators::SmilePicture picture = picture_();
    control_->RemoveAllSeries();
    for (const Line& line : kLines) {
        auto series = control_->AddSeries(line.kind);
        Platform::Automation::PutProperty(*series, "Title", Variant(std::string(line.title)));
        Platform::Automation::PutProperty(*series, "Color", Variant(static_cast<std::int32_t>(line.color)));
        for (const auto& [strike, volatility] : picture.*line.points)
            series->Add(Chart::Point(strike, volatility));
    }
    control_->SetHeader(picture.Title.empty() ? "Drop an instrument with options here" : "Smile of " + picture.Title);
}

}  // namespace Visual
