#include "ClientBizObjLib/Calculators/VolatilityEditor.h"

#include "ClientBizObjLib/Calculators/VolatilityEditorOps.h"

namespace Calculators {

template class VolatilityEditorBase<VolatilityEditorEx, VolatilityEditorItemEx>;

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
    COLVANE_ATTR(d, ServerRefusal, Core::Meta::NotStored);
    Ops::RegisterSave(d);
}

void VolatilityEditorEx::OnModeChanged(Core::BizObjMode mode)
{
    VolatilityEditorBase::OnModeChanged(mode);
    if (mode == Core::bomWork)
        FollowCalendar();
}

void VolatilityEditorEx::OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    VolatilityEditorBase::OnSetBaseSymbol(instrument);
    if (GetMode() == Core::bomWork)
        FollowCalendar();
}

void VolatilityEditorEx::OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>& series)
{
    VolatilityEditorBase::OnSetSelectedSeries(series);
    if (GetMode() == Core::bomWork && !settingBase_)
        FollowCalendar();
}

bool VolatilityEditorEx::OnSetRefresh(bool& stored, const bool& value)
{
    if (GetMode() == Core::bomWork && !rebuilding_)
        FollowCalendar();
    return VolatilityEditorBase::OnSetRefresh(stored, value);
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
