#pragma once
// The scripts that build databases of older program versions.
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/CoreObjLib/Persistent/TestDb.h"
#include "Platform/System/EmbeddedTable.h"

namespace Platform::System {
extern const EmbeddedResource kPersistentFixtures[];
}

namespace PersistTest {

inline std::string Fixture(std::string_view name)
{
    const auto* r = Platform::System::FindEmbedded(name, "sql", Platform::System::kPersistentFixtures);
    if (!r)
        throw std::runtime_error("no fixture " + std::string(name));
    return std::string(reinterpret_cast<const char*>(r->data), r->size);
}

// Builds a database of an older program version from the fixture scripts.
inline void MakeOldDatabase(const std::string& path, std::string_view version)
{
    RawDb db(path);
    db.Exec(Fixture("Common"));
    db.Exec(Fixture(version));
}

}  // namespace PersistTest
