// The floor for start-up: the least a WebKitGTK program can do to show a page. A 1280 x 800
// window with a web view and a one-line static page that sets the title at its first
// animation frame; the window follows the page's title, as orlan-config's does.
//
//   startup_floor [--software] [PAGE.html]
//
// With a file, the window shows that page instead (first_screen.mjs writes orlan-config's first
// screen as one, without scripts, titled the same way): what WebKit alone needs for our page.
// --software draws without hardware acceleration, as orlan-config's web view does.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
    "<p>Floor</p><script>requestAnimationFrame(() => { document.title = 'Floor ready'; });"
    "</script></body></html>";

static void follow_title(WebKitWebView* view, GParamSpec* pspec, gpointer window) {
  (void)pspec;
  const char* title = webkit_web_view_get_title(view);
  if (title != NULL && *title != '\0') gtk_window_set_title(GTK_WINDOW(window), title);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int arg = 1;
  const gboolean software = argc > arg && strcmp(argv[arg], "--software") == 0;
  if (software) arg++;
  gchar* page = NULL;
  if (argc > arg) {
    GError* error = NULL;
    if (!g_file_get_contents(argv[arg], &page, NULL, &error)) {
      g_printerr("startup_floor: %s\n", error->message);
      g_error_free(error);
      return 2;
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitSettings* settings = webkit_settings_new();
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), window);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page != NULL ? page : kPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(page);
  return 0;
}
