#pragma once
// A convenience event sink for the docking control: decodes the control's
// events into the three handlers. Handlers see the pane item as an
// automation object (call it by its member numbers) and may set cancel.
#include "Platform/Automation/Dispatch.h"

namespace Platform::Docking {

class DockingEvents : public Automation::IDispatch {
public:
    virtual void OnAttachPane(const Automation::DispatchPtr& item) {}
    virtual void OnPaneAction(int action, const Automation::DispatchPtr& item, const Automation::DispatchPtr& container,
                              bool& cancel)
    {}
    virtual void OnPaneCaptionHit(const Automation::DispatchPtr& item, int x, int y, bool& cancel) {}

    Automation::DispId GetIdOfName(std::string_view name) const override;
    const std::vector<Automation::MemberDesc>* GetTypeInfo() const override { return nullptr; }
    // Events without a handler are answered and ignored.
    Automation::Variant Invoke(Automation::DispId id, Automation::InvokeFlags kind,
                               Automation::DispParams& params) override;
};

}  // namespace Platform::Docking
