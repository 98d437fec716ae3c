#pragma once
// Export of selected objects to an XML file and import of such a file into a
// collection. The file: an XML declaration, the root "Vanterill" and one
// "BizObj" element per object, whose XML attributes are the object's stored,
// non-empty attributes (ClassName first, never the identifier) and whose
// "Assoc" children (with the collection's "Name") hold the objects of its
// stored collections, nested the same way.
//
// An import reads and checks the whole file before it changes anything: only
// concrete, non-singleton business classes that the receiving collection
// (or, nested, the enclosing one) can hold are accepted, and every value must
// read as its attribute's type. A bad file adds nothing; the message says
// which object and attribute failed.
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/PlainAttr.h"
#include "CoreObjLib/SelectAttr.h"

namespace Core::Meta {
class IAttrInfo;
}

namespace Visual {

class ImportExportPrc;

class ImportExportMgr final : public Core::BizObjImpl<ImportExportMgr, Core::BizObj> {
public:
    Core::SelectAttr<ImportExportMgr, 0> ActionType;  // only "XML" (0)
    Core::StringAttr<ImportExportMgr, 1> FileName;

    static void DeclareAttrs(Decl& d);

    void SetProcess(const std::shared_ptr<ImportExportPrc>& process) { process_ = process; }
    const std::shared_ptr<ImportExportPrc>& GetProcess() const { return process_; }

    // True on success, false (with a message) when the file cannot be read,
    // written or accepted.
    bool Run(Core::ProcessCall& call, std::vector<std::string>& messages);
    bool Import(Core::ProcessCall& call, std::vector<std::string>& messages);
    bool Export(Core::ProcessCall& call, std::vector<std::string>& messages);

    // The largest file an import reads.
    static constexpr long long kMaxFileBytes = 64LL << 20;

    // False when the file is not a regular file of at most kMaxFileBytes of
    // well-formed UTF-8 XML (elements nested no deeper than the program's
    // limit).
    bool LoadFile(boost::property_tree::ptree& tree);
    // Writes a new file and puts it in place of the old one only when it is
    // complete; false, with the old file untouched, on any failure.
    bool SaveFile(const boost::property_tree::ptree& tree);

    // The "BizObj" element of the object, appended to the parent.
    static void WriteObject(Core::IBizObj& obj, boost::property_tree::ptree& parent);

private:
    std::shared_ptr<ImportExportPrc> process_;
};

class ImportExportPrc final : public Core::BizObjImpl<ImportExportPrc, Core::IProcess> {
public:
    Core::BoolAttr<ImportExportPrc, 0> IsImport;
    Core::StringAttr<ImportExportPrc, 1> Import2AttrPath;  // from the call's target to the receiving collection

    static void DeclareAttrs(Decl& d);

    void CheckInit() override;
    bool IsAvailable(const Core::IBizObjPtr& target, const std::vector<Core::IBizObjPtr>& selection) override;
    Core::IBizObjPtr GetTargetObject(Core::ProcessCall& call) override;
    std::shared_ptr<Core::VisualAction> CreateVisualAction() override;
    bool Run(Core::ProcessCall& call, const Core::IBizObjPtr& obj, std::vector<std::string>& messages) override;
};

}  // namespace Visual
