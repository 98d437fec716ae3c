#include "Colvane/Script/QVForm.h"

#include <cstdint>
#include <string>

#include "Colvane/Script/Members.h"
#include "Colvane/Script/QVBizObj.h"
#include "Colvane/Visual/SciterDlg.h"
#include "Colvane/Visual/UiContext.h"
#include "CoreObjLib/BizObj.h"
#include "Platform/Html/Element.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/Window.h"

namespace Script {

namespace {

constexpr const char* kQVFormSource = "Script/QVForm";

using Platform::Html::Value;
using Platform::Html::Script::CallArgs;
using Platform::Html::Script::ClassDef;
using Platform::Html::Script::Machine;

Value Open(CallArgs& a, const char* method, std::uint32_t flags)
{
    COLVANE_DCHECK_UI_THREAD();
    const std::string form = a.String(0);
    const Platform::Html::Element element = a.GetElement(1);
    Core::IBizObjPtr obj;
    if (a.Count() >= 3)
        obj = IQVBizObj::FromScriptObject(a.GetMachine(), a[2]).RequireBizObj();
    int x = 0;
    int y = 0;
    if (a.Count() >= 4) {
        x = a.Int(3);
        y = a.Int(4);
    }
    // The element's window owns the dialog; an element whose window has
    // closed has none to show it over.
    const auto owner = static_cast<Visual::SciterWnd::WindowId>(element.Window());
    if (!owner || !Visual::GetUiContext().windows->Exists(owner))
        throw Core::QVExcept(kQVFormSource, __LINE__, "QVForm.{}: the element is in no open window", method);

    Visual::SciterDlg dialog(form, std::move(obj), flags, x, y, std::string());
    if (dialog.DoModal(owner) == Visual::SciterDlg::kOK)
        return dialog.GetCloseValue();
    return Value::Null();
}

}  // namespace

namespace QVForm {

Platform::Html::Script::ClassId DefineClass(Machine& machine)
{
    ClassDef def;
    def.name = "QVForm";
    def.methods.emplace_back("Dialog", [](CallArgs& a) {
        return Raising(kQVFormSource, __LINE__, [&] { return Open(a, "Dialog", Visual::SciterDlg::kFramed); });
    });
    def.methods.emplace_back("Popup", [](CallArgs& a) {
        return Raising(kQVFormSource, __LINE__, [&] { return Open(a, "Popup", Visual::SciterDlg::kPopup); });
    });
    def.methods.emplace_back("PopupHTML", [](CallArgs& a) {
        return Raising(kQVFormSource, __LINE__,
                       [&] { return Open(a, "PopupHTML", Visual::SciterDlg::kPopup | Visual::SciterDlg::kHtmlText); });
    });
    return machine.DefineClass(std::move(def));
}

}  // namespace QVForm

void DefineFormClass(Machine& machine)
{
    QVForm::DefineClass(machine);
}

}  // namespace Script
