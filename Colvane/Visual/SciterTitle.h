#pragma once
// A window's title, from the form's "title" element: literal text mixed with
// attribute references of the window's object in square brackets, with an
// optional format after a colon:
//
//   Account [Number]          Order [Price:%.2f] of [Account.Number]
//
// Attribute items follow their attribute (every link on the path too) and
// hand the new title to the window's container. A form without a "title"
// element is titled with the display name of its object's class; a title
// with an item whose text is empty is that display name as a whole.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/AttrPath.h"
#include "CoreObjLib/ConnectionGuard.h"
#include "CoreObjLib/IAttr.h"

namespace Visual {

class SciterWnd;
class SciterTitle;

class TitleItem {
public:
    virtual ~TitleItem() = default;
    virtual std::string GetText() = 0;
};

class TextTitleItem final : public TitleItem {
public:
    explicit TextTitleItem(std::string text) : text_(std::move(text)) {}
    std::string GetText() override { return text_; }

private:
    std::string text_;
};

class AttrTitleItem final : public TitleItem {
public:
    AttrTitleItem(SciterTitle& owner, const std::string& path, std::string format);
    std::string GetText() override;
    void OnAttrChanged(const Core::IAttrChangedInfo& info);

    const std::string& GetFormat() const { return format_; }
    std::string GetPath() const { return path_.ToString(); }

private:
    SciterTitle& owner_;
    Core::AttrPath path_;
    std::string format_;
    Core::ConnectionGuard guard_;
};

class SciterTitle {
public:
    explicit SciterTitle(SciterWnd& wnd) : wnd_(wnd) {}

    // Parses the form's title into items (appending to the list).
    void Build();
    // The current title text.
    std::string GetText();
    // Builds first while the list is empty, then the text.
    std::string GetTitle();

    SciterWnd& GetWnd() const { return wnd_; }
    const std::vector<std::unique_ptr<TitleItem>>& Items() const { return items_; }

    // Parses a title text into items (no subscriptions are made for a window
    // without an object).
    void Parse(const std::string& text);

private:
    std::string ClassDisplayName() const;

    SciterWnd& wnd_;
    std::vector<std::unique_ptr<TitleItem>> items_;
};

}  // namespace Visual
