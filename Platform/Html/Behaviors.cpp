#include "Platform/Html/Behaviors.h"

namespace Platform::Html {

void BehaviorRegistry::Register(std::string name, BehaviorFactory factory)
{
    factories_[std::move(name)] = std::move(factory);
}

void BehaviorRegistry::Unregister(std::string_view name)
{
    auto it = factories_.find(name);
    if (it != factories_.end())
        factories_.erase(it);
}

bool BehaviorRegistry::Has(std::string_view name) const
{
    return factories_.find(name) != factories_.end();
}

std::vector<std::string> BehaviorRegistry::Names() const
{
    std::vector<std::string> names;
    for (const auto& [n, f] : factories_)
        names.push_back(n);
    return names;
}

bool BehaviorRegistry::Attach(const Element& el, std::string_view name) const
{
    auto it = factories_.find(name);
    if (it == factories_.end() || !el)
        return false;
    auto handler = it->second(el);
    if (!handler)
        return false;
    Element(el).AttachHandler(std::move(handler));
    return true;
}

}  // namespace Platform::Html
