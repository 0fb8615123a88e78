/*
 * Registers commands that check their arguments first and then return a job for the actual work.
 * The pool commands admit the archive folder through ArchivePlaces and call an operation from a
 * shared record; the folder check calls its function directly. A bad argument throws before a job
 * exists, so no operation starts with it.
 */
#include "native/backup/backup_commands.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "plimber/common/text.h"

namespace sorvena {

BackupOperations real_backup_operations() {
  BackupOperations ops;
  // Lambdas are needed here because the functions also have a settings parameter with a default,
  // and a default does not carry over when a function itself is stored in a std::function.
  ops.update_backup = [](const std::string& archive_path, const std::string& backup_path,
                         const std::function<void(const BackupProgress&)>& on_progress) {
    return update_backup(archive_path, backup_path, on_progress);
  };
  ops.repair_archive = [](const std::string& archive_path, const std::string& from_path) {
    return repair_archive(archive_path, from_path);
  };
  ops.load_receipt = [](const std::string& archive_path, int64_t session_id) {
    return load_receipt(archive_path, session_id);
  };
  return ops;
}

std::optional<std::string> check_backup_folder(const std::string& path) {
  std::error_code ec;
  // With the error_code a missing path is simply not a directory. A missing folder, a plain file
  // and a folder without write permission therefore all get the same sentence.
  if (std::filesystem::is_directory(path, ec) && ::access(path.c_str(), W_OK) == 0) return std::nullopt;
  return "Резервная копия недоступна: " + plimber::printable_text(path) +
         ". Подключите диск или выключите резервную копию в настройках.";
}

namespace {

// A folder argument of these commands: absolute, never empty, where archives may lie.
std::string admitted_folder(const Arguments& args, const std::string& key, const ArchivePlaces& places) {
  // The key is put into the wording so that a refusal can name the argument, as in "папка
  // (backupPath)".
  return places.admit_argument(args, key, "папка (" + key + ").");
}

}  // namespace

void register_backup_commands(CommandTable& table, BackupOperations operations, EventSink events,
                              ArchivePlaces places) {
  // The handlers and the jobs they return outlive this call, so they share ownership of the
  // operations and places instead of referring to the parameters.
  auto ops = std::make_shared<BackupOperations>(std::move(operations));
  auto shared_places = std::make_shared<ArchivePlaces>(std::move(places));

  // Only looks at the folder: answered at once.
  table.add_main("check_backup_folder", [](const Arguments& args) {
    std::string path = args.typed_path("path");
    return value_job([path] {
      auto problem = check_backup_folder(path);
      // A problem is the command's value, not its error: the command succeeds either way, and null
      // means the folder can be used.
      return problem ? Json(*problem) : Json(nullptr);
    });
  });
  // Each reads or writes every file of an archive: on the pool, never on the main thread.
  table.add_pool("update_backup", [ops, events, shared_places](const Arguments& args) {
    std::string archive_path = admitted_folder(args, "archivePath", *shared_places);
    std::string backup_path = admitted_folder(args, "backupPath", *shared_places);
    return value_job([ops, events, archive_path, backup_path] {
      return ops->update_backup(archive_path, backup_path, [events](const BackupProgress& progress) {
        events("backup-progress", Json{{"done", progress.done}, {"total", progress.total}, {"line", progress.line}});
      });
    });
  });
  table.add_pool("repair_archive", [ops, shared_places](const Arguments& args) {
    std::string archive_path = admitted_folder(args, "archivePath", *shared_places);
    // Any folder the user picked may hold the lost photos; it is only read.
    std::string from_path = args.path("fromPath");
    return value_job([ops, archive_path, from_path] { return ops->repair_archive(archive_path, from_path); });
  });
  table.add_pool("load_receipt", [ops, shared_places](const Arguments& args) {
    std::string archive_path = admitted_folder(args, "archivePath", *shared_places);
    int64_t session_id = args.integer("sessionId");
    if (session_id < 1)
      throw ArgumentError("Команда load_receipt: аргумент sessionId должен быть номером импорта из истории.");
    // The receipt is text, so this wraps it as one JSON string; it is not parsed into an object.
    return value_job([ops, archive_path, session_id] { return Json(ops->load_receipt(archive_path, session_id)); });
  });
}

}  // namespace sorvena
