#include "Colvane/Settings/Settings.h"

#include "Colvane/Docking/UI.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Process/InnerProcess.h"

namespace Core {

void Settings::DeclareAttrs(Decl& d)
{
    d.Final();
    COLVANE_ATTR(d, DefaultAccount);
    COLVANE_ATTR(d, PingBackIntervalMs);
    COLVANE_ATTR(d, ConnectTimeoutMs);
    COLVANE_ATTR(d, RemoteCallTimeoutMs);
    COLVANE_ATTR(d, ReadPeriod);
    COLVANE_ATTR(d, ServerIP);
    COLVANE_ATTR(d, ServerPort);
    COLVANE_ATTR(d, MainFrameX);
    COLVANE_ATTR(d, MainFrameY);
    COLVANE_ATTR(d, LayoutXML);
    COLVANE_ATTR(d, AutoSaveLayout).SetSetterHook(&Settings::OnSetAutoSaveLayout);
    COLVANE_ATTR(d, UseServerOverride).SetSetterHook(&Settings::OnSetUseServerOverride);

    auto save = InnerProcess::Make<Settings>(&Settings::Save);
    save->Name = "Save";
    save->IsHidden = true;
    d.GetClassInfo().RegisterProcess(save);
    save->visualActionClass = "CloseFormAction";
}

void Settings::OnModeChanged(BizObjMode mode)
{
    if (mode != bomWork)
        return;
    const AttrCondition byOid(0, UuidValue(GetOID()), coEqual);
    // The class makes only this object, so a stored row is read into it.
    Persistent::GetObject(GetClassInfo(), byOid);
    ApplyServerOverride(UseServerOverride.Get());
}

bool Settings::Write()
{
    Persistent::IMapper* mapper = GetClassInfo().GetMapper();
    return mapper && mapper->Save(std::static_pointer_cast<IBizObj>(shared_from_this()));
}

bool Settings::Save(ProcessCall&, const IBizObjPtr&, std::vector<std::string>& messages)
{
    if (!Write()) {
        Logging::Error("Settings not saved");
        messages.emplace_back("Settings not saved: the local database could not store them (see the log)");
        return false;
    }
    Logging::Info("Settings saved");
    return true;
}

bool Settings::SaveLayout(int x, int y, const std::string& layout)
{
    MainFrameX = x;
    MainFrameY = y;
    LayoutXML = layout;
    if (!Write()) {
        Logging::Error("Layout not saved");
        return false;
    }
    Logging::Info("Layout saved");
    return true;
}

bool Settings::OnSetAutoSaveLayout(bool& stored, const bool& value)
{
    stored = value;
    if (Visual::IUI* ui = Visual::GetUI())
        ui->SetAutoSaveLayout(value);
    return true;
}

bool Settings::OnSetUseServerOverride(bool& stored, const bool& value)
{
    stored = value;
    ApplyServerOverride(value);
    return true;
}

void Settings::ApplyServerOverride(bool useOverride)
{
    ServerIP.SetReadOnly(!useOverride);
    ServerPort.SetReadOnly(!useOverride);
}

}  // namespace Core
