#pragma once
// A form shown modally over an owner window: a framed dialog (title bar,
// close button, sizing border) or a bare popup that closes when another
// window is activated. It ends with 1 (OK) or 2 (cancel, the preset):
//
//   1  view.CloseForm(value) (the value is kept for the caller); a click on
//      an element named "OK" (any case)
//   2  a click on an element named "CANCEL"; Escape without an element of
//      role "cancel-button"; the cancel command; a popup losing activation
//
// The first of these endings decides; later ones before the window is gone
// change neither the result nor the close value.
// Enter clicks the element of role "default-button" (which a framed dialog
// focuses when it opens); Escape clicks the one of role "cancel-button".
// While open, the dialog is registered under its object in the modal dialog
// registry. The nested loop keeps posted work and packets running; it ends
// when the window is gone, also when a handler destroyed it or the UI loop
// was quit or shut down. UI thread only.
#include <optional>
#include <string>

#include "Colvane/Visual/SciterWnd.h"

namespace Visual {

class SciterDlg : public SciterWnd, public ISciterWndContainer {
public:
    enum Flags : std::uint32_t {
        kFramed = 1,
        kPopup = 2,
        kHtmlText = 4,  // the form field holds HTML text rather than a file name
    };
    enum Result : int {
        kOK = 1,
        kCancel = 2,
    };

    SciterDlg(std::string formOrHtml, Core::IBizObjPtr obj, std::uint32_t flags, int x, int y, std::string title);
    ~SciterDlg() override;

    // Shows the dialog over the owner (0: none) and returns when its window
    // is gone. A form that can't be loaded throws, after the owner was
    // enabled again and the window destroyed.
    int DoModal(WindowId owner);
    // Whether a modal dialog is open now.
    static bool AnyModalOpen();

    int GetResult() const { return result_; }
    // The value of view.CloseForm (undefined when none was given).
    const Platform::Html::Value& GetCloseValue() const { return closeValue_; }
    std::uint32_t GetFlags() const { return flags_; }

    void LoadForm() override;
    std::vector<std::string> ViewMethodNames() const override;

    // ISciterWndContainer: the caption of the dialog.
    void SetCaption(const std::string& text) override;

protected:
    bool OnWindowMessage(const Platform::Ui::Message& msg, std::int64_t& result) override;
    bool OnClose() override;
    void OnFormMeasured() override;
    bool HandleViewMethod(const std::string& name, const std::vector<Platform::Html::Value>& args,
                          Platform::Html::Value& result) override;
    std::uint32_t Subscription() const override;
    bool OnKey(const Platform::Html::Element& self, Platform::Html::Event& e) override;
    bool OnBehaviorEvent(const Platform::Html::Element& self, Platform::Html::Event& e) override;

private:
    void Place();
    void EndWith(int result);

    std::uint32_t flags_;
    int x_;
    int y_;
    std::string title_;
    int result_ = kCancel;
    bool ending_ = false;  // a close was posted by one of the endings
    Platform::Html::Value closeValue_;
    Platform::Ui::Rect placed_{};  // where the dialog placed itself last
};

}  // namespace Visual
