#pragma once
// The text of the exception being handled, for log lines and process
// messages. Call only inside a catch block.
#include <exception>
#include <string>

namespace Core {

inline std::string CurrentErrorText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace Core
