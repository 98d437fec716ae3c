#include "Platform/Html/Events.h"

namespace Platform::Html {

bool EventHandler::OnEvent(const Element& self, Event& e)
{
    switch (e.kind) {
    case Event::Kind::Mouse: return OnMouse(self, e);
    case Event::Kind::Key: return OnKey(self, e);
    case Event::Kind::Behavior: return OnBehaviorEvent(self, e);
    }
    return false;
}

}  // namespace Platform::Html
