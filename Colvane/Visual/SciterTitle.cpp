#include "Colvane/Visual/SciterTitle.h"

#include "Colvane/Visual/SciterWnd.h"
#include "CoreObjLib/AttrConverter.h"
#include "CoreObjLib/AttrSignal.h"
#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Meta/IClassInfo.h"
#include "CoreObjLib/QVExcept.h"
#include "Platform/Html/Document.h"

namespace Visual {

AttrTitleItem::AttrTitleItem(SciterTitle& owner, const std::string& path, std::string format)
    : owner_(owner), path_(path), format_(std::move(format))
{
    const Core::IBizObjPtr& obj = owner_.GetWnd().GetBizObj();
    if (!obj)
        return;
    Core::AttrSlot slot([this](const Core::IAttrChangedInfo& info) { OnAttrChanged(info); });
    path_.GetAttr(obj, slot.Track(guard_.Reset()));
}

std::string AttrTitleItem::GetText()
{
    const Core::IBizObjPtr& obj = owner_.GetWnd().GetBizObj();
    if (!obj)
        return {};
    std::string text;
    Core::AttrConverter::AttrToString(path_.GetValue(obj), text, format_);
    return text;
}

void AttrTitleItem::OnAttrChanged(const Core::IAttrChangedInfo&)
{
    try {
        owner_.GetWnd().GetContainer().SetCaption(owner_.GetText());
    }
    QV_CATCH_ALL_LOG
}

void SciterTitle::Parse(const std::string& text)
{
    std::string current;
    std::string path;
    int state = 0;
    for (char c : text) {
        if (c == '[') {
            if (!current.empty())
                items_.push_back(std::make_unique<TextTitleItem>(std::move(current)));
            current.clear();
            state = 1;
        } else if (c == ':' && state == 1) {
            path = std::move(current);
            current.clear();
            state = 2;
        } else if (c == ']') {
            if (!path.empty())
                items_.push_back(std::make_unique<AttrTitleItem>(*this, path, current));
            else
                items_.push_back(std::make_unique<AttrTitleItem>(*this, current, std::string()));
            current.clear();
            path.clear();
            state = 0;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        items_.push_back(std::make_unique<TextTitleItem>(std::move(current)));
}

void SciterTitle::Build()
{
    Platform::Html::View* view = wnd_.GetView();
    Platform::Html::Element title;
    if (view && view->IsLoaded())
        title = view->GetDocument().Select("title");
    if (title)
        Parse(title.GetValue().ToString());
    else if (wnd_.GetBizObj())
        items_.push_back(std::make_unique<TextTitleItem>(ClassDisplayName()));
}

std::string SciterTitle::GetText()
{
    std::string text;
    for (const auto& item : items_) {
        std::string part = item->GetText();
        if (part.empty())
            return ClassDisplayName();
        text += part;
    }
    return text;
}

std::string SciterTitle::GetTitle()
{
    if (items_.empty())
        Build();
    return GetText();
}

std::string SciterTitle::ClassDisplayName() const
{
    const Core::IBizObjPtr& obj = wnd_.GetBizObj();
    if (!obj)
        return {};
    const auto& info = obj->GetClassInfo();
    return info.GetScreenName().empty() ? info.GetName() : info.GetScreenName();
}

}  // namespace Visual
