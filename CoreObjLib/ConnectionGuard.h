#pragma once
// The means by which a subscriber ends all its attribute subscriptions at once:
// every slot it connects tracks the guard's token; when the token goes (Reset,
// or the guard's end together with its subscriber) those slots are not called
// any more and the signals drop them.
#include <memory>

namespace Core {

class ConnectionGuard {
public:
    struct Dummy {};
    using Token = std::shared_ptr<Dummy>;

    // The current token, made on first use.
    Token Get()
    {
        if (!token_)
            token_ = std::make_shared<Dummy>();
        return token_;
    }
    // Drops the current token (cutting every slot that tracks it) and returns a new one.
    Token Reset()
    {
        token_ = std::make_shared<Dummy>();
        return token_;
    }
    // Drops the current token, cutting every slot that tracks it once no one
    // else keeps it; the next Get makes a new one.
    void Clear() noexcept { token_.reset(); }
    bool HasToken() const noexcept { return token_ != nullptr; }

private:
    Token token_;
};

}  // namespace Core
