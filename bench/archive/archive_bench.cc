// The archive browsing benchmark, run by hand through bench/archive/run-bench.
//
//   archive_bench corpus WORK          makes the corpora below WORK (once)
//   archive_bench listing WORK         list_archive_media over 50,000 files (prints seconds)
//   archive_bench jpeg-listing WORK FIXTURES  5,000 JPEGs listed twice: with their XMP read, then
//                                      from the marks of the first listing
//   archive_bench jpegs WORK           thumbnails of 500 12-megapixel JPEGs through the command
//   archive_bench heics WORK TOOL      thumbnails of 50 12-megapixel HEICs through the QuickLook tool
//   archive_bench year WORK            thumbnails of a year of 5,000 photos, as the page asks
//                                      (4 paths per call, one call at a time); prints peak memory
//
// The thumbnail runs go through the same command table, worker pool and code as the shell.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>
#include <vips/vips8>

#include "native/archive/archive_commands.h"
#include "native/archive/archive_scan.h"
#include "native/archive/decoder_thumbnail.h"
#include "plimber/runner/text_command.h"

namespace fs = std::filesystem;
using namespace sorvena;

namespace {

const char* kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// Processor time of this process and its ended children, in seconds: unlike wall time it does not
// grow when other work shares the machine.
double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage usage;
    ::getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path day_folder(const fs::path& root, int year, int month, int day) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", year, month + 1, day + 1);
  return root / std::to_string(year) / kMonths[month] / name;
}

// A smooth, photo-like 12-megapixel picture: low-frequency noise enlarged, with fine grain.
vips::VImage photo_like(int seed) {
  vips::VImage rgb = vips::VImage::gaussnoise(504, 378, vips::VImage::option()->set("sigma", 50)->set("seed", seed))
                         .bandjoin(vips::VImage::gaussnoise(504, 378, vips::VImage::option()->set("sigma", 50)->set("seed", seed + 1)))
                         .bandjoin(vips::VImage::gaussnoise(504, 378, vips::VImage::option()->set("sigma", 50)->set("seed", seed + 2)));
  rgb = rgb.resize(8.0, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC)).crop(0, 0, 4000, 3000);
  vips::VImage grain = vips::VImage::gaussnoise(4000, 3000, vips::VImage::option()->set("sigma", 4)->set("seed", seed + 3));
  return (rgb + grain).cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Files that share content through hard links: as many distinct paths (and cache keys) as wanted
// without the disk space.
std::vector<std::string> linked_copies(const fs::path& original, const fs::path& root, int count,
                                       const std::string& extension) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    fs::path path = day_folder(root, 2025, (i / 28) % 12, i % 28) / ("IMG_" + std::to_string(i) + extension);
    fs::create_directories(path.parent_path());
    // A link left by an earlier corpus may point to an older original.
    if (fs::exists(path) && !fs::equivalent(path, original)) fs::remove(path);
    if (!fs::exists(path)) fs::create_hard_link(original, path);
    paths.push_back(path.string());
  }
  return paths;
}

void make_corpus(const fs::path& work) {
  // 50,000 tiny files over ten years, and 1,000 folders of a day.
  const fs::path listing = work / "listing";
  if (!fs::exists(listing / "done")) {
    for (int i = 0; i < 50000; ++i) {
      fs::path path = day_folder(listing, 2015 + i % 10, (i / 10) % 12, (i / 120) % 28) /
                      ("IMG_" + std::to_string(i) + (i % 7 == 0 ? ".MOV" : ".JPG"));
      fs::create_directories(path.parent_path());
      std::ofstream(path) << i;
    }
    std::ofstream(listing / "done") << "";
  }
  fs::create_directories(work / "originals");
  const fs::path jpeg = work / "originals/photo.jpg";
  if (!fs::exists(jpeg)) photo_like(1).jpegsave(jpeg.c_str(), vips::VImage::option()->set("Q", 90));
  const fs::path heic = work / "originals/photo.heic";
  if (!fs::exists(heic)) {
    // As a phone writes it: with a 320-pixel picture of itself inside.
    const fs::path png = work / "originals/photo.png";
    photo_like(5).pngsave(png.c_str(), vips::VImage::option()->set("compression", 1));
    if (plimber::run_text_command({"heif-enc", "-q", "60", "-t", "320", "-o", heic.string(), png.string()}).exit_code != 0)
      std::fprintf(stderr, "heif-enc failed\n");
    fs::remove(png);
  }
  std::printf("JPEG original %.1f MB, HEIC original %.1f MB\n", fs::file_size(jpeg) / 1e6, fs::file_size(heic) / 1e6);
}

struct Harness {
  CommandTable table{Executors{[](Task task) { task(); }, [](Task task) { task(); }}};
  WorkerPool pool;
  // The bench's archives lie in the temporary folder: that is the one place they are admitted.
  explicit Harness(QuickLookTool tool) {
    register_archive_commands(table, pool, std::move(tool),
                              ArchivePlaces({fs::temp_directory_path()}, std::make_shared<ChosenFolders>()));
  }

