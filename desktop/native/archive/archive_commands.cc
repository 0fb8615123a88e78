/*
 * Registers the page's archive commands: listing, thumbnails and viewer preview. Each handler
 * reads its arguments and passes the archive folder through admission before it returns a job, and
 * the job replies later. Thumbnails are split over the worker pool with one shared batch gathering
 * the results, while a preview is a single task. The pool is held by reference, so it must outlive
 * the table.
 */
#include "native/archive/archive_commands.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "native/archive/archive_root.h"
#include "native/archive/archive_scan.h"
#include "native/archive/archive_thumbnails.h"
#include "native/archive/viewer_preview.h"
#include "native/process/backend_command.h"

namespace sorvena {

namespace fs = std::filesystem;

namespace {

// One thumbnail call split into one task per requested path. The last task to finish replies.
class ThumbnailBatch {
 public:
  // Sizes come from the member paths_, as the parameter has been moved from by then. This relies
  // on paths_ being declared before slots_ and remaining_.
  ThumbnailBatch(fs::path root, std::vector<std::string> paths, Reply reply)
      : root_(std::move(root)), paths_(std::move(paths)), slots_(paths_.size()), reply_(std::move(reply)),
        remaining_(paths_.size()) {}

  void run(size_t index, const QuickLookTool& quicklook) {
    try {
      // Each index belongs to one task, so slots need no lock; only the failure text is shared.
      slots_[index] = generate_archive_thumbnail(root_, paths_[index], quicklook);
    } catch (const std::exception& error) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The first failure is kept, later ones are dropped.
      if (failure_.empty()) failure_ = error.what();
    }
    // fetch_sub returns the value before the subtraction: with three paths the tasks see 3, 2 and
    // 1, and the one that sees 1 replies. A failed task counts down too, otherwise no reply would
    // come. The atomic also makes the other tasks' results visible, so finish() reads them without
    // the lock.
    if (remaining_.fetch_sub(1) == 1) finish();
  }

 private:
  void finish() {
    // One failed path fails the whole call, even if other thumbnails were made.
    if (!failure_.empty()) {
      reply_(Outcome::failure("Не удалось подготовить миниатюры: " + failure_));
      return;
    }
    Json list = Json::array();
    for (const auto& slot : slots_) {
      // Results follow the order of the request, not of completion. Empty slots are skipped, so
      // the list can be shorter than the request.
      if (slot) list.push_back(slot->to_json());
    }
    reply_(Outcome::success(std::move(list)));
  }

  fs::path root_;
  std::vector<std::string> paths_;
  std::vector<std::optional<ArchiveThumbnailResult>> slots_;
  Reply reply_;
  std::atomic<size_t> remaining_;
  std::mutex mutex_;
  std::string failure_;
};

}  // namespace

plimber::Host shell_host() {
  plimber::Host host = plimber::current_host();
  try {
    host.project_root = repo_root();
  } catch (const std::exception&) {
    // No project root: the QuickLook tool is looked for beside the backend's default root.
  }
  return host;
}

void register_archive_commands(CommandTable& table, WorkerPool& pool, QuickLookTool quicklook,
                               ArchivePlaces places) {
  // Shared because pool tasks still use the tool after this function has returned.
  auto tool = std::make_shared<const QuickLookTool>(std::move(quicklook));
  auto admitted = [places = std::move(places)](const Arguments& args) {
    std::string archive_path = args.path("archivePath");
    places.admit(args.command(), archive_path);
    return archive_path;
  };

  table.add_main("list_archive_media", [admitted](const Arguments& args) {
    std::string archive_path = admitted(args);
    return value_job([archive_path] {
      Json list = Json::array();
      for (const auto& item : list_archive_media(archive_path)) list.push_back(item.to_json());
      return list;
    });
  });

  table.add_pool("generate_archive_thumbnails", [&pool, tool, admitted](const Arguments& args) {
    std::string archive_path = admitted(args);
    std::vector<std::string> paths = args.path_list("paths");
    return Job([&pool, tool, archive_path, paths = std::move(paths)](const Reply& reply) {
      std::optional<fs::path> root;
      try {
        // An empty request leaves root unset and is answered below with an empty list; a batch of
        // zero tasks would never reply.
        if (!paths.empty()) root = existing_archive_root(archive_path);
      } catch (const ArchiveOpenError& error) {
        reply(Outcome::failure(error.what()));
        return;
      }
      if (!root) {
        reply(Outcome::success(Json::array()));
        return;
      }
      auto batch = std::make_shared<ThumbnailBatch>(*root, paths, reply);
      // Each task holds the batch, which lives until the last one is done.
      for (size_t i = 0; i < paths.size(); ++i) pool.post([batch, tool, i] { batch->run(i, *tool); });
    });
  });

  table.add_pool("generate_archive_viewer_preview", [&pool, tool, admitted](const Arguments& args) {
    std::string archive_path = admitted(args);
    std::string path = args.path("path");
    return Job([&pool, tool, archive_path, path](const Reply& reply) {
      pool.post_urgent([tool, archive_path, path, reply] {
        Outcome outcome;
        try {
          outcome = Outcome::success(generate_archive_viewer_preview_blocking(archive_path, path, *tool).to_json());
        } catch (const ArchiveOpenError& error) {
          // Caught ahead of the general handler so that its message reaches the page without the
          // prefix.
          outcome = Outcome::failure(error.what());
        } catch (const std::exception& error) {
          outcome = Outcome::failure(std::string("Не удалось подготовить просмотр: ") + error.what());
        }
        reply(std::move(outcome));
      });
    });
  });
}

}  // namespace sorvena
