#pragma once
// A dotted attribute path: "Ticker" is an attribute of the object itself,
// "Ticker.Ticker" the attribute Ticker of the object that the object's
// one-to-one association Ticker links. A path resolves its names to attribute
// ids on first use and walks by id afterwards, so one path object serves the
// objects of one class (and its subclasses); it is changed by every walk.
//
// Following a path with a handler (grid cells, titles, views):
//
//   auto token = guard.Reset();
//   Core::AttrSlot slot([this](const Core::IAttrChangedInfo&) { Refresh(); });
//   path.GetAttr(obj, slot.Track(token));     // "CoreObjLib/AttrSignal.h"
#include <cstdint>
#include <string>
#include <vector>

#include "CoreObjLib/IAttr.h"

namespace Core {

namespace Meta {
class IAttrInfo;
class IClassInfo;
}  // namespace Meta

class AttrPath {
public:
    AttrPath(const char* text);  // NOLINT: paths are written as text
    AttrPath(std::string text);  // NOLINT
    // A path of attribute ids, resolved already.
    explicit AttrPath(std::vector<std::uint8_t> ids);

    // The attribute at the end of the path, or null when a one-to-one link on
    // the way is empty. A name that the class reached lacks throws "Attribute
    // name='{}' not found in class '{}'"; a step through an attribute that is
    // not a one-to-one association throws "Not implemented on type={}".
    IAttr* GetValue(const IBizObjPtr& obj);
    // The same walk, connecting the handler to every attribute it reaches (the
    // associations on the way and the end); on an empty link the attributes up
    // to it are connected, so the handler runs when the link is set.
    IAttr* GetAttr(const IBizObjPtr& obj, const AttrSlot& handler);
    // The description at the end of the path, on metadata alone, starting at
    // the class; every step but the last must be a one-to-one association,
    // else "Wrong attr '{}' in attrpath '{}'".
    const Meta::IAttrInfo* GetAttrInfo(const Meta::IClassInfo& classInfo);

    // The text; a path of ids alone gives the ids joined by ".".
    std::string ToString() const;

    // Nothing resolved yet (0), every name resolved (-1), or the text offset of
    // the first name not resolved yet.
    int GetResolvedPosition() const noexcept { return position_; }
    const std::vector<std::uint8_t>& GetIds() const noexcept { return ids_; }

private:
    IAttr* Walk(const IBizObjPtr& obj, const AttrSlot* handler);
    IAttr* WalkIds(const IBizObjPtr& obj, const AttrSlot* handler) const;
    IAttr* WalkNames(IBizObjPtr obj, const AttrSlot* handler, bool continuing);
    const Meta::IAttrInfo* InfoNames(const Meta::IClassInfo* cls, const Meta::IAttrInfo* previous);
    const Meta::IClassInfo& TargetOf(const Meta::IAttrInfo& previous) const;

    std::string text_;
    int position_ = 0;
    std::vector<std::uint8_t> ids_;
};

}  // namespace Core
