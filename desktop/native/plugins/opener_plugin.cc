/*
 * Checks a path or an address against the opener rules, then hands it to GIO, which starts the
 * desktop's default application asynchronously. A path is turned into a file URI first, so both
 * commands meet in launch(). The reply waits in a heap record until on_launched() turns GIO's
 * result into success or a Russian sentence. Refused input is answered at once and never reaches
 * GIO.
 */
#include "native/plugins/opener_plugin.h"

#include <gio/gio.h>

#include <memory>

#include "native/asset/file_scope.h"
#include "native/plugins/opener_rules.h"

namespace sorvena {

namespace {

struct Launch {
  Reply reply;
  OpenerTarget target;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the record that launch() allocated, so it is freed on success and failure alike.
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    launch->reply(Outcome::success(nullptr));
  } else {
    const bool no_application = error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                                           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
    launch->reply(Outcome::failure(opener_failure_text(launch->target, no_application),
                                   error && error->message ? error->message : ""));
    g_clear_error(&error);
  }
}

void launch(const std::string& uri, OpenerTarget target, const Reply& reply) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched, new Launch{reply, target});
}

}  // namespace

void register_opener_plugin(CommandTable& table, const PluginContext&) {
  table.add_main("plugin:opener|open_path", [](const Arguments& args) -> Job {
    std::string path = args.path("path");
    return [path](const Reply& reply) {
      // Checked when the job runs, and the canonical path is what gets opened, not the page's
      // spelling of it.
      OpenerPath checked = opener_path_check(path, canonical_home());
      if (!checked.path) {
        reply(Outcome::failure(checked.refusal));
        return;
      }
      char* uri = g_filename_to_uri(checked.path->c_str(), nullptr, nullptr);
      if (!uri) {
        reply(Outcome::failure(checked.refusal));
        return;
      }
      launch(uri, OpenerTarget::folder, reply);
      g_free(uri);
    };
  });
  table.add_main("plugin:opener|open_url", [](const Arguments& args) -> Job {
    std::string url = args.text("url");
    return [url](const Reply& reply) {
      if (!opener_url_allowed(url)) {
        reply(Outcome::failure("Этот адрес открыть нельзя: " + url));
        return;
      }
      launch(url, OpenerTarget::address, reply);
    };
  });
}

}  // namespace sorvena
