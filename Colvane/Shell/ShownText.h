#pragma once
// Texts from the server on their way to the screen: bounded in size, and
// names kept to what reads as it is written.
#include <cstddef>
#include <string>
#include <string_view>

namespace Colvane {

// The longest server text a message box or the message centre shows.
inline constexpr std::size_t kMaxShownText = 4096;

// The text, or when longer than maxBytes its start (cut between characters)
// followed by an ellipsis.
std::string ShownText(std::string_view text, std::size_t maxBytes = kMaxShownText);

// A name for one line of a list: control characters, line and paragraph
// separators and the characters that reorder text (bidi embeddings,
// overrides, isolates and marks) are dropped. UTF-8 in, UTF-8 out.
std::string PlainName(std::string_view name);

}  // namespace Colvane
