/*
 * Shows GTK's native dialogs, one for files that a page asks to open and one for choosing where to
 * save. Neither blocks: the dialog is shown, the function returns, and the answer arrives later in
 * a response handler on the main loop. What the handler needs is kept alive until then, and the
 * handler releases it together with the dialog. Filter patterns, the save plan and the final path
 * come from the helpers acceptPatterns, planSaveDialog and withChosenExtension.
 */
#include "host/desktop/file_chooser.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "common/paths.h"
#include "host/desktop/file_chooser_plan.h"

namespace penlore::host {

namespace {

// WebKit's array ends with a null pointer and is itself null when the page sets no accept list;
// the result is then empty.
std::vector<std::string> acceptList(WebKitFileChooserRequest* request) {
  std::vector<std::string> accept;
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
    for (const gchar* const* type = types; *type; ++type) accept.emplace_back(*type);
  }
  return accept;
}

// Returning TRUE tells WebKit that the request is handled here, so it has to be answered later by
// either selecting files or cancelling.
gboolean runFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* parent = static_cast<GtkWindow*>(data);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* chooser =
      // The page names no title for its chooser; GTK's own, in the desktop's language.
      gtk_file_chooser_native_new(g_dgettext("gtk30", "Select a File"), parent,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  const std::vector<std::string> patterns = acceptPatterns(acceptList(request));
  std::string name;
  if (!patterns.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const std::string& pattern : patterns)
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    // The filter's visible name lists the extensions only: ".md", ".txt" and "text/plain" give
    // "*.md, *.txt". The size test skips a lone ".".
    for (const std::string& entry : acceptList(request)) {
      if (entry.size() > 1 && entry[0] == '.') name += (name.empty() ? "*" : ", *") + entry;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
  } else if (GtkFileFilter* types = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // Only MIME types accepted: WebKit's own filter of them.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), GTK_FILE_FILTER(g_object_ref(types)));
  }
  common::logInfo("[Host] File chooser opened" + (name.empty() ? std::string() : " for " + name));
  // Keeps the request alive after this function returns; the response handler drops this reference
  // once it has answered.
  g_object_ref(request);
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* request = static_cast<WebKitFileChooserRequest*>(data);
                     // Any other response, such as closing the dialog, cancels the request, so the
                     // page gets an answer in both cases.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       // The vector borrows its strings from the list and must end with a null
                       // pointer, so the list is freed only after the call that reads them.
                       std::vector<const gchar*> names;
                       for (GSList* f = files; f; f = f->next)
                         names.push_back(static_cast<const gchar*>(f->data));
                       names.push_back(nullptr);
                       webkit_file_chooser_request_select_files(request, names.data());
                       g_slist_free_full(files, g_free);
                     } else {
                       webkit_file_chooser_request_cancel(request);
                     }
                     g_object_unref(request);
                     g_object_unref(dialog);
                   }),
                   request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// State of one open save dialog, allocated on the heap because it must survive from showing the
// dialog until its response.
struct SaveRequest {
  std::string extension;
  std::function<void(std::optional<std::filesystem::path>)> chosen;
};

}  // namespace

// The parent is stored as a plain pointer in the connection, so it must stay valid as long as the
// view can ask for files.
void useNativeFileChooser(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(runFileChooser), parent);
}

// The parent is looked up each time a dialog opens, so the returned function can be made before
// the window exists. Without a parent the dialog is opened unattached.
workspace::SaveDialog nativeSaveDialog(std::function<GtkWindow*()> parent) {
  return [parent](workspace::SaveDialogRequest request,
                  std::function<void(std::optional<std::filesystem::path>)> chosen) {
    // Drops the leading "*" of the pattern: "*.md" becomes ".md", while "*" alone or an empty
    // pattern gives no extension.
    std::string extension = request.pattern.size() > 1 ? request.pattern.substr(1) : std::string();
    const SaveDialogPlan plan =
        planSaveDialog(request.suggestedName, request.filterName, request.mimeType, extension,
                       common::downloadDirectory());
    const char* title = request.title.empty() ? nullptr : request.title.c_str();
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title, parent ? parent() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // With an empty folder the choice of the starting place is left to GTK.
    if (!plan.folder.empty()) gtk_file_chooser_set_current_folder(chooser, plan.folder.c_str());
    gtk_file_chooser_set_current_name(chooser, plan.currentName.c_str());
    // The two rules are alternatives: a file is listed if its MIME type or its name matches.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, plan.filterName.c_str());
    gtk_file_filter_add_mime_type(filter, plan.mimeType.c_str());
    gtk_file_filter_add_pattern(filter, plan.pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    common::logInfo("[Host] Save dialog opened for " + plan.currentName);
    // Moved only now, because planSaveDialog above still needed the extension.
    auto* held = new SaveRequest{std::move(extension), std::move(chosen)};
    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
          auto* request = static_cast<SaveRequest*>(data);
          std::optional<std::filesystem::path> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            // GTK returns null when the choice has no local path; the result then stays empty and
            // is reported like a cancellation.
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
              path = withChosenExtension(name, request->extension);
              g_free(name);
            }
          }
          common::logInfo(path ? "[Host] Save dialog chose " + path->string()
                               : std::string("[Host] Save dialog cancelled"));
          // The callback is moved out, and the request and dialog are released, before it runs, so
          // it may open another dialog without this one still being held.
          auto chosen = std::move(request->chosen);
          delete request;
          g_object_unref(native);
          chosen(std::move(path));
        }),
        held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
}

}  // namespace penlore::host
