#include "CoreObjLib/Persistent/IInsertUpdateMapper.h"

#include <fmt/format.h>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Logger.h"
#include "CoreObjLib/QVExcept.h"

namespace Core::Persistent {

bool IInsertUpdateMapper::Save(const std::shared_ptr<IBizObj>& object)
{
    const char* operation = "Insert";
    bool written = false;
    try {
        if (cache_.Find(object->GetOID())) {
            operation = "Update";
            if (!UpdateRow(*object)) {
                // Deleted behind the live object's back: store it again.
                Logging::Warn(fmt::format("Row not found on update, inserting: {}:{}", object->GetClassName(),
                                          object->GetOID().ToString()));
                operation = "Insert";
                InsertRow(*object);
            }
        } else {
            InsertRow(*object);
            cache_.Add(object);
        }
        written = true;
    }
    QV_CATCH_ALL_LOG
    if (!written) {
        Logging::Error(fmt::format("{} failed: {}:{}", operation, object->GetClassName(), object->GetOID().ToString()));
        return false;
    }
    return SaveChildren(*object);
}

}  // namespace Core::Persistent
