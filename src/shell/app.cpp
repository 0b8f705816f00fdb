/*
 * Parses the command line, builds one GTK window around a WebKit view, joins the page to the
 * command layer and runs the main loop until the window is destroyed. A page request enters
 * through the Bridge and runs against the CommandContext; events travel back through the one
 * EventChannel that the app handle, the close guard and the bridge share. These objects are locals
 * of run() that refer to one another, so their declaration order matters: what is used comes
 * before its user. The page is loaded only after every handler is connected.
 */
#include "shell/app.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/base/app_info.hpp"
#include "core/commands/command_table.hpp"
#include "core/journal/journal.hpp"
#include "core/journal/sqlite_journal.hpp"
#include "core/protocol/module_events.hpp"
#include "core/base/runtime.hpp"
#include "core/link/serial_link.hpp"
#include "shell/bridge.hpp"
#include "shell/close_guard.hpp"
#include "shell/demo_module.hpp"
#include "shell/event_channel.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk_app_handle.hpp"
#include "shell/link_opener.hpp"
#include "shell/options.hpp"
#include "shell/page_language.hpp"
#include "shell/print_name.hpp"
#include "shell/scheme.hpp"
#include "shell/window_state.hpp"

// C linkage makes the call in run() bind to the unmangled symbol; it stands outside the namespaces
// as a global function.
extern "C" void orlan_resources_register_resource(void);

namespace orlan::shell {
namespace {

// Whether the interface was built into the executable.
bool has_embedded_page() {
  // Only whether the lookup succeeds matters, so size, flags and error are passed as null. It
  // finds registered resources only, hence the registration before the call in run().
  return g_resources_get_info((std::string(kUiPrefix) + "/index.html").c_str(),
                              G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr) != FALSE;
}

// The caller owns the returned reference. The data manager is released on return, as the context
// holds its own reference to it.
WebKitWebContext* make_web_context(bool automation) {
  const std::string name(app_info::package_name);
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data.get());
  // This model gives up caching for lower memory use.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme has to be known to the context before a view on it loads kStartUri.
  register_app_scheme(context);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

// The caller owns the returned reference. Automation turns the developer extras on even when
// developer_tools is off.
WebKitSettings* make_settings(const Options& options) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings,
                                              options.developer_tools || options.automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A swipe must not step through the page history and leave the interface.
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Software drawing starts faster and holds less memory, and our simple
  // interface draws the same.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void follow_page_title(WebKitWebView* view, GtkWindow* window) {
  // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
  // needs. Such a lambda cannot capture, so the window travels as user data. A null or empty page
  // title shows the product name instead of a blank title bar.
  g_signal_connect(
      view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
        const char* title = webkit_web_view_get_title(v);
        const std::string fallback(app_info::product_name);
        gtk_window_set_title(GTK_WINDOW(w),
                             title != nullptr && *title != '\0' ? title : fallback.c_str());
      }),
      window);
}

// Two signals in turn: when an automation session starts, it is given the application's name and
// then a handler for its request for a web view. That handler hands back the existing view instead
// of making a new one, so the session drives the real interface. The view pointer passes through
// both as user data.
void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer v) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info,
                                                      std::string(app_info::package_name).c_str());
                     webkit_application_info_set_version(info, 1, 0, 0);
                     webkit_automation_session_set_application_info(session, info);
                     // The session keeps its own reference to the info.
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                                        return static_cast<WebKitWebView*>(view);
                                      }),
                                      v);
                   }),
                   view);
}

}  // namespace

