// Entry point of Colvane.
#include "Colvane/Startup.h"
#include "CoreObjLib/QVExcept.h"

int main(int argc, char** argv)
{
    Core::InstallStructuredExceptionTranslator();
    return Colvane::RunApplication(argc, argv);
}
