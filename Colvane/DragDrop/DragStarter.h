#pragma once
// The drag of a window's payload to other forms. A window's "BeginDrag" puts
// the payload into its data object as Unicode text and offers it to the
// engine's drag between elements; the form where it is dropped reads it and
// hands it to its own "Drop". When the drag ends (dropped or cancelled) the
// text is taken out of the data object again. UI thread only.
#include <string>

namespace Visual {

class DataObject;
class SciterWnd;

// Installs the drag starter of the windows (SetDragStarter).
void InstallDragDrop();
void UninstallDragDrop();

// The starter: the payload into the window's data object, then the drag.
void StartWindowDrag(SciterWnd& source, const std::string& payload);

// The Unicode text a data object holds; empty when it holds none.
std::string DragText(const DataObject& data);

}  // namespace Visual
