#include "Colvane/Shell/Settings.h"

#include "Colvane/Shell/UI.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/Persistent/IMapper.h"
#include "CoreObjLib/Persistent/PersistentCore.h"
#include "CoreObjLib/Process/InnerProcess.h"

namespace Core {

void Settings::DeclareAttrs(Decl& d)
{
    d.Final();
    d.Attr(&Settings::DefaultAccount, "DefaultAccount");
    d.Attr(&Settings::PingBackIntervalMs, "PingBackIntervalMs");
    d.Attr(&Settings::ConnectTimeoutMs, "ConnectTimeoutMs");
    d.Attr(&Settings::RemoteCallTimeoutMs, "RemoteCallTimeoutMs");
    d.Attr(&Settings::ReadPeriod, "ReadPeriod");
    d.Attr(&Settings::ServerIP, "ServerIP");
    d.Attr(&Settings::ServerPort, "ServerPort");
    d.Attr(&Settings::MainFrameX, "MainFrameX");
    d.Attr(&Settings::MainFrameY, "MainFrameY");
    d.Attr(&Settings::LayoutXML, "LayoutXML");
    d.Attr(&Settings::AutoSaveLayout, "AutoSaveLayout").SetSetterHook(&Settings::OnSetAutoSaveLayout);
    d.Attr(&Settings::UseServerOverride, "UseServerOverride").SetSetterHook(&Settings::OnSetUseServerOverride);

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
