#pragma once
// Writes business objects into XML elements, in the form SimpleXMLMapper
// reads back: every stored attribute becomes an XML attribute of the element,
// named like the attribute, in ascending attribute id (OID and ClassName
// first); every stored collection becomes a "collection" child with its Name
// and one "object" child per member, which carries the member's ClassName
// first and then the member's own form:
//
//   <Object OID="..." ClassName="Basket" Name="hedge">
//     <collection Name="Legs">
//       <object ClassName="Leg" OID="..." Owner="..." Qty="1"/>
//     </collection>
//   </Object>
//
// Nothing here touches files; the caller turns the tree into text.
#include <string_view>

#include <boost/property_tree/ptree_fwd.hpp>

namespace Core {
class IAttr;
class IBizObj;
}  // namespace Core

namespace Core::Persistent {

class XmlMapperWriter {
public:
    // Appends the object's form to the element (expected empty): its XML
    // attributes, then its collections as children. A collection that has
    // not been loaded yet is loaded from storage. A stored attribute that has
    // no text form (a blob, a vector of numbers) throws the converter's error.
    static void SaveObject(IBizObj& object, boost::property_tree::ptree& element);

    // Appends one attribute as the XML attribute name: a plain value as its
    // text (a double with 17 significant digits), a select attribute as its display text, a one-to-one association
    // as the key of its target (nothing while it links nothing). False for a
    // collection, which is left alone; true otherwise.
    static bool SaveAttr(IAttr& attr, std::string_view name, boost::property_tree::ptree& element);

    // Reads one attribute from the XML attribute name through the attribute's
    // ordinary setter (a one-to-one association takes the text as its key).
    // False when the element has no such XML attribute (the attribute keeps
    // its value) and for a collection.
    static bool LoadAttr(const boost::property_tree::ptree& element, std::string_view name, IAttr& attr);
};

}  // namespace Core::Persistent
