#pragma once
// The script class "QVForm": a form's script opens another form modally over
// the window of one of its elements and gets the value the form closed with.
//
//   QVForm.Dialog(form, el [, obj [, x, y]])      a framed dialog
//   QVForm.Popup(form, el [, obj [, x, y]])       a bare popup
//   QVForm.PopupHTML(html, el [, obj [, x, y]])   a popup of the HTML text
//
// form: a file under the forms folder; el: an element of the calling form,
// whose window owns the dialog; obj: a "QVBizObj" object, the dialog's
// object; x, y: both or neither, the dialog's corner on the screen (x = 0
// centres it over its owner). The result is the value the dialog handed to
// view.CloseForm when it closed with OK (1), null when it was cancelled.
// Failures are raised in the calling script: a missing or unloadable form
// ("Can't load html '{}'"), an object that no longer exists, an element that
// is in no window, an argument of the wrong kind. UI thread only.
#include "Platform/Html/Script/Machine.h"

namespace Script {

namespace QVForm {
Platform::Html::Script::ClassId DefineClass(Platform::Html::Script::Machine& machine);
}  // namespace QVForm

// Defines "QVForm" alone.
void DefineFormClass(Platform::Html::Script::Machine& machine);

}  // namespace Script
