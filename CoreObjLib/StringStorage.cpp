#include "CoreObjLib/StringStorage.h"

#include <boost/property_tree/ptree.hpp>

#include "CoreObjLib/QVExcept.h"

namespace Core {
namespace {
const std::string kEmpty;
}

void StringStorage::Load(const boost::property_tree::ptree& classElement)
{
    const auto strings = classElement.find("Strings");
    if (strings == classElement.not_found())
        return;
    const auto& stringsElement = strings->second;
    for (const auto& [tag, child] : stringsElement) {
        if (tag != "StringsSection")
            continue;
        const auto name = child.get<std::string>("<xmlattr>.name");
        auto [it, added] = sections_.try_emplace(name);
        if (!added)
            throw QVExcept("StringStorage", 50, "Duplicate section '{}' found", name);
        LoadStrings(child, it->second);
    }
    LoadStrings(stringsElement, default_);
}

void StringStorage::LoadStrings(const boost::property_tree::ptree& element, Section& section)
{
    for (const auto& [tag, child] : element) {
        if (tag != "String")
            continue;
        const auto name = child.get<std::string>("<xmlattr>.name");
        section.try_emplace(name, child.data());  // the first occurrence keeps its text
    }
}

const std::string& StringStorage::GetString(std::string& out, const std::string& name, const char* section,
                                            bool throwIfMissing) const
{
    if (!section) {
        out = FindString(default_, name, throwIfMissing);
        return out;
    }
    const auto it = sections_.find(section);
    if (it == sections_.end()) {
        if (throwIfMissing)
            throw QVExcept("StringStorage", 24, "Section '{}' not found in StringStorage", section);
        out.clear();
        return out;
    }
    out = FindString(it->second, name, throwIfMissing);
    return out;
}

const std::string& StringStorage::FindString(const Section& section, const std::string& name, bool throwIfMissing)
{
    const auto it = section.find(name);
    if (it != section.end())
        return it->second;
    if (throwIfMissing)
        throw QVExcept("StringStorage", 35, "String '{}' not found in StringStorage", name);
    return kEmpty;
}

const StringStorage::Section& StringStorage::GetEnumSection(const std::string& name) const
{
    const auto it = sections_.find(name);
    if (it == sections_.end())
        throw QVExcept("StringStorage", 76, "Enum Section '{}' not found in StringStorage", name);
    return it->second;
}

}  // namespace Core
