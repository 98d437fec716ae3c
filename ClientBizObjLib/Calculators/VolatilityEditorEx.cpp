#include "ClientBizObjLib/Calculators/VolatilityEditor.h"

#include "ClientBizObjLib/Calculators/VolatilityEditorOps.h"

namespace Calculators {

// --- VolatilityEditorEx ------------------------------------------------------------

VolatilityEditorEx::VolatilityEditorEx() = default;

VolatilityEditorEx::~VolatilityEditorEx() = default;

void VolatilityEditorEx::DeclareAttrs(Decl& d)
{
    using Ops = EditorOps<VolatilityEditorEx>;
    d.Final();
    Ops::DeclareUnderlyingAndSmile1(d);
    Ops::DeclareSmile2AndRefresh(d);
    COLVANE_ATTR(d, MinutesPerYear).SetSetterHook(&VolatilityEditorEx::OnSetMinutesPerYear);
    COLVANE_ATTR(d, OrsinCoef, Core::Meta::NotStored);
    COLVANE_ATTR(d, Orsin2Coef, Core::Meta::NotStored);
    COLVANE_ATTR(d, OrsinCoef2);
    COLVANE_ATTR(d, Orsin2Coef2);
    COLVANE_ATTR(d, OrsinCoefActive);
    COLVANE_ATTR(d, Orsin2CoefActive);
    COLVANE_ATTR(d, OrsinCoef2Enabled);
    COLVANE_ATTR(d, Orsin2Coef2Enabled);
    COLVANE_ATTR(d, DefaultDayMinutes).SetSetterHook(&VolatilityEditorEx::OnSetDefaultDayMinutes);
    COLVANE_ATTR(d, CalendarAutoTime);
    COLVANE_ATTR(d, MinutesToExpiration).SetSetterHook(&VolatilityEditorEx::OnSetMinutesToExpiration);
    COLVANE_ATTR(d, CalcCoef, Core::Meta::NotStored).SetSetterHook(&VolatilityEditorEx::OnSetCalcCoef);
    COLVANE_ATTR(d, SumEditedMinutes, Core::Meta::NotStored);
    COLVANE_ATTR(d, SelectedCalendarName);
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, MaxValueView);
    COLVANE_ATTR(d, OrsinCoefEnableToCSIV);
    COLVANE_ATTR(d, Orsin2CoefEnableToCSIV);
    Ops::RegisterSave(d);
}

void VolatilityEditorEx::OnModeChanged(Core::BizObjMode mode)
{
    EditorOps<VolatilityEditorEx>::OnModeChanged(*this, mode);
    if (mode == Core::bomWork)
        FollowCalendar();
}
void VolatilityEditorEx::RebuildRows()
{
    EditorOps<VolatilityEditorEx>::RebuildRows(*this);
}
void VolatilityEditorEx::RecalcRows()
{
    EditorOps<VolatilityEditorEx>::RecalcRows(*this);
}
void VolatilityEditorEx::UpdateSeriesExpDate()
{
    EditorOps<VolatilityEditorEx>::UpdateSeriesExpDate(*this);
}
SmileFrame VolatilityEditorEx::Frame() const
{
    return EditorOps<VolatilityEditorEx>::Frame(*this);
}
SmilePicture VolatilityEditorEx::Picture(int points) const
{
    return EditorOps<VolatilityEditorEx>::Picture(*this, points);
}
std::vector<Core::IAttr*> VolatilityEditorEx::PictureInputs()
{
    return EditorOps<VolatilityEditorEx>::PictureInputs(*this);
}
bool VolatilityEditorEx::Save(std::vector<std::string>& messages)
{
    return EditorOps<VolatilityEditorEx>::Save(*this, messages);
}
bool VolatilityEditorEx::RunSave(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return Save(messages);
}
void VolatilityEditorEx::OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    EditorOps<VolatilityEditorEx>::OnSetBaseSymbol(*this, instrument);
    if (GetMode() == Core::bomWork)
        FollowCalendar();
}
void VolatilityEditorEx::OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>&)
{
    EditorOps<VolatilityEditorEx>::OnSetSelectedSeries(*this);
    if (GetMode() == Core::bomWork && !settingBase_)
        FollowCalendar();
}
bool VolatilityEditorEx::OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
{
    return EditorOps<VolatilityEditorEx>::OnSetCalcDate(*this, stored, value);
}
bool VolatilityEditorEx::OnSetFuturesLast(double& stored, const double& value)
{
    return EditorOps<VolatilityEditorEx>::OnSetFuturesLast(*this, stored, value);
}
bool VolatilityEditorEx::OnSetAmountStrike(int& stored, const int& value)
{
    return EditorOps<VolatilityEditorEx>::OnSetAmountStrike(*this, stored, value);
}
bool VolatilityEditorEx::OnSetRefresh(bool&, const bool&)
{
    if (GetMode() == Core::bomWork && !rebuilding_)
        FollowCalendar();
    return EditorOps<VolatilityEditorEx>::OnSetRefresh(*this);
}
bool VolatilityEditorEx::OnSetCSIV(double& stored, const double& value)
{
    return EditorOps<VolatilityEditorEx>::OnSetCSIV(*this, stored, value);
}
bool VolatilityEditorEx::OnSetSmile(double& stored, const double& value)
{
    return EditorOps<VolatilityEditorEx>::OnSetSmile(*this, stored, value);
}

