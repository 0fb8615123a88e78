/*
 * Connects the page's command names to the operations of the shell. Each registered function works
 * in two steps: it first reads and checks the arguments on the dispatching thread, then returns a
 * job that holds copies of them and runs on the main thread or the pool. An exception in the first
 * step rejects the command before any job exists; one thrown by the job becomes a failed reply.
 * The jobs share one record of operations and one ArchivePlaces, which stay alive through shared
 * pointers.
 */
#include "native/commands/app_commands.h"

#include <memory>

#include "native/commands/source_folder_check.h"
#include "native/devices/iphone_repair.h"
#include "native/history/clear_staging.h"
#include "native/history/file_info.h"
#include "native/history/history.h"
#include "plimber/common/host.h"
#include "plimber/common/text.h"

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
  ops.verify_archive = [](const std::string& archive_path, bool adopt,
                          const std::function<void(const VerifyProgress&)>& on_progress) {
    return verify_archive(archive_path, adopt, on_progress);
  };
  ops.undo_import = [](const std::string& archive_path, int64_t session_id, bool dry_run) {
    return undo_import(archive_path, session_id, dry_run);
  };
  ops.clear_staging = [](const std::string& archive_path) {
    // The temporary folder is worked out from the process environment at each call, not once at
    // registration.
    return clear_temp_staging(archive_path, plimber::temp_dir_for(plimber::process_environment()).string());
  };
  ops.file_info = [](const std::string& archive_path, const std::string& path) {
    return file_info(archive_path, path);
  };
  ops.repair_iphone_connection = [] { return repair_iphone_connection(); };
  return ops;
}

// Reads the keys one after another, and the first one that is missing or has the wrong type ends
// the reading with an error naming it. Keys not read here are ignored.
ImportRequest read_import_request(const Arguments& args) {
  const std::string key = "request";
  ImportRequest request;
  request.source_mode = args.field_text(key, "sourceMode");
  request.source_path = args.field_path_or_empty(key, "sourcePath");
  request.archive_path = args.field_path_or_empty(key, "archivePath");
  request.media_filter = args.field_text(key, "mediaFilter");
  request.move_files = args.field_boolean(key, "moveFiles");
  request.convert_heic_to_jpeg = args.field_boolean(key, "convertHeicToJpeg");
  request.full_device_check = args.field_boolean(key, "fullDeviceCheck");
  // Optional: a page without the backup setting leaves it out.
  if (args.object(key).contains("backupPath")) request.backup_path = args.field_path_or_empty(key, "backupPath");
  return request;
}

namespace {

// The archive folder of a command that reads or writes the archive.
std::string archive_folder_argument(const Arguments& args, const ArchivePlaces& places) {
  // The last argument is the piece of Russian text that tells the user which folder is meant when
  // the argument is refused.
  return places.admit_argument(args, "archivePath", "папка архива.");
}

}  // namespace

