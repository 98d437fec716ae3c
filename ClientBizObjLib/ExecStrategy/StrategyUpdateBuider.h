#pragma once
// The parameter binder of a strategy view: the attributes the view shares
// with its server strategy, each under its own name. It writes the full
// parameter map when the strategy is placed, sends a trader's change of a
// bound attribute as one name/text change, and applies the server's maps by
// name without sending anything back.
//
// A change is sent only when the strategy is on the server (placed, or made
// from the server's data), the binder is not blocked and the text differs
// from the last one the server is known to hold: the placed map, the changes
// sent and the values the server applied. A read-only flip, a set to the
// same value or the server's own echo therefore sends nothing. A value its
// owner refuses (IStrategyUpdateSender::Refusal) is put back and the refusal
// thrown to whoever set it: nothing is sent. A change that
// cannot be sent (a failure, a value without a text, an attribute read-only
// now) puts back the server's value and says so in the message centre. UI
// thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreObjLib/IAttr.h"

namespace Core {
class IBizObj;
namespace Meta {
class IAttrInfo;
}  // namespace Meta
}  // namespace Core

namespace Remote::Strategies {
struct KindDecl;
}  // namespace Remote::Strategies

namespace ExecStrategy {

using ParamMap = std::unordered_map<std::string, std::string>;

// The binder's owner: where changes go and what it takes of the server's
// parameters that name none of its attributes.
class IStrategyUpdateSender {
public:
    virtual ~IStrategyUpdateSender() = default;
    // Sends one parameter change to the server strategy; throws on failure.
    virtual void SendUpdate(const std::string& name, const std::string& value) = 0;
    // A received parameter that names no attribute; true when taken.
    virtual bool ApplyCustomUpdate(const std::string& name, const std::string& value);
    // Adds parameters of the owner's own making to a map being built.
    virtual void AddCustomParameters(ParamMap& params);
    // Tells the trader that a change did not reach the server.
    virtual void ReportUnsent(const std::string& name, const std::string& why);
    // Why the parameter may not take the text, in words; nothing when it may.
    virtual std::optional<std::string> Refusal(const std::string& name, const std::string& text);
};

// The binder watches the attributes it binds as their owner's attribute hook:
// a view's dozen parameters cost it no signal each, to make or to end. It
// binds the attributes of one object, which it does not outlive (the view
// holds its binder), and takes its hook away when it ends.
class StrategyUpdateBuider final : public Core::IAttrHook {
public:
    explicit StrategyUpdateBuider(IStrategyUpdateSender& sender) : sender_(&sender) {}
    StrategyUpdateBuider(const StrategyUpdateBuider&) = delete;
    StrategyUpdateBuider& operator=(const StrategyUpdateBuider&) = delete;
    ~StrategyUpdateBuider() override;

    // Binds the owner's attribute under its name; a second binding throws
    // "Attribute '{}' already binded in strategy {}". The owner is the same
    // for every binding and has no other attribute hook; otherwise it throws.
    void BindAttribute(Core::IBizObj& owner, Core::IAttr& attr);
    // Binds every attribute of the owner's class that the kind declares as a
    // parameter the trader sets (its legs' when legs), in the class's
    // declaration order; one bound already is passed over. Called by the
    // most derived class, once its attributes are made.
    void BindDeclared(Core::IBizObj& owner, const Remote::Strategies::KindDecl& kind, bool legs = false);
    // The change handler of every bound attribute.
    void OnAttrChanged(const Core::IAttrChangedInfo& info) override;
    // Every binding's text under its name, then the owner's own parameters.
    void BuildParameters(ParamMap& params) const;
    // Applies one received parameter to the owner (bound or not); a text the
    // attribute refuses keeps the old value and is logged. False when nothing
    // took it.
    bool ApplyParam(const std::string& name, const std::string& value, Core::IBizObj& owner);
    // Applies a received map with the binder blocked: the entries that name
    // attributes in declaration order, then the others in byte order.
    void ApplyParameters(const ParamMap& params, Core::IBizObj& owner);
    // The entries ApplyParameters' list keeps room for between maps.
    std::size_t KeptApplyRoom() const noexcept { return applying_.capacity(); }
    // The most entries that room is kept for: a map of many more (a broken
    // server's) leaves none of its size behind.
    static constexpr std::size_t kKeptApplyEntries = 1024;
    void Block(bool block) { blocks_ += block ? 1 : -1; }
    bool IsBlocked() const { return blocks_ > 0; }

