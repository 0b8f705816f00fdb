// The floor for live values: the least a WebKitGTK program costs to show a changing input row.
// A 1280 x 800 window with a web view drawing in software, as orlan-config's does, and a page
// whose timer steps eight squares through the masks 1..255 at the given rate, with no bridge,
// no framework and no serial line.
//
//   live_floor REPORTS_PER_SECOND [PAGE.html]
//
// With a file, the window shows that page instead: run.mjs writes a static copy of the app's
// own module page as one, whose timer steps the monitor's squares the same way. What WebKit
// alone needs to show our page changing.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
    "body{margin:40px;font:14px sans-serif}div{display:flex;gap:8px}"
    "span{width:40px;height:40px;border-radius:6px;border:1px solid #e2e8f0;background:#f1f5f9}"
    "span.on{border-color:#0d9488;background:#14b8a6}</style></head><body>"
    "<div id=\"row\"><span></span><span></span><span></span><span></span>"
    "<span></span><span></span><span></span><span></span></div><script>"
    "const squares = document.querySelectorAll('#row span'); let mask = 0;"
    "setInterval(() => { mask = (mask %% 255) + 1;"
    "  squares.forEach((s, i) => s.classList.toggle('on', (mask & (1 << i)) !== 0)); }, 1000 / %d);"
    "</script></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const int rate = argc > 1 ? atoi(argv[1]) : 100;
  if (rate <= 0) {
    fputs("usage: live_floor REPORTS_PER_SECOND [PAGE.html]\n", stderr);
    return 2;
  }
  gchar* page = NULL;
  if (argc > 2) {
    GError* error = NULL;
    if (!g_file_get_contents(argv[2], &page, NULL, &error)) {
      g_printerr("live_floor: %s\n", error->message);
      g_error_free(error);
      return 2;
    }
  } else {
    page = g_strdup_printf(kPage, rate);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, NULL);
  g_free(page);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
