#include "Colvane/AppIdentity.h"

namespace Colvane {
const char* ProgramVersion() { return "0.1.0"; }
}  // namespace Colvane
