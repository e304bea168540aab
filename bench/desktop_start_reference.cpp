// The reference of bench/desktop_start.sh: a plain GTK 3 window of Penlore's default size holding
// one WebKitGTK web view that loads the given page, and nothing else.
//   desktop_start_reference <page.html>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("desktop_start_reference: cannot open the display\n", stderr);
    return 1;
  }
  if (argc != 2) {
    std::fputs("usage: desktop_start_reference <page.html>\n", stderr);
    return 2;
  }
  gchar* path = g_canonicalize_filename(argv[1], nullptr);
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  g_free(path);
  if (!uri) return 2;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
