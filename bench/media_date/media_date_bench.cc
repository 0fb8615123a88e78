// How long one photo's or video's capture date takes to read, file already in the page cache.
// An import of 50,000 photos reads each once during its plan.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plimber/media/capture_date.h"

namespace {

namespace fs = std::filesystem;

const fs::path kMedia = fs::path(NOLIKA_FIXTURES_DIR) / "media";

void embedded(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    auto date = plimber::embedded_capture_date(file);
    if (!date) state.SkipWithError("no date");
    benchmark::DoNotOptimize(date);
  }
}

void whole_chain(benchmark::State& state, const fs::path& file) {
  plimber::Host host;
  host.os = plimber::Os::linux;
  for (auto _ : state) benchmark::DoNotOptimize(plimber::media_created_at(host, file));
}

// A camera-sized JPEG: the fixture followed by 6 MB after its end, which the reader never touches.
fs::path camera_sized_jpeg() {
  static const fs::path file = [] {
    fs::path out = fs::temp_directory_path() / "media_date_bench_camera.jpg";
    fs::copy_file(kMedia / "jpeg-datetime-original.jpg", out, fs::copy_options::overwrite_existing);
    std::ofstream(out, std::ios::binary | std::ios::app) << std::string(6 << 20, '\x5a');
    return out;
  }();
  return file;
}

}  // namespace

BENCHMARK_CAPTURE(embedded, jpeg_exif, kMedia / "jpeg-datetime-original.jpg");
BENCHMARK_CAPTURE(embedded, jpeg_xmp, kMedia / "jpeg-xmp-date.jpg");
BENCHMARK_CAPTURE(embedded, heic_exif, kMedia / "heic-exif.heic");
BENCHMARK_CAPTURE(embedded, png_exif, kMedia / "png-exif.png");
BENCHMARK_CAPTURE(embedded, mov_creationdate, kMedia / "mov-creationdate.mov");
BENCHMARK_CAPTURE(embedded, mp4_mvhd, kMedia / "mp4-creation-time.mp4");
BENCHMARK_CAPTURE(whole_chain, jpeg_exif, kMedia / "jpeg-datetime-original.jpg");
BENCHMARK_CAPTURE(whole_chain, jpeg_no_date_mtime, kMedia / "jpeg-no-date.jpg");
BENCHMARK_CAPTURE(whole_chain, heic_exif, kMedia / "heic-exif.heic");

static void camera_jpeg(benchmark::State& state) { embedded(state, camera_sized_jpeg()); }
BENCHMARK(camera_jpeg);

BENCHMARK_MAIN();
