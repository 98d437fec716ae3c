#pragma once
// A process: a named command bound to a business class ("Add position",
// "Delete", ...). Processes are business objects themselves; the class
// description keeps them by name, and a ProcessCall runs one on objects.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class ProcessCall;
class VisualAction;

namespace Meta {
class IO2MAssocInfo;
}

class IProcess : public BizObjImpl<IProcess, BizObj, Meta::ClassKind::Abstract> {
public:
    StringAttr<IProcess, 0> Name;  // key in its class's process map
    StringAttr<IProcess, 1> ScreenName;  // shown to the user; Name when empty
    BoolAttr<IProcess, 2> IsHidden;  // left out of menus, still runs by name
    StringAttr<IProcess, 3> Icon;  // empty: the class's "Icon" string (see IconDefault)

    static void DeclareAttrs(Decl& d);

    // Performs the process on the object that GetTargetObject gave for the call.
    virtual bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) = 0;
    // The object the user sees and Run receives; called once per run.
    virtual IBizObjPtr GetTargetObject(ProcessCall& call) = 0;
    // Whether the process can run on the target and selection; the base asks
    // the visual action.
    virtual bool IsAvailable(const IBizObjPtr& target, const std::vector<IBizObjPtr>& selection);
    // Throws when the process's configuration is incomplete.
    virtual void CheckInit() {}
    // Reads the process's "Process" element of the class metadata after its
    // own attributes were read from it: the visual action's attributes come
    // from the same element, a "Description" child replaces the description.
    // Overrides call the base first.
    virtual void LoadMetainfo(const boost::property_tree::ptree& element);
    // The collection attribute the process works on, for processes that need one.
    virtual void SetAssocAttr(Meta::IO2MAssocInfo* assoc) {}
    // The process's own choice of visual action; empty leaves it to the base.
    virtual std::shared_ptr<VisualAction> CreateVisualAction() { return {}; }

    // The visual action, made on first use: the process's own choice, else an
    // object of the class "NoAction".
    std::shared_ptr<VisualAction> GetVisualAction();
    const std::string& GetDisplayName() const;

    Meta::IClassInfo* GetObjectClassInfo() const noexcept { return ownerClass_; }
    // The name of the class the process is registered on; empty before.
    const std::string& GetObjectClassName() const noexcept;
    void SetObjectClassInfo(Meta::IClassInfo* info) noexcept { ownerClass_ = info; }
    const std::string& GetDescription() const noexcept { return description_; }
    void SetDescription(const std::string& text) { description_ = text; }

private:
    // Getter hook of Icon: an empty icon reads as the "Icon" string of the
    // process's class, or of its nearest ancestor that has one.
    void IconDefault(std::string& stored);

    Meta::IClassInfo* ownerClass_ = nullptr;
    std::shared_ptr<VisualAction> visualAction_;
    std::string description_;
};

using IProcessPtr = std::shared_ptr<IProcess>;

// A new visual action of the named class (with a new identifier); a class
// that is not a visual action throws.
std::shared_ptr<VisualAction> MakeVisualAction(std::string_view className);

// The user-visible part of a process run: a form, a view, or nothing at all.
class VisualAction : public BizObjImpl<VisualAction, BizObj, Meta::ClassKind::Abstract> {
public:
    virtual void Run(ProcessCall& call) = 0;
    virtual bool IsReady() { return true; }

    // The process that owns the action. The process holds its action; the
    // action only observes the process, so neither keeps the other alive.
    IProcessPtr GetProcess() const { return process_.lock(); }
    void SetProcess(const IProcessPtr& process) { process_ = process; }

private:
    std::weak_ptr<IProcess> process_;
};

}  // namespace Core
