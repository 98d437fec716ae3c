#include "Protocol/Session/SessionServices.h"

namespace Remote {

SessionServices& SessionServices::Instance()
{
    static SessionServices services;
    return services;
}

}  // namespace Remote
