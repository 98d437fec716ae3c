#pragma once
// The behaviour that message-box forms show their message list with:
//
//   <div behavior="MessageListBhv"></div>
//
// fills the element with the list's title (class "mb-title") and one line per
// item (class "mb-line" inside "mb-lines"), from the data object of the window
// that shows it. Without a message list the element stays empty.
namespace Platform::Html {
class Engine;
}

namespace Visual {

inline constexpr const char* kMessageListBhv = "MessageListBhv";

// Registers the program's window behaviours with the engine.
void RegisterVisualBehaviors(Platform::Html::Engine& engine);

}  // namespace Visual
