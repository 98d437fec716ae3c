#include "CoreObjLib/ResourceData.h"

#include "CoreObjLib/QVExcept.h"
#include "Platform/System/EmbeddedTable.h"

namespace Core::ResourceData {

std::string Load(std::string_view name, std::string_view type)
{
    const auto* r = Platform::System::FindEmbedded(name, type);
    if (!r)
        throw QVExcept("ResourceData", 13, "Can't find resource '{}', type '{}'", name, type);
    return std::string(reinterpret_cast<const char*>(r->data), r->size);
}

}  // namespace Core::ResourceData