// Returns kExitUsage for bad options, 101 when the embedded page is missing, and 0 after help,
// version or a normal end.
int run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::fputs(usage_error_text(options.error()).c_str(), stderr);
    return kExitUsage;
  }
  // Answered before gtk_init, which ends the process when there is no display, so both work on a
  // bare terminal. With both options given, help wins.
  if (options->help || options->version) {
    std::fputs((options->help ? usage_text() : version_text()).c_str(), stdout);
    return 0;
  }

  // The identifier names the desktop entry and the icon: as the Wayland app
  // id and both halves of the X11 WM_CLASS it lets docks and task switchers
  // find them.
  const std::string identifier(app_info::identifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name(std::string(app_info::product_name).c_str());
  gtk_init(nullptr, nullptr);
  gdk_set_program_class(identifier.c_str());  // gtk_init sets its own
  gtk_window_set_default_icon_name(identifier.c_str());

  orlan_resources_register_resource();
  if (!has_embedded_page()) {
    std::fputs(
        "error while creating the generated application context: the embedded interface has no "
        "index.html\n",
        stderr);
    return 101;
  }
  // Declared ahead of serial and commands, which receive its executor; locals are destroyed in
  // reverse, so it outlives them.
  Runtime runtime(2);

  // GTK owns a top-level window until it is destroyed, so a raw pointer is enough here.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, "main");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_title(GTK_WINDOW(window), std::string(app_info::product_name).c_str());
  {
    const std::string name(app_info::package_name);
    GCharPtr kept(g_build_filename(g_get_user_data_dir(), name.c_str(), "window.json", nullptr));
    // Runs while the window is still hidden; it is shown only at the end of run().
    place_window(GTK_WINDOW(window), kept.get());
    GCharPtr language(g_build_filename(g_get_user_data_dir(), name.c_str(), "language", nullptr));
    start_page_language(language.get());
  }
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);

  GObjectPtr<WebKitWebContext> web_context(make_web_context(options->automation));
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings(make_settings(*options));
  // Built with g_object_new because the context and the automation flag can be set only at
  // construction. The view takes its own references to the three objects.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                            "user-content-manager", content.get(), "settings",
                                            settings.get(), "is-controlled-by-automation",
                                            options->automation ? TRUE : FALSE, nullptr));
  // The container takes over the new view's floating reference, so the view lives and dies with
  // the window.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  EventChannel events(view);
  GtkAppHandle app(GTK_WINDOW(window), events);
  SerialState serial(runtime.executor(), dispatch);
  FlashCancel flash_cancel;
  // The journal is opened once; without a folder for it every entry is told
  // to the page as not stored, and the operations go on.
  std::unique_ptr<Journal> journal;
  if (auto path = default_journal_path()) {
    journal = std::make_unique<SqliteJournal>(std::move(*path));
  } else {
    journal = std::make_unique<UnavailableJournal>(
        JournalError{{}, JournalFault::NoDataDir, std::move(path.error())});
  }
  JournalRecorder recorder(*journal, this_origin("orlan-config"), app);
  // The commands are given observed, not app, so that what they report passes by the recorder too.
  ObservedApp observed(app, recorder);
  CommandContext commands{observed, serial, flash_cancel, runtime.executor(), real_delay, {}};
  commands.journal = &recorder;
  // The main loop is not running yet, so the list is complete before the page's first command.
  for (const auto& port : options->extra_ports) {
    commands.extra_ports.push_back(PortInfo{port, "Virtual port"});
  }
  // Declared outside the block so that the simulated module lives as long as the main loop. A
  // failed start is only reported, and the application goes on without that port.
  std::unique_ptr<DemoModule> demo;
  if (options->demo) {
    auto started = DemoModule::start();
    if (!started) {
      std::fprintf(stderr, "orlan-config: could not start the simulated module: %s\n",
                   started.error().c_str());
    } else {
      demo = std::move(*started);
      commands.extra_ports.push_back(PortInfo{demo->device(), "Simulated module"});
    }
  }
  // A close request from the window manager asks the page first while it
  // holds work that closing would lose.
  CloseGuard close_guard(GTK_WINDOW(window), events);
  close_guard.install(view);
  Bridge bridge(view, commands, events, close_guard);
  // Must precede the load below, or the first page would start without the bridge script.
  bridge.install(content.get());
  // The port list follows plugging and unplugging; without udev the page's
  // Refresh is the only way.
  auto port_watch = watch_ports(commands);
  // The value is tested again at shutdown, since a failed watch leaves nothing to reset.
  if (!port_watch) {
    std::fprintf(stderr, "orlan-config: the port list will not follow plugging: %s\n",
                 port_watch.error().c_str());
  }
  install_navigation_policy(view, GTK_WINDOW(window));
  follow_page_title(view, GTK_WINDOW(window));
  name_prints(view);
  if (options->automation) allow_automation(web_context.get(), view);

  // A reload starts a new page that announces itself again.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer channel) {
                     // On a reload the channel goes back to not ready, until the new page's Ready
                     // message makes Bridge::handle() set it to true again.
                     if (event == WEBKIT_LOAD_STARTED) {
                       static_cast<EventChannel*>(channel)->set_page_ready(false);
                     }
                   }),
                   &events);
  // The web view closing itself (an automation session ending) asks nobody.
  g_signal_connect(
      view, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
  // Whichever way the window is destroyed, gtk_main() returns and the shutdown below follows.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(view, std::string(kStartUri).c_str());
  gtk_widget_show_all(window);
  gtk_main();

  // The watch is dropped by hand because its destructor would run only when run() returns, after
  // runtime.stop(). Both steps happen while commands, serial and the journal still exist.
  if (port_watch) port_watch->reset();
  runtime.stop();
  return 0;
}

}  // namespace orlan::shell
