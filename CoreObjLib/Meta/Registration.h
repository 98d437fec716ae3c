#pragma once
// Start-up registration of the business classes from explicit tables, in the
// order the rows stand: name, abstract flag, priority (0 framework and
// singleton classes, 666 the others) and a singleton's fixed identifier. The
// parent comes from the class itself. A class declares nothing for it; its row
// is one line of a table:
//
//   COLVANE_CLASS_ROW(Exchange, Futures, kReal, 666),
//   COLVANE_CLASS_ROW(Core, Settings, kReal, 0, "5162f539ae079810ee65c7b8"),
#include <span>

#include "CoreObjLib/Meta/ClassInfo.h"

namespace Core::Meta {

inline constexpr bool kAbstract = true;
inline constexpr bool kReal = false;

struct ClassRow {
    const char* ns;  // the namespace of the class, without "::"
    const char* name;  // the registered name: the class name without namespace
    IClassInfo& (*classInfo)();
    bool isAbstract;  // must match the class: checked when it is initialised
    int priority;
    const char* singletonOid;  // 24 hex digits; null for other classes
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
// left as it is. The classes of the namespace Core are the framework's own
// and stay registered at login. A fixed identifier that is refused throws.
void RegisterClasses(std::span<const ClassRow> rows);

// The program's classes in registration order, as far as they exist.
std::span<const ClassRow> ProgramClasses();

// Registers the program's classes (see ProgramClasses); first thing at
// start-up, before any class is used. Repeated calls do nothing.
void RegisterProgramClasses();

}  // namespace Core::Meta

// One row for the class ns::cls, registered under its bare name.
#define COLVANE_CLASS_ROW(ns, cls, ...) ::Core::Meta::Row<ns::cls>(#ns, #cls, __VA_ARGS__)
