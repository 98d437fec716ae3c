#pragma once
// The generic process that builds (or, for a singleton class, fetches) an
// object, fills it from the selected object and shows it: in a modal form
// (IsModal) or a docked view.
//
//   <Process Name="Show market depth" Class="BuildObjectPrc" Object="MarketDepthView"
//            Form="MarketDepth/MarketDepth.htm"><SetAttr src="Ticker" dst="Ticker"/></Process>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"

namespace Core {

class BuildObjectPrc : public BizObjImpl<BuildObjectPrc, IProcess> {
public:
    BoolAttr<BuildObjectPrc, 0> IsModal;
    StringAttr<BuildObjectPrc, 1> Object;  // class of the built object; empty: the process's class

    static void DeclareAttrs(Decl& d);

    bool Run(ProcessCall& call, const IBizObjPtr& obj, std::vector<std::string>& messages) override;
    IBizObjPtr GetTargetObject(ProcessCall& call) override;
    // The base, then the (src, dst) pair of every "SetAttr" child.
    void LoadMetainfo(const boost::property_tree::ptree& element) override;
    std::shared_ptr<VisualAction> CreateVisualAction() override;

    // The object to show, its attributes copied from the source along the
    // pairs of paths (source path to destination path), in working mode.
    IBizObjPtr BuildObject(const IBizObjPtr& source);

    // Source path to destination path; the first pair of a source path stays.
    const std::unordered_map<std::string, std::string>& GetAttrCopies() const noexcept { return copies_; }

private:
    std::unordered_map<std::string, std::string> copies_;
};

}  // namespace Core
