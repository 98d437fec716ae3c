#pragma once
// Helpers shared by the framework's tests: registering test classes, reading
// exception messages.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "CoreObjLib/Meta/BizObjFactory.h"
#include "CoreObjLib/Meta/ClassInfo.h"
#include "CoreObjLib/Meta/Registration.h"
#include "CoreObjLib/QVExcept.h"

namespace TestSupport {

// Registers the program's classes, then T under the name unless a class of
// that name is registered, then initialises T (and its parents).
template <class T>
void Use(const char* name, int priority = 666)
{
    Core::Meta::RegisterProgramClasses();
    auto& info = Core::Meta::ClassInfo<T>::Instance();
    if (!Core::Meta::BizObjFactory::Instance().FindClassInfo(name, false))
        info.Register(name, T::kClassKind == Core::Meta::ClassKind::Abstract, priority);
    info.Initialize();
}

// The message of the program's exception without its "(file:line) " prefix.
inline std::string MessageOf(const Core::QVExcept& e)
{
    const std::string& text = e.message;
    const auto pos = text.find(") ");
    return pos == std::string::npos ? text : text.substr(pos + 2);
}

}  // namespace TestSupport

// Expects the statement to throw Core::QVExcept with exactly this message.
#define EXPECT_QV_THROW(statement, text)                                                                               \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no exception from " #statement;                                                          \
        } catch (const ::Core::QVExcept& qvE) {                                                                        \
            EXPECT_EQ(::TestSupport::MessageOf(qvE), text);                                                            \
        }                                                                                                              \
    } while (false)
