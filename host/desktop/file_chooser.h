#pragma once
// The desktop's own file choosers, GtkFileChooserNative, which goes through the file chooser
// portal where one runs (so choosing works in a sandbox too) and is GTK's dialog otherwise:
//   - the page's file inputs (the import's chooser) open it in place of WebKit's own dialog;
//   - the PDF export's save dialog, with the suggested name and one file type.
// Everything here runs on the main thread.

#include <functional>

#include "workspace/export_targets.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace penlore::host {

// Answers the view's file-chooser requests with the native chooser, modal to the window.
void useNativeFileChooser(WebKitWebView* view, GtkWindow* parent);

// The export's save dialog; `parent` gives the window it is modal to (null: none).
workspace::SaveDialog nativeSaveDialog(std::function<GtkWindow*()> parent);

}  // namespace penlore::host