  Json thumbnails(const fs::path& archive, const std::vector<std::string>& paths) {
    // Shared: the worker may still be inside set_value when get() returns here.
    auto answer = std::make_shared<std::promise<Outcome>>();
    table.dispatch("generate_archive_thumbnails", {{"archivePath", archive.string()}, {"paths", paths}},
                   [answer](Outcome outcome) { answer->set_value(std::move(outcome)); });
    Outcome outcome = answer->get_future().get();
    if (!outcome.ok) std::fprintf(stderr, "failed: %s\n", outcome.error.c_str());
    return outcome.value;
  }
};

size_t made(const Json& answer) {
  size_t count = 0;
  for (const auto& entry : answer) count += entry["thumbnailPath"].is_string();
  return count;
}

void fresh_archive(const fs::path& archive) { fs::remove_all(archive / ".plimber"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !vips_started()) {
    std::fprintf(stderr, "usage: archive_bench corpus|listing|jpeg-listing|jpegs|heics|year WORK [TOOL|FIXTURES]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path work = argv[2];
  if (mode == "corpus") {
    make_corpus(work);
    return 0;
  }
  if (mode == "listing") {
    auto start = std::chrono::steady_clock::now();
    auto items = list_archive_media((work / "listing").string());
    std::printf("%.3f %zu\n", seconds_since(start), items.size());
    return 0;
  }
  if (mode == "jpeg-listing") {
    // 5,000 distinct JPEGs, one in ten a motion photo known only by its XMP: the first listing
    // reads each JPEG's head, a second one reads none (the marks of the process).
    const fs::path folder = work / "jpeg-listing";
    if (argc < 4) return 2;
    const fs::path fixtures = argv[3];
    const std::string motion = whole_file(fixtures / "media/items/20240101_120000.jpg");
    const std::string plain = whole_file(fixtures / "media/jpeg-datetime-original.jpg");
    if (!fs::exists(folder / "done")) {
      for (int i = 0; i < 5000; ++i) {
        const fs::path path = day_folder(folder, 2024, (i / 28) % 12, i % 28) / ("2024_" + std::to_string(i) + ".jpg");
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << (i % 10 == 0 ? motion : plain) << i;
      }
      std::ofstream(folder / "done") << "";
    }
    for (const char* which : {"first", "again"}) {
      auto start = std::chrono::steady_clock::now();
      auto items = list_archive_media(folder.string());
      size_t marked = 0;
      for (const auto& item : items) marked += item.motion_photo;
      std::printf("%s %.3f %zu %zu\n", which, seconds_since(start), items.size(), marked);
    }
    return 0;
  }
  QuickLookTool tool;
  if (argc > 3) tool.program = argv[3];
  Harness harness(tool);
  const fs::path archive = work / (mode + "-archive");
  if (mode == "jpegs" || mode == "heics") {
    const bool jpegs = mode == "jpegs";
    const int count = jpegs ? 500 : 50;
    auto paths = linked_copies(work / (jpegs ? "originals/photo.jpg" : "originals/photo.heic"), archive, count,
                               jpegs ? ".jpg" : ".heic");
    fresh_archive(archive);
    // One file at a time: the time one thumbnail takes.
    auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    const int single = jpegs ? 20 : 5;
    for (int i = 0; i < single; ++i) harness.thumbnails(archive, {paths[i]});
    const double each = seconds_since(start) / single;
    const double cpu_each = (cpu_seconds() - cpu_start) / single;
    fresh_archive(archive);
    // All at once: the pool spreads them over every processor.
    start = std::chrono::steady_clock::now();
    Json answer = harness.thumbnails(archive, paths);
    const double all = seconds_since(start);
    std::printf("%s: %d files, one at a time %.1f ms each (%.1f ms of processor time); all in one call %.2f s on %zu "
                "threads (%.1f ms per file of wall time), %zu made\n",
                mode.c_str(), count, each * 1000, cpu_each * 1000, all, harness.pool.size(), all * 1000 / count,
                made(answer));
    return 0;
  }
  if (mode == "year") {
    auto paths = linked_copies(work / "originals/photo.jpg", archive, 5000, ".jpg");
    fresh_archive(archive);
    auto start = std::chrono::steady_clock::now();
    size_t done = 0;
    for (size_t i = 0; i < paths.size(); i += 4) {
      std::vector<std::string> batch(paths.begin() + i, paths.begin() + std::min(paths.size(), i + 4));
      done += made(harness.thumbnails(archive, batch));
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("year: %zu of %zu thumbnails in %.1f s, batches of 4 one at a time; peak memory %.1f MB\n", done,
                paths.size(), seconds_since(start), usage.ru_maxrss / 1024.0);
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
