#pragma once
// Classes that the metadata tests configure and load.
#include <memory>
#include <sstream>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "CoreObjLib/BizObjImpl.h"
#include "CoreObjLib/One2ManyAssocAttr.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/PlainAttr.h"
#include "tests/CoreObjLib/Support/FrameworkClasses.h"

namespace MetainfoTest {

class Record : public Core::BizObjImpl<Record, Core::BizObj> {
public:
    Core::StringAttr<Record, 0> Name;
    Core::IntAttr<Record, 1> Count{7};
    Core::DoubleAttr<Record, 2> Price;
    Core::BoolAttr<Record, 3> Enabled;
    Core::DateTimeAttr<Record, 4> Moment;
    Core::One2OneAssocAttr<Record, Record, Core::HoldStrong, 5> Ref;
    Core::One2OneAssocAttr<Record, Record, Core::HoldStrong, 6> ByName;
    Core::StringAttr<Record, 7> Note;  // not stored
    Core::One2ManyAssocAttr<Record, Record, 8> Children;
    Core::One2OneAssocAttr<Record, Record, Core::HoldWeak, 9> Parent;
    Core::One2ManyAssocAttr<Record, Core::BizObj, 10> Anything;
    Core::One2OneAssocAttr<Record, Record, Core::HoldStrong, 11> ByCount;

    static void DeclareAttrs(Decl& d)
    {
        COLVANE_ATTR(d, Name);
        COLVANE_ATTR(d, Count);
        COLVANE_ATTR(d, Price);
        COLVANE_ATTR(d, Enabled);
        COLVANE_ATTR(d, Moment);
        COLVANE_ATTR(d, Ref);
        COLVANE_ATTR(d, ByName).SetKeyAttr(&Record::Name);
        COLVANE_ATTR(d, Note, Core::Meta::NotStored);
        COLVANE_ATTR(d, Children).SetBackRefAttr(&Record::Parent);
        COLVANE_ATTR(d, Parent);
        COLVANE_ATTR(d, Anything);
        COLVANE_ATTR(d, ByCount).SetKeyAttr(&Record::Count);
    }
};

class SpecialRecord : public Core::BizObjImpl<SpecialRecord, Record> {};
class AbstractRecord : public Core::BizObjImpl<AbstractRecord, Record, Core::Meta::ClassKind::Abstract> {};
class SingleRecord : public Core::BizObjImpl<SingleRecord, Record, Core::Meta::ClassKind::Singleton> {};
class Other : public Core::BizObjImpl<Other, Core::BizObj> {};

// A class with processes: Base is configured through its element, Child
// inherits Base's processes.
class Base : public Core::BizObjImpl<Base, Core::BizObj> {
public:
    Core::StringAttr<Base, 0> Title;
    static void DeclareAttrs(Decl& d) { COLVANE_ATTR(d, Title); }
};
class Child : public Core::BizObjImpl<Child, Base> {};

inline void UseMetainfoClasses()
{
    TestSupport::UseFrameworkClasses();
    TestSupport::Use<Record>("Record");
    TestSupport::Use<SpecialRecord>("SpecialRecord");
    TestSupport::Use<AbstractRecord>("AbstractRecord");
    if (!Core::Meta::BizObjFactory::Instance().FindClassInfo("SingleRecord", false)) {
        Core::Meta::ClassInfo<SingleRecord>::Instance().Register("SingleRecord", false, 666);
        Core::Meta::ClassInfo<SingleRecord>::Instance().SetSingletonOID("5162f539ae079810ee65c7ff");
    }
    TestSupport::Use<SingleRecord>("SingleRecord");
    TestSupport::Use<Other>("Other");
    TestSupport::Use<Base>("MetaBase");
    TestSupport::Use<Child>("MetaChild");
}

// The element of an XML text's root.
inline boost::property_tree::ptree Element(const std::string& xml)
{
    boost::property_tree::ptree document;
    std::istringstream in(xml);
    boost::property_tree::read_xml(in, document);
    return document.begin()->second;
}

}  // namespace MetainfoTest
