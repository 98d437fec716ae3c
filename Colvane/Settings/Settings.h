#pragma once
// The client's settings: connection timing, an address that overrides the
// selected server, the main window's position, the docking layout and its
// periodic saving. One object with a fixed identifier, stored as one row of
// the table "Settings"; read from it the first time it enters work mode.
#include <string>
#include <vector>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class ProcessCall;

class Settings final : public BizObjImpl<Settings, BizObj, Meta::ClassKind::Singleton> {
public:
    static constexpr const char* kOid = "5162f539ae079810ee65c7b8";

    StringAttr<Settings, 0> DefaultAccount;
    LongAttr<Settings, 1> PingBackIntervalMs{10000};
    LongAttr<Settings, 2> ConnectTimeoutMs{10000};
    LongAttr<Settings, 3> RemoteCallTimeoutMs{100000};
    LongAttr<Settings, 4> ReadPeriod{100};
    StringAttr<Settings, 5> ServerIP;  // read-only unless UseServerOverride
    IntAttr<Settings, 6> ServerPort{21000};  // read-only unless UseServerOverride
    IntAttr<Settings, 7> MainFrameX;
    IntAttr<Settings, 8> MainFrameY;
    StringAttr<Settings, 9> LayoutXML;
    BoolAttr<Settings, 10> AutoSaveLayout;
    BoolAttr<Settings, 11> UseServerOverride;

    static void DeclareAttrs(Decl& d);

    // Reads the stored row the first time the object enters work mode.
    void OnModeChanged(BizObjMode mode) override;

    // The hidden process "Save": writes the object. A failed write fails the
    // process with its message.
    bool Save(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages);
    // Stores the main window's position and the docking layout and writes
    // the object ("Layout saved"). False when it could not be written.
    bool SaveLayout(int x, int y, const std::string& layout);

    bool OnSetAutoSaveLayout(bool& stored, const bool& value);
    bool OnSetUseServerOverride(bool& stored, const bool& value);

private:
    // Writes the object through its mapper; false (logged) when it could not.
    bool Write();
    void ApplyServerOverride(bool useOverride);
};

}  // namespace Core
