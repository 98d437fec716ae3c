#pragma once
// One run of a process of a class on a set of objects, as grids, menus, forms
// and scripts make it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CoreObjLib/Meta/IClassInfo.h"

namespace Core {

class ProcessCall {
public:
    ProcessCall(std::string className, std::vector<IBizObjPtr> selection, IBizObjPtr target, std::int32_t ownerWindow);
    // A call whose selection is the one object (nothing when it is empty).
    static ProcessCall ProcessCallForObject(std::string className, const IBizObjPtr& obj, IBizObjPtr target,
                                            std::int32_t ownerWindow);

    // The class of the first selected object, else the class named in the call.
    Meta::IClassInfo& GetClassInfo() const;
    // The target, made on first use through the class named in the call.
    const IBizObjPtr& GetTarget();
    // Runs the process's visual action when the process is available; then
    // empties the selection and releases the target. Returns whether it ran.
    bool Execute(const IProcessPtr& process);
    // Finds the process by name on the call's class or its ancestors (throwing
    // when none has it) and executes it.
    bool Run(std::string_view processName);

    std::string text;
    std::string className;
    std::vector<IBizObjPtr> selection;
    IBizObjPtr target;
    std::int32_t ownerWindow = 0;
};

}  // namespace Core
