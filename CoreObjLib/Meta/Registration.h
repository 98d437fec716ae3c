#pragma once
// Start-up registration of the business classes from explicit tables, in the
// order the rows stand. One row says everything the program needs to know of
// a class besides the class itself: its namespace and registered name, the
// abstract flag, the priority (when it is initialised), a singleton's fixed
// identifier, whether its objects are stored in the local database (the row
// then gives it its database mapper) and whether it stays registered when
// the server disables classes at login. The parent comes from the class
// itself. A class declares nothing for it; its row is one line of a table:
//
//   COLVANE_CLASS_ROW(Exchange, Futures, kReal, kLate),
//   COLVANE_CLASS_ROW(Core, Settings, kReal, kEarly, Core::Settings::kOid).Stored().KeptAtLogin(),
//
// A class of this program's own, beyond the documented list of business
// classes, is marked so: COLVANE_CLASS_ROW(Exchange, TradeNote, kReal, kLate).Own()
#include <span>

#include "CoreObjLib/Meta/ClassInfo.h"

namespace Core::Persistent {
class IContext;
}

namespace Core::Meta {

inline constexpr bool kAbstract = true;
inline constexpr bool kReal = false;

// Priorities: classes are initialised by ascending priority, in row order
// within one priority.
// The framework's classes, processes and singletons: initialised first.
inline constexpr int kEarly = 0;
// Every other class.
inline constexpr int kLate = 666;

// Where the objects of a class are kept.
enum class ClassStorage {
    InMemory,  // in memory only (server-fed and transient classes)
    Database,  // the local database: the row registers its database mapper
};

struct ClassRow {
    const char* ns;  // the namespace of the class, without "::"
    const char* name;  // the registered name: the class name without namespace
    IClassInfo& (*classInfo)();
    bool isAbstract;  // must match the class: checked when it is initialised
    int priority;  // kEarly or kLate
    const char* singletonOid;  // 24 hex digits; null for other classes
    ClassStorage storage = ClassStorage::InMemory;
    // Stays registered when the server's login disables classes: the
    // framework's own classes.
    bool keptAtLogin = false;
    // A class of this program's own, not one of the documented classes.
    bool own = false;

    constexpr ClassRow Stored() const
    {
        ClassRow row = *this;
        row.storage = ClassStorage::Database;
        return row;
    }
    constexpr ClassRow KeptAtLogin() const
    {
        ClassRow row = *this;
        row.keptAtLogin = true;
        return row;
    }
    constexpr ClassRow Own() const
    {
        ClassRow row = *this;
        row.own = true;
        return row;
    }
};

template <class T>
IClassInfo& ClassInfoOf()
{
    return ClassInfo<T>::Instance();
}

template <class T>
constexpr ClassRow Row(const char* ns, const char* name, bool isAbstract, int priority,
                       const char* singletonOid = nullptr)
{
    return {ns, name, &ClassInfoOf<T>, isAbstract, priority, singletonOid};
}

// Registers the classes of the rows in order; a class registered before is
// left as it is. Rows marked KeptAtLogin stay registered at login. A fixed
// identifier that is refused throws.
void RegisterClasses(std::span<const ClassRow> rows);

// Gives the class of every stored row a new database mapper in the context.
void RegisterMappers(std::span<const ClassRow> rows, Core::Persistent::IContext& context);

// The framework's classes in registration order.
std::span<const ClassRow> ProgramClasses();

// Registers the framework's classes (see ProgramClasses); first thing at
// start-up, before any class is used. Repeated calls do nothing.
void RegisterProgramClasses();

}  // namespace Core::Meta

// One row for the class ns::cls, registered under its bare name.
#define COLVANE_CLASS_ROW(ns, cls, ...) ::Core::Meta::Row<ns::cls>(#ns, #cls, __VA_ARGS__)
