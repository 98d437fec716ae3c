#pragma once
// Raises a flag for a scope and puts its value back on every exit, errors
// included.
namespace Calculators {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) noexcept : flag_(flag), before_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = before_; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    bool before_;
};

}  // namespace Calculators
