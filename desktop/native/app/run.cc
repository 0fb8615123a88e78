/*
 * Starts GTK, builds one WebKit view in one window, and connects the page to native code until
 * that window is destroyed. A page call enters through the bridge and is looked up in the command
 * table; its work goes to a thread pool or, through the main-thread queue, back to the GTK loop.
 * Events travel the other way through emit. The dialogs, the asset server and the archive commands
 * share one ChosenFolders object. Order matters: GTK first, then context, view, bridge and command
 * registration, and the page load only after all of these.
 */
#include "native/app/run.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/archive/archive_commands.h"
#include "native/archive/archive_places.h"
#include "native/backup/backup_commands.h"
#include "native/base/config.h"
#include "native/asset/asset_server.h"
#include "native/asset/file_scope.h"
#include "native/bridge/command_table.h"
#include "native/bridge/main_thread_queue.h"
#include "native/bridge/web_bridge.h"
#include "native/commands/app_commands.h"
#include "native/page/page_scheme.h"
#include "native/plugins/dialog_plugin.h"
#include "native/plugins/opener_plugin.h"
#include "native/plugins/process_plugin.h"
#include "native/plugins/updater_plugin.h"
#include "native/window/main_window.h"

namespace sorvena {

namespace {

struct Options {
  bool automation = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

// Blocking commands (thumbnails, previews, updates) run here, beside the main thread.
void run_on_pool(Task task) {
  // Created on the first call and kept for the whole process. At most 8 tasks run together; a
  // ninth waits in GLib's queue until a thread is free.
  static GThreadPool* pool = [] {
    return g_thread_pool_new(
        [](gpointer data, gpointer) {
          // Takes back ownership of the task that the push below released, so it is deleted after
          // it has run. It is called from C code, so a task must handle its own exceptions.
          std::unique_ptr<Task> job(static_cast<Task*>(data));
          (*job)();
        },
        nullptr, 8, FALSE, nullptr);
  }();
  // GLib carries only a plain pointer, so the task moves to the heap to outlive this call.
  g_thread_pool_push(pool, new Task(std::move(task)), nullptr);
}

WebKitWebContext* create_web_context() {
  // localStorage and caches live in the XDG folders, so they persist across launches.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), config::kAppId, nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), config::kAppId, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  // The manager keeps its own copies of both paths.
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the manager, so the one from creation can go.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

// Hands the driver the view already shown in the window, instead of opening a second one. WebKit
// accepts it only because create_web_view marked it as controlled by automation.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  // The zeros stand for parts the version text lacks: "2.5" gives 2, 5 and 0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(config::kVersion, "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "sorvena-desktop");
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

WebKitWebView* create_web_view(WebKitWebContext* context, bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  // Inspector and console output are on in automation runs only; a normal launch has neither.
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // This setting and the autoplay policy below work together: one drops the need for a click, the
  // other allows playback with sound to start by itself.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The context, content manager, policies and automation flag can be set only during
  // construction, hence g_object_new with properties rather than setters afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager", content,
      "website-policies", policies, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // The view now holds its own references to these three. The view itself is returned with GTK's
  // floating reference, for the container that takes it in.
  g_object_unref(content);
  g_object_unref(policies);
  g_object_unref(settings);
  return view;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // A crashed page comes back instead of leaving an empty window, a few times at most.
  static int reloads = 0;
  // Termination requested through the API is no crash and is left alone. The counter is never
  // reset: three crashes in one run of the program reload the page, a fourth does not.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && reloads < 3) {
    ++reloads;
    webkit_web_view_reload(view);
  }
  return FALSE;
}

// Set by the exit callback in run() and read after gtk_main() returns. It stays 0 when the user
// simply closes the window.
int g_exit_code = 0;

}  // namespace

int run(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  // Copied before GTK starts, because gtk_init_check removes the options it knows from argv. The
  // plug-ins get the full command line.
  std::vector<std::string> own_argv(argv, argv + argc);
  // Must come before GTK starts: GTK derives the window's class from this name, and desktops use
  // that to match the window to its launcher.
  g_set_prgname(config::kAppId);
  // The checking variant returns false without a display, where gtk_init would end the process
  // before this message could be printed.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "sorvena-desktop: не удалось открыть окно: нет дисплея (DISPLAY не задан или недоступен).\n"
                 "Импорт без окна: plimber-backend import --source <папка> --dest <архив>\n");
    return 1;
  }
  g_set_application_name(config::kProductName);
  gtk_window_set_default_icon_name(config::kAppId);

  WebKitWebContext* context = create_web_context();
  if (!config::kUseDevServer) register_page_scheme(context);

  // Everything below lives as long as the process: worker threads may still post to it.
  // The archive and backup folders the user chose: the commands add, the asset server reads.
  auto chosen_folders = std::make_shared<ChosenFolders>();
  const ArchivePlaces archive_places = ArchivePlaces::for_this_user(chosen_folders);
  std::string asset_base;
  try {
    // Static, so the server outlives this try block and keeps serving during gtk_main(). If the
    // start throws, asset_base stays empty and the window still opens.
    static std::unique_ptr<AssetServer> assets =
        AssetServer::start(canonical_home(), config::page_origin(), chosen_folders);
    asset_base = assets->base_url();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sorvena-desktop: the page cannot show files from disk: %s\n", error.what());
  }
  auto* main_queue = new MainThreadQueue();
  // The first executor takes the blocking work, the second brings tasks back to the main thread.
  auto* commands = new CommandTable(Executors{
      run_on_pool,
      [main_queue](Task task) { main_queue->post(std::move(task)); },
  });

  WebKitWebView* view = create_web_view(context, options.automation);
  // The table is still empty here. The bridge works with this same object, so commands registered
  // below reach it.
  auto* bridge = new WebBridge(view, *commands, *main_queue, config::page_origin(), asset_base);
  GtkWindow* window = create_main_window(GTK_WIDGET(view));

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }

  auto emit = [bridge](const std::string& event, const Json& payload) { bridge->emit(event, payload); };
  // An exit with code 3 stores 3 and destroys the window; the "destroy" handler below then ends
  // gtk_main(), and run() returns 3.
  PluginContext plugins{window, emit, own_argv,
                        [window](int code) {
                          g_exit_code = code;
                          gtk_widget_destroy(GTK_WIDGET(window));
                        },
                        chosen_folders};
  register_opener_plugin(*commands, plugins);
  register_dialog_plugin(*commands, plugins);
  register_process_plugin(*commands, plugins);
  register_updater_plugin(*commands, plugins);
  register_app_commands(*commands, real_shell_operations(), emit, archive_places);
  register_backup_commands(*commands, real_backup_operations(), emit, archive_places);
  // Thumbnails and previews decode on one thread per processor, beside the main loop.
  auto* archive_pool = new WorkerPool();
  register_archive_commands(*commands, *archive_pool, quicklook_tool(shell_host()), archive_places);

  // Closing the window ends the program; a running import backend is left to finish alone.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A page that closes itself takes the same way out as the window's close button.
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  // Loaded only now, since the page's first script may already call a command, and a crash handler
  // must be in place.
  webkit_web_view_load_uri(view, config::page_entry());
  normalize_main_window(window);
  gtk_main();

  g_object_unref(context);
  return g_exit_code;
}

}  // namespace sorvena
