#pragma once
// The application's business classes: their registration rows and the
// classes stored in the local database. A new class joins with one row.
#include <span>

#include "CoreObjLib/Meta/Registration.h"

namespace Core::Persistent {
class IContext;
}

namespace Colvane {

// The application's classes, registered after the framework's own.
std::span<const Core::Meta::ClassRow> ApplicationClasses();

// Registers the framework's and the application's classes; repeated calls do nothing.
void RegisterAllClasses();

using ClassInfoGetter = Core::Meta::IClassInfo& (*)();

// The classes with a database mapper, in the order their mappers are registered.
std::span<const ClassInfoGetter> PersistentClasses();

// Gives every persistent class a new database mapper in the context.
void RegisterMappers(Core::Persistent::IContext& context);

}  // namespace Colvane
