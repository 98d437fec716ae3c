#pragma once
// Fills business objects from XML elements: the process objects and visual
// actions that the class metadata configures, and objects restored from their
// stored XML form. An element's XML attributes give the stored attributes of
// the object by name; its "collection" children give the elements of its
// collections, one "object" child each:
//
//   <Process Name="Show" Class="BuildObjectPrc" IsModal="true" Form="X/Y.htm"/>
//   <object ClassName="OptionStrategy" OID="..." Name="Straddle">
//     <collection Name="Items"><object ClassName="OptionStrategyItem" Shares="1"/></collection>
//   </object>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

namespace Core {
class IBizObj;
class IOne2OneAssocAttr;
namespace Meta {
class IAttrInfo;
}
}  // namespace Core

namespace Core::Persistent {

class SimpleXMLMapper {
public:
    using ObjectList = std::vector<std::shared_ptr<IBizObj>>;

    // Sets the object's stored attributes from the element. An attribute that
    // the element does not name keeps its value. When the element made new
    // objects for collections, they and then the object are set to working
    // mode. Errors propagate; what was read before them stays.
    static void LoadObject(const boost::property_tree::ptree& element, const std::shared_ptr<IBizObj>& object);

    // Reads one stored attribute of the object from the element; objects made
    // for a collection are appended to created.
    static void LoadAttr(const boost::property_tree::ptree& element, const std::shared_ptr<IBizObj>& object,
                         const Meta::IAttrInfo& info, ObjectList& created);

    // Gives a one-to-one link its key from the stored text: a text key as it
    // stands, an identifier key from its 24 digits. The target is found on
    // the link's first read.
    static void SetLinkKey(IOne2OneAssocAttr& link, const std::string& text);
};

}  // namespace Core::Persistent
