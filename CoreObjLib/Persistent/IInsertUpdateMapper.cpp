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
        // One lookup for both: a new object's row is inserted and the object
        // cached under the cache's lock; a failed insert caches nothing.
        bool inserted = false;
        cache_.FindOrAdd(object->GetOID(), [&] {
            InsertRow(*object);
            inserted = true;
            return object;
        });
        if (!inserted) {
            operation = "Update";
            if (!UpdateRow(*object)) {
                // Deleted behind the live object's back: store it again.
                Logging::Warn(fmt::format("Row not found on update, inserting: {}:{}", object->GetClassName(),
                                          object->GetOID().ToString()));
                operation = "Insert";
                InsertRow(*object);
            }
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
