#pragma once
// Puts a business object into a mode for a scope and gives it back the mode it
// had when the scope ends, by return or by exception.
#include <exception>

#include "CoreObjLib/BizObj.h"

namespace Core {

class ModeGuard {
public:
    ModeGuard(IBizObj& object, BizObjMode mode)
        : object_(object), old_(object.GetMode()), exceptions_(std::uncaught_exceptions())
    {
        object_.SetMode(mode);
    }
    // A failure of the restore propagates on a normal exit; while an
    // exception is already on its way, that one is kept.
    ~ModeGuard() noexcept(false)
    {
        if (std::uncaught_exceptions() == exceptions_) {
            object_.SetMode(old_);
            return;
        }
        try {
            object_.SetMode(old_);
        } catch (...) {
        }
    }
    ModeGuard(const ModeGuard&) = delete;
    ModeGuard& operator=(const ModeGuard&) = delete;

    // The mode the object had before.
    BizObjMode Old() const noexcept { return old_; }

private:
    IBizObj& object_;
    const BizObjMode old_;
    const int exceptions_;
};

}  // namespace Core
