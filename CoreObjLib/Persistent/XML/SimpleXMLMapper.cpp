#include "CoreObjLib/Persistent/XML/SimpleXMLMapper.h"

#include <cctype>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

namespace {

using boost::property_tree::ptree;

// "%Y%m%d %H:%M:%S", exactly; an empty text is not-a-date-time.
DateTime ParseDateTime(const std::string& text)
{
    if (text.empty())
        return DateTime(boost::posix_time::not_a_date_time);
    auto digits = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                QV_THROW("Wrong date-time '{}' (expected YYYYMMDD HH:MM:SS)", text);
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 17 || text[8] != ' ' || text[11] != ':' || text[14] != ':')
        QV_THROW("Wrong date-time '{}' (expected YYYYMMDD HH:MM:SS)", text);
    const int hours = digits(9, 2);
    const int minutes = digits(12, 2);
    const int seconds = digits(15, 2);
    if (hours > 23 || minutes > 59 || seconds > 59)
        QV_THROW("Wrong date-time '{}' (expected YYYYMMDD HH:MM:SS)", text);
    // The calendar refuses impossible dates with its own errors.
    const boost::gregorian::date day(static_cast<unsigned short>(digits(0, 4)),
                                     static_cast<unsigned short>(digits(4, 2)),
                                     static_cast<unsigned short>(digits(6, 2)));
    return DateTime(day, boost::posix_time::time_duration(hours, minutes, seconds));
}

// A new object of the class named by an "object" element, for a collection of
// target: the target class or one of its subclasses, never an abstract, a
// singleton or a process class.
std::shared_ptr<IBizObj> CreateElement(const std::string& className, const IOne2ManyAssocAttr& collection)
{
    Meta::IClassInfo* cls = Meta::BizObjFactory::Instance().FindClassInfo(className, true);
    const Meta::IClassInfo& target = collection.GetAssocInfo().GetTargetClassInfo();
    if (!cls->IsKindOf(target))
        QV_THROW("Class '{}' can't be loaded into {}.{}: not a '{}'", className, collection.GetOwner()->GetClassName(),
                 collection.GetAssocInfo().GetName(), target.GetName());
    if (cls->IsSingleton())
        QV_THROW("Singleton class '{}' can't be loaded from XML", className);
    if (cls->IsKindOf(Meta::ClassInfo<IProcess>::Instance()))
        QV_THROW("Process class '{}' can't be loaded from XML", className);
    return cls->CreateObject(Uuid{});  // an abstract class refuses here
}

void LoadCollection(const ptree& element, const std::shared_ptr<IBizObj>& object, const Meta::IAttrInfo& info,
                    SimpleXMLMapper::ObjectList& created)
{
    for (const auto& [tag, child] : element) {
        if (tag != "collection")
            continue;
        if (child.get<std::string>("<xmlattr>.Name") != info.GetName())
            continue;
        auto& collection = static_cast<IOne2ManyAssocAttr&>(info.GetAttr(*object));
        for (const auto& [objectTag, objectElement] : child) {
            if (objectTag != "object")
                continue;
            std::shared_ptr<IBizObj> member =
                CreateElement(objectElement.get<std::string>("<xmlattr>.ClassName"), collection);
            SimpleXMLMapper::LoadObject(objectElement, member);
            collection.AddObject(member, false);
            created.push_back(member);
        }
        return;  // only the first collection of that name
    }
}

}  // namespace

void SimpleXMLMapper::LoadObject(const ptree& element, const std::shared_ptr<IBizObj>& object)
{
    ObjectList created;
    for (const Meta::IAttrInfo* info : object->GetClassInfo().GetAttrInfos())
        if (info->IsPersistent())
            LoadAttr(element, object, *info, created);
    if (created.empty())
        return;
    for (const std::shared_ptr<IBizObj>& member : created)
        member->SetMode(bomWork);
    object->SetMode(bomWork);
}

void SimpleXMLMapper::LoadAttr(const ptree& element, const std::shared_ptr<IBizObj>& object,
                               const Meta::IAttrInfo& info, ObjectList& created)
{
    if (info.GetType() == vtOne2ManyAssoc) {
        LoadCollection(element, object, info, created);
        return;
    }
    const auto attrs = element.get_child_optional("<xmlattr>");
    if (!attrs)
        return;
    const auto text = attrs->get_optional<std::string>(ptree::path_type(info.GetName(), '\0'));
    if (!text)
        return;
    IAttr& attr = object->GetAttr(info.GetID());
    switch (info.GetType()) {
    case vtDateTime: attr.SetDateTime(ParseDateTime(*text), false); break;
    case vtOne2OneAssoc: SetLinkKey(static_cast<IOne2OneAssocAttr&>(attr), *text); break;
    default: AttrConverter::FromString(&attr, *text); break;
    }
}

void SimpleXMLMapper::SetLinkKey(IOne2OneAssocAttr& link, const std::string& text)
{
    switch (link.GetKeyType()) {
    case vtString: link.SetKey(StringValue(text)); break;
    case vtUuid: link.SetKey(UuidValue(Uuid::Parse(text))); break;
    default: QV_THROW("Mapping {} as key of One2OneAssoc not yet implemented", ValueTypeToString(link.GetKeyType()));
    }
}

}  // namespace Core::Persistent
