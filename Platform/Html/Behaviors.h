#pragma once
// The behaviour registry: factories by name that create a native handler for
// an element. A document asks for behaviours by name when it loads (and when
// elements join it later) through the element's "behavior" attribute, the
// "behavior" property of its inline style, or "behavior" rules of the
// document's style sheets (<style> and <link rel="stylesheet">), e.g.
//   <table behavior="GridBhv">   <div style="behavior: TeeChartBhv">
//   table.grid { behavior: GridBhv; }
// Names are separated by blanks; each name is attached once per element.
#include "Platform/Html/Events.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Html {

// Returns the handler for the element, or nullptr to decline.
using BehaviorFactory = std::function<std::shared_ptr<EventHandler>(const Element&)>;

class BehaviorRegistry {
public:
    void Register(std::string name, BehaviorFactory factory);
    void Unregister(std::string_view name);
    bool Has(std::string_view name) const;
    std::vector<std::string> Names() const;
    // Creates the named behaviour and attaches it to the element; false when
    // no factory has the name or the factory declined.
    bool Attach(const Element& el, std::string_view name) const;

private:
    std::map<std::string, BehaviorFactory, std::less<>> factories_;
};

}  // namespace Platform::Html
