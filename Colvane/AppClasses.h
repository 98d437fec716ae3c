#pragma once
// The composition root of the business classes: the framework's rows, the
// domain modules' rows, then the application's own rows; the program's
// metadata, then each module's; the modules' session hooks. A new class
// joins with one row in its module's Classes.cpp (or, for a class of the
// application itself, in this folder's AppClasses.cpp).
#include <span>
#include <vector>

#include "CoreObjLib/Meta/Registration.h"

namespace Core::Persistent {
class IContext;
}

namespace Domain {
struct Services;
}

namespace Colvane {

// The application's own classes, registered after the modules'.
std::span<const Core::Meta::ClassRow> ApplicationClasses();

// Every row of the program in registration order: the framework's, the
// modules', the application's.
std::vector<Core::Meta::ClassRow> AllClassRows();

// The services the program hands to every module: the process's instrument
// catalogue, data feed, money and order processors, price model and server
// port, each made on its first lookup. Built once.
const Domain::Services& ProgramServices();

// Registers the framework's, the modules' and the application's classes, in
// that order, and installs every module's packet handlers and login hooks
// with the session (Remote::SessionServices) and the program's services;
// repeated calls do nothing.
void RegisterAllClasses();

// Loads the program's class metadata (the embedded "metainfo.xml"), then
// each module's fragment, in the order of the modules.
void LoadAllMetainfo();

// Gives the class of every stored row a new database mapper in the context.
void RegisterMappers(Core::Persistent::IContext& context);

}  // namespace Colvane
