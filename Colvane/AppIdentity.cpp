#include "Colvane/AppIdentity.h"

namespace Colvane {
const char* ProgramVersion()
{
    return "2.7.53";
}
}  // namespace Colvane