bool VolatilityEditorEx::OnSetCalcCoef(bool&, const bool&)
{
    if (GetMode() == Core::bomWork && !rebuilding_)
        CalcCoefficients();
    return true;
}

// Always stored (a stored layout is read before work mode); acted on only
// in work mode.
bool VolatilityEditorEx::OnSetMinutesToExpiration(int& stored, const int& value)
{
    if (value < 0)
        QV_THROW("MinutesToExpiration must not be negative");
    stored = value;
    if (GetMode() == Core::bomWork && !rebuilding_)
        CalcCoefficients();
    return true;
}

bool VolatilityEditorEx::OnSetMinutesPerYear(int& stored, const int& value)
{
    if (value <= 0)
        QV_THROW("MinutesPerYear must be above 0");
    stored = value;
    return true;
}

bool VolatilityEditorEx::OnSetDefaultDayMinutes(int& stored, const int& value)
{
    if (value < 1 || value > 1440)
        QV_THROW("DefaultDayMinutes must be from 1 to 1440");
    stored = value;
    return true;
}

void VolatilityEditorEx::FollowCalendar()
{
    if (!CalendarAutoTime.Get() || SeriesExpDate.Get().is_special())
        return;
    try {
        const Exchange::PriceModel& model = Exchange::PriceModel::Instance();
        const std::uint32_t perYear = model.GetTradeCalendar().MinutesPerYear;
        if (perYear == 0)
            return;  // no calendar from the server yet
        const double part =
            model.GetYearPartFromTradeCalendar(EditorOps<VolatilityEditorEx>::When(*this), SeriesExpDate.Get());
        MinutesToExpiration.Set(static_cast<int>(std::lround(part * perYear)));
    }
    QV_CATCH_ALL_LOG
}

void VolatilityEditorEx::CalcCoefficients()
{
    if (SeriesExpDate.Get().is_special() || MinutesPerYear.Get() <= 0)
        return;
    const Core::DateTime when = EditorOps<VolatilityEditorEx>::When(*this);
    const double years = Exchange::YearFraction(when, SeriesExpDate.Get());
    if (!(years > 0))
        return;
    const double c =
        std::sqrt((static_cast<double>(MinutesToExpiration.Get()) / static_cast<double>(MinutesPerYear.Get())) / years);
    if (OrsinCoefActive.Get())
        OrsinCoef.Set(c);
    if (Orsin2CoefActive.Get())
        Orsin2Coef.Set(c);
    if (!rebuilding_)
        RecalcRows();
}

}  // namespace Calculators
