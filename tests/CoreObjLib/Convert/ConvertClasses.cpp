#include "tests/CoreObjLib/Convert/ConvertClasses.h"

#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/Meta/Registration.h"

namespace Convert {

namespace {

const Core::Meta::ClassRow kClasses[] = {
    COLVANE_CLASS_ROW(Convert, Holding, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Convert, Picker, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Convert, Order, Core::Meta::kReal, 666),
    COLVANE_CLASS_ROW(Convert, LimitOrder, Core::Meta::kReal, 666),
};

void AddSection(boost::property_tree::ptree& strings, const char* name,
                const std::vector<std::pair<const char*, const char*>>& entries)
{
    boost::property_tree::ptree& section = strings.add("StringsSection", "");
    section.put("<xmlattr>.name", name);
    for (const auto& [key, text] : entries)
        section.add("String", text).put("<xmlattr>.name", key);
}

}  // namespace

void InitConvertClasses()
{
    Core::Meta::RegisterProgramClasses();
    Core::Meta::RegisterClasses(kClasses);
    static const bool loaded = [] {
        boost::property_tree::ptree element;
        boost::property_tree::ptree& strings = element.add("Strings", "");
        AddSection(strings, "Lookup",
                   {{"0", "by ticker"},
                    {"1", "by name"},
                    {"2", "by base instrument"},
                    {"3", "by base instrument and exp.date"},
                    {"4", "by ticker and exp.date"}});
        AddSection(strings, "Kind", {{"Put", "Put option"}, {"Call", "Call option"}});
        Core::Meta::ClassInfo<Picker>::Instance().GetStrings().Load(element);
        return true;
    }();
    (void)loaded;
    Core::Meta::ClassInfo<Holding>::Instance().Initialize();
    Core::Meta::ClassInfo<Picker>::Instance().Initialize();
    Core::Meta::ClassInfo<LimitOrder>::Instance().Initialize();
}

}  // namespace Convert
