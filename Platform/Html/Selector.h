#pragma once
// The selector subset of the engine:
//   type and *            tr, td, *
//   #id .class            #grid, .row
//   [attr] [attr=v]       [name], [role='default-button'], [type="checkbox"], [x=v]
//   states                :checked :visited :current :focus :disabled
//   combinators           descendant (blank) and child (>)
//   lists                 a, b
// Type and attribute names ignore ASCII case; values and classes do not.
// Anything else (sibling combinators, other attribute operators, other
// pseudo-classes, pseudo-elements) is rejected with a SelectorError: an
// unsupported selector is an error, never a silent miss.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform::Html {

namespace Detail {
struct Node;
}

class SelectorError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class Selector {
public:
    // Parsed selectors are cached per thread by their text.
    static std::shared_ptr<const Selector> Compile(std::string_view text);
    bool Matches(const Detail::Node* element) const;
    const std::string& Text() const { return text_; }

    struct Impl;
    explicit Selector(std::string text, std::shared_ptr<Impl> impl) : text_(std::move(text)), impl_(std::move(impl)) {}

private:
    std::string text_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace Platform::Html
