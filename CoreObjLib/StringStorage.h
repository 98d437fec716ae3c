#pragma once
// Display strings of one class, read from its element of the class metadata:
// a default section (the strings directly under "Strings") and named sections.
#include <string>
#include <unordered_map>

#include <boost/property_tree/ptree_fwd.hpp>

namespace Core {

class StringStorage {
public:
    using Section = std::unordered_map<std::string, std::string>;

    // Fills the storage from a class's "Object" element (first "Strings" only).
    void Load(const boost::property_tree::ptree& classElement);

    // The string of the default section (section == nullptr) or of a named
    // section; a miss throws when asked, else gives the empty text.
    const std::string& GetString(std::string& out, const std::string& name, const char* section,
                                 bool throwIfMissing) const;
    std::string GetString(const std::string& name, const char* section = nullptr, bool throwIfMissing = false) const
    {
        std::string out;
        GetString(out, name, section, throwIfMissing);
        return out;
    }
    static const std::string& FindString(const Section& section, const std::string& name, bool throwIfMissing);
    const Section& GetEnumSection(const std::string& name) const;

private:
    static void LoadStrings(const boost::property_tree::ptree& element, Section& section);

    std::unordered_map<std::string, Section> sections_;
    Section default_;
};

}  // namespace Core
