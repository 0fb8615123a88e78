#include "native/commands/app_commands.h"

#include <memory>

#include "native/history/history.h"

namespace sorvena {

ShellOperations real_shell_operations() {
  ShellOperations ops;
  ops.app_environment = [] { return app_environment(); };
  ops.start_import = [](const ImportRequest& request, EventSink sink) {
    start_import(request, std::move(sink));
  };
  ops.stop_import = [] { stop_import(); };
  ops.load_history = [](const std::string& archive_path) { return load_history(archive_path); };
  ops.list_temp_staging = [](const std::string& archive_path) { return list_temp_staging(archive_path); };
  return ops;
}

ImportRequest read_import_request(const Arguments& args) {
  const std::string key = "request";
  ImportRequest request;
  request.source_mode = args.field_text(key, "sourceMode");
  request.source_path = args.field_text(key, "sourcePath");
  request.archive_path = args.field_text(key, "archivePath");
  request.media_filter = args.field_text(key, "mediaFilter");
  request.move_files = args.field_boolean(key, "moveFiles");
  request.convert_heic_to_jpeg = args.field_boolean(key, "convertHeicToJpeg");
  request.full_device_check = args.field_boolean(key, "fullDeviceCheck");
  return request;
}

void register_app_commands(CommandTable& table, ShellOperations operations, EventSink events) {
  auto ops = std::make_shared<ShellOperations>(std::move(operations));

  table.add_main("app_environment", [ops](const Arguments&) {
    return value_job([ops] { return ops->app_environment().to_json(); });
  });
  table.add_main("start_import", [ops, events](const Arguments& args) {
    ImportRequest request = read_import_request(args);
    return value_job([ops, events, request] {
      ops->start_import(request, events);
      return Json(nullptr);
    });
  });
  table.add_main("stop_import", [ops](const Arguments&) {
    return value_job([ops] {
      ops->stop_import();
      return Json(nullptr);
    });
  });
  table.add_main("load_history", [ops](const Arguments& args) {
    std::string archive_path = args.text("archivePath");
    return value_job([ops, archive_path] { return Json(ops->load_history(archive_path)); });
  });
  table.add_main("list_temp_staging", [ops](const Arguments& args) {
    std::string archive_path = args.text("archivePath");
    return value_job([ops, archive_path] { return ops->list_temp_staging(archive_path); });
  });
}

}  // namespace sorvena
