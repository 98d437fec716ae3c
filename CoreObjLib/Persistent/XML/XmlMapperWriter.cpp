#include "CoreObjLib/Persistent/XML/XmlMapperWriter.h"
#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"

#include <string>

#include <boost/property_tree/ptree.hpp>
#include <fmt/format.h>

#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

namespace {

using boost::property_tree::ptree;

constexpr const char* kXmlAttr = "<xmlattr>";

// An attribute name is one path step, whatever characters it holds.
ptree::path_type Step(std::string_view name)
{
    return ptree::path_type(std::string(name), '\0');
}

ptree& XmlAttributes(ptree& element)
{
    if (auto attrs = element.get_child_optional(kXmlAttr))
        return *attrs;
    return element.push_front(ptree::value_type(kXmlAttr, ptree()))->second;
}

void SaveObjectTo(IBizObj& object, ptree& element, bool classNameWritten)
{
    for (const Meta::IAttrInfo* info : object.GetClassInfo().GetAttrInfos()) {
        if (!info->IsPersistent())
            continue;
        if (classNameWritten && info->GetID() == 1)
            continue;
        IAttr& attr = info->GetAttr(object);
        if (info->GetType() != vtOne2ManyAssoc) {
            XmlMapperWriter::SaveAttr(attr, info->GetName(), element);
            continue;
        }
        auto& collection = static_cast<IOne2ManyAssocAttr&>(attr);
        ptree& collectionElement = element.add_child("collection", ptree());
        XmlAttributes(collectionElement).add("Name", info->GetName());
        const std::size_t count = collection.GetCount();
        for (std::size_t i = 0; i < count; ++i) {
            std::shared_ptr<IBizObj> member = collection.GetObjectAt(i);
            ptree& memberElement = collectionElement.add_child("object", ptree());
            XmlAttributes(memberElement).add("ClassName", member->GetClassName());
            SaveObjectTo(*member, memberElement, true);
        }
    }
}

}  // namespace

void XmlMapperWriter::SaveObject(IBizObj& object, ptree& element)
{
    SaveObjectTo(object, element, false);
}

bool XmlMapperWriter::SaveAttr(IAttr& attr, std::string_view name, ptree& element)
{
    std::string text;
    switch (attr.GetType()) {
    case vtOne2ManyAssoc: return false;
    case vtOne2OneAssoc: {
        auto& link = static_cast<IOne2OneAssocAttr&>(attr);
        if (link.IsEmpty())
            return true;
        const IValue* key = link.GetKey();
        if (!key)
            return true;
        AttrConverter::ValueToString(*key, text);
        break;
    }
    case vtDouble:
        // Every digit that tells the double apart: it reads back the same.
        text = fmt::format("{:.17g}", attr.GetDouble());
        break;
    default: AttrConverter::AttrToString(&attr, text); break;
    }
    XmlAttributes(element).add(Step(name), text);
    return true;
}

bool XmlMapperWriter::LoadAttr(const ptree& element, std::string_view name, IAttr& attr)
{
    if (attr.GetType() == vtOne2ManyAssoc)
        return false;
    const auto attrs = element.get_child_optional(kXmlAttr);
    if (!attrs)
        return false;
    const auto text = attrs->get_optional<std::string>(Step(name));
    if (!text)
        return false;
    if (attr.GetType() != vtOne2OneAssoc)
        return AttrConverter::FromString(&attr, *text);
    SimpleXMLMapper::SetLinkKey(static_cast<IOne2OneAssocAttr&>(attr), *text);
    return true;
}

}  // namespace Core::Persistent
