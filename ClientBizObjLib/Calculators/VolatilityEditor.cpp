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

template class VolatilityEditorBase<VolatilityEditor, VolatilityEditorItem>;

void VolatilityEditor::DeclareAttrs(Decl& d)
{
    using Ops = EditorOps<VolatilityEditor>;
    d.Final();
    Ops::DeclareUnderlyingAndSmile1(d);
    COLVANE_ATTR(d, Account, Core::Meta::NotStored);
    Ops::DeclareSmile2AndRefresh(d);
    COLVANE_ATTR(d, Title);
    COLVANE_ATTR(d, MaxValueView);
    COLVANE_ATTR(d, ServerRefusal, Core::Meta::NotStored);
    Ops::RegisterSave(d);
}

}  // namespace Calculators