    // The strategy is on the server, holding these values: changes are sent
    // from now on.
    void MarkPlaced(const ParamMap& params);
    // The strategy left the list (deleted, its account gone, dropped at a
    // new login): nothing is sent from now on, whatever still holds the view.
    void MarkUnplaced() { placed_ = false; }
    bool IsPlaced() const { return placed_; }

    // Puts "<prefix>|" before every bound name, once: the names of a leg of
    // a several-instrument strategy, which travel inside the strategy's
    // parameters under the leg's ticker. A later prefix changes nothing.
    void SetParamPrefix(const std::string& prefix);
    bool HasParamPrefix() const { return hasPrefix_; }
    // The name a bound attribute travels under (prefixed once a prefix is set).
    std::string ParamName(std::size_t at) const;
    // A received name split at its first "|": the ticker before it and the
    // rest (which may hold another "|"); false without a "|".
    static bool SplitParamName(const std::string& name, std::string& ticker, std::string& rest);

    // The bound attributes, in binding order.
    const std::vector<Core::IAttr*>& Bound() const { return order_; }
    bool IsBound(const Core::IAttr& attr) const { return Find(attr) != kNotBound; }

    // The entry of a received map; a missing one throws "Param '{}' not found".
    static const std::string& GetParam(const ParamMap& params, const std::string& name);

private:
    // What the binder keeps of one bound attribute, at the attribute's place
    // in order_: its name (the class description's own text, which lives as
    // long as the program) and the server's last known text of it.
    struct Binding {
        const std::string* name;
        std::string known;
        bool isKnown = false;
    };
    static constexpr std::size_t kNotBound = static_cast<std::size_t>(-1);

    // One entry of a received map being applied, with its attribute's
    // description (null when it names none) and declaration order.
    struct Applied {
        int order;
        Core::Meta::IAttrInfo* info;
        const std::string* name;
        const std::string* value;
    };

    // The attribute's place among the bound ones, or kNotBound.
    std::size_t Find(const Core::IAttr& attr) const;
    // ApplyParam with the name's attribute description looked up already.
    bool Apply(const std::string& name, const std::string& value, Core::IBizObj& owner, Core::Meta::IAttrInfo* info);
    // Puts the server's last known value back, sending nothing.
    void PutBack(Core::IAttr& attr, const Binding& binding);
    // The same after a failed send, which the trader is told of.
    void Revert(Core::IAttr& attr, const Binding& binding, const std::string& why);

    int blocks_ = 0;
    bool placed_ = false;
    bool hasPrefix_ = false;
    // "<ticker>|" once a prefix is set.
    std::string prefix_;
    IStrategyUpdateSender* sender_;
    // The object whose attributes are bound, once one is.
    Core::IBizObj* owner_ = nullptr;
    // A view binds a dozen attributes or so: two short vectors, searched in
    // order, cost less to build, search and free than maps.
    std::vector<Core::IAttr*> order_;
    std::vector<Binding> bindings_;
    // The storage of ApplyParameters' list, kept between maps.
    std::vector<Applied> applying_;
};

// Raises the binder's block for its lifetime.
class BlockUpdates {
public:
    explicit BlockUpdates(StrategyUpdateBuider& binder) : binder_(binder) { binder_.Block(true); }
    ~BlockUpdates() { binder_.Block(false); }
    BlockUpdates(const BlockUpdates&) = delete;
    BlockUpdates& operator=(const BlockUpdates&) = delete;

private:
    StrategyUpdateBuider& binder_;
};

}  // namespace ExecStrategy
