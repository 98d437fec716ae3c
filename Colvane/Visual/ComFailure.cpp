#include "Colvane/Visual/ComFailure.h"

#include "CoreObjLib/QVExcept.h"
#include "Platform/Automation/ComError.h"

namespace Core {

void ThrowIfFailed(std::int32_t result, const char* file, int line)
{
    if (!Platform::Automation::Failed(result))
        return;
    throw QVExcept(file, line, "COM:{}", Platform::Automation::ComError::SystemText(result));
}

}  // namespace Core