void register_app_commands(CommandTable& table, ShellOperations operations, EventSink events,
                           ArchivePlaces places) {
  // Registered functions and queued jobs outlive this call, so they hold shared pointers instead
  // of references to its parameters.
  auto ops = std::make_shared<ShellOperations>(std::move(operations));
  auto shared_places = std::make_shared<ArchivePlaces>(std::move(places));
  // Called in the argument step, so a refused folder never reaches the pool. The jobs use the
  // string returned here, not the raw argument.
  auto archive_folder = [shared_places](const Arguments& args) { return archive_folder_argument(args, *shared_places); };

  table.add_main("app_environment", [ops](const Arguments&) {
    return value_job([ops] { return ops->app_environment().to_json(); });
  });
  table.add_main("start_import", [ops, events, shared_places](const Arguments& args) {
    ImportRequest request = read_import_request(args);
    // A backup folder lies where archives may, and becomes a chosen folder like one.
    if (!request.backup_path.empty()) shared_places->admit(args.command(), request.backup_path);
    return value_job([ops, events, request] {
      // Checked again in the job, because the page need not have asked check_source_folder first.
      // Only the "folder" mode has a source path to compare: with the archive /a, a source /a/2024
      // is refused before start_import is called.
      if (request.source_mode == "folder" && source_inside_archive(request.source_path, request.archive_path))
        throw std::runtime_error("Папка источника находится внутри архива: " +
                                 plimber::printable_text(request.source_path));
      ops->start_import(request, events);
      // Null says only that start_import returned; the log lines and the end of the run arrive
      // through `events`.
      return Json(nullptr);
    });
  });
  table.add_main("stop_import", [ops](const Arguments&) {
    return value_job([ops] {
      ops->stop_import();
      return Json(nullptr);
    });
  });
  // Only looks at the folders: answered at once. The answer is null or the Russian reason.
  table.add_main("check_source_folder", [](const Arguments& args) {
    // typed_path lets a relative path through, so that the check below can explain it to the user
    // as an answer. A path with a NUL is still refused here.
    std::string source = args.typed_path("path");
    std::string archive_path = args.path_or_empty("archivePath");
    return value_job([source, archive_path] {
      auto problem = check_source_folder(source, archive_path);
      // Both results are successful replies; a problem with the folder is not a rejected command.
      return problem ? Json(*problem) : Json(nullptr);
    });
  });
  // A backend run reading the journal, maybe on a slow external drive: never on the main thread.
  table.add_pool("load_history", [ops, archive_folder](const Arguments& args) {
    std::string archive_path = archive_folder(args);
    // The backend's text is sent as one JSON string, unparsed.
    return value_job([ops, archive_path] { return Json(ops->load_history(archive_path)); });
  });
  table.add_main("list_temp_staging", [ops](const Arguments& args) {
    std::string archive_path = args.path_or_empty("archivePath");
    return value_job([ops, archive_path] { return ops->list_temp_staging(archive_path); });
  });
  table.add_pool("clear_staging", [ops, archive_folder](const Arguments& args) {
    std::string archive_path = archive_folder(args);
    return value_job([ops, archive_path] { return Json(ops->clear_staging(archive_path)); });
  });
  table.add_pool("file_info", [ops, archive_folder](const Arguments& args) {
    std::string archive_path = archive_folder(args);
    std::string path = args.path("path");
    return value_job([ops, archive_path, path] { return Json(ops->file_info(archive_path, path)); });
  });
  // Both read every file of the archive or of an import: on the pool, never on the main thread.
  table.add_pool("verify_archive", [ops, events, archive_folder](const Arguments& args) {
    std::string archive_path = archive_folder(args);
    bool adopt = args.boolean("adoptUntracked");
    return value_job([ops, events, archive_path, adopt] {
      // The callback runs on whichever thread does the verifying, so `events` has to accept calls
      // off the main thread. The reply follows only when verify_archive returns, after its
      // progress calls.
      return ops->verify_archive(archive_path, adopt, [events](const VerifyProgress& progress) {
        events("verify-progress",
               Json{{"done", progress.done}, {"total", progress.total}, {"line", progress.line}});
      });
    });
  });
  table.add_pool("undo_import", [ops, archive_folder](const Arguments& args) {
    std::string archive_path = archive_folder(args);
    int64_t session_id = args.integer("sessionId");
    // integer() checks the type only: "3" fails there, while 0 and negative numbers pass it and
    // are stopped here.
    if (session_id < 1)
      throw ArgumentError("Команда undo_import: аргумент sessionId должен быть номером импорта из истории.");
    // No default: a page that forgets dryRun gets an error, not a real undo.
    bool dry_run = args.boolean("dryRun");
    return value_job([ops, archive_path, session_id, dry_run] {
      return ops->undo_import(archive_path, session_id, dry_run);
    });
  });
  // Waits for the administrator password prompt: on the pool for as long as the user takes.
  table.add_pool("repair_iphone_connection", [ops](const Arguments&) {
    return value_job([ops] { return Json(ops->repair_iphone_connection()); });
  });
}

}  // namespace sorvena
