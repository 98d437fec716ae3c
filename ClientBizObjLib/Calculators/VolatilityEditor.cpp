#include "ClientBizObjLib/Calculators/VolatilityEditor.h"

#include "ClientBizObjLib/Calculators/VolatilityEditorOps.h"

namespace Calculators {

// The implied volatility (percent) of one quote, 0 without a quote or a
// solution.
double EditorDetail::QuoteIV(const Exchange::Instrument* option, double price, double F, const Core::DateTime& when)
{
    if (!option || !(price > 0) || !(F > 0))
        return 0;
    const Exchange::IOptionPriceModel* model = Exchange::PriceModel::Instance().GetModel();
    if (!model)
        return 0;
    const Exchange::ImpVolResult r =
        model->SolveImpVolatility(F, option->Strike.Get(), option->IsPut.Get(), price, when, option->ExpDate.Get(), 0);
    return r.Status == Exchange::ImpVolStatus::Solved ? r.Volatility : 0;
}

bool StoreDefaultVolatility(double& stored, double value)
{
    if (!std::isfinite(value))
        QV_THROW("A default volatility must be a number");
    if (value > kMaxDefaultVolatility)
        QV_THROW("A default volatility must be at most {}", kMaxDefaultVolatility);
    stored = value < 0 ? 0.0 : value;
    return true;
}

// --- VolatilityEditor --------------------------------------------------------------

VolatilityEditor::VolatilityEditor() = default;

VolatilityEditor::~VolatilityEditor() = default;

void VolatilityEditor::DeclareAttrs(Decl& d)
{
    using Ops = EditorOps<VolatilityEditor>;
    d.Final();
    Ops::DeclareUnderlyingAndSmile1(d);
    COLVANE_ATTR(d, Account, Core::Meta::NotStored);
    Ops::DeclareSmile2AndRefresh(d);
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, MaxValueView);
    Ops::RegisterSave(d);
}

void VolatilityEditor::OnModeChanged(Core::BizObjMode mode)
{
    EditorOps<VolatilityEditor>::OnModeChanged(*this, mode);
}
void VolatilityEditor::RebuildRows()
{
    EditorOps<VolatilityEditor>::RebuildRows(*this);
}
void VolatilityEditor::RecalcRows()
{
    EditorOps<VolatilityEditor>::RecalcRows(*this);
}
void VolatilityEditor::UpdateSeriesExpDate()
{
    EditorOps<VolatilityEditor>::UpdateSeriesExpDate(*this);
}
SmileFrame VolatilityEditor::Frame() const
{
    return EditorOps<VolatilityEditor>::Frame(*this);
}
SmilePicture VolatilityEditor::Picture(int points) const
{
    return EditorOps<VolatilityEditor>::Picture(*this, points);
}
std::vector<Core::IAttr*> VolatilityEditor::PictureInputs()
{
    return EditorOps<VolatilityEditor>::PictureInputs(*this);
}
bool VolatilityEditor::Save(std::vector<std::string>& messages)
{
    return EditorOps<VolatilityEditor>::Save(*this, messages);
}
bool VolatilityEditor::RunSave(Core::ProcessCall&, const Core::IBizObjPtr&, std::vector<std::string>& messages)
{
    return Save(messages);
}
void VolatilityEditor::OnSetBaseSymbol(std::shared_ptr<Exchange::Instrument>& instrument)
{
    EditorOps<VolatilityEditor>::OnSetBaseSymbol(*this, instrument);
}
void VolatilityEditor::OnSetSelectedSeries(std::shared_ptr<Exchange::OptionSeries>&)
{
    EditorOps<VolatilityEditor>::OnSetSelectedSeries(*this);
}
bool VolatilityEditor::OnSetCalcDate(Core::DateTime& stored, const Core::DateTime& value)
{
    return EditorOps<VolatilityEditor>::OnSetCalcDate(*this, stored, value);
}
bool VolatilityEditor::OnSetFuturesLast(double& stored, const double& value)
{
    return EditorOps<VolatilityEditor>::OnSetFuturesLast(*this, stored, value);
}
bool VolatilityEditor::OnSetAmountStrike(int& stored, const int& value)
{
    return EditorOps<VolatilityEditor>::OnSetAmountStrike(*this, stored, value);
}
bool VolatilityEditor::OnSetRefresh(bool&, const bool&)
{
    return EditorOps<VolatilityEditor>::OnSetRefresh(*this);
}
bool VolatilityEditor::OnSetCSIV(double& stored, const double& value)
{
    return EditorOps<VolatilityEditor>::OnSetCSIV(*this, stored, value);
}
bool VolatilityEditor::OnSetSmile(double& stored, const double& value)
{
    return EditorOps<VolatilityEditor>::OnSetSmile(*this, stored, value);
}

}  // namespace Calculators
