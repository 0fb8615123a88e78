#include "native/plugins/opener_plugin.h"

#include <gio/gio.h>

#include "native/asset/file_scope.h"
#include "native/plugins/opener_rules.h"

namespace sorvena {

namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*reply)(Outcome::success(nullptr));
  } else {
    (*reply)(Outcome::failure(error && error->message ? error->message : "неизвестная ошибка"));
    g_clear_error(&error);
  }
  delete reply;
}

void launch(const std::string& uri, const Reply& reply) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched, new Reply(reply));
}

}  // namespace

void register_opener_plugin(CommandTable& table, const PluginContext&) {
  table.add_main("plugin:opener|open_path", [](const Arguments& args) -> Job {
    std::string path = args.text("path");
    return [path](const Reply& reply) {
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
      launch(uri, reply);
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
      launch(url, reply);
    };
  });
}

}  // namespace sorvena
