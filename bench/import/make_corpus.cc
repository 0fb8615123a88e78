// Makes a family-archive-like corpus for the import benchmark: JPEGs (1-5 MB) with varied EXIF
// capture dates, some HEIC photos and MOV videos, 10 % duplicates under other folders and names,
// same names with different content in different folders, a few files the import ignores, and
// nested folders. Every file is a small real picture or clip from the test fixtures, its date
// patched in place, padded to size with pseudo-random bytes (after the JPEG's end, or in a
// "free" box for HEIC and MOV, so the files stay valid).
//   make_corpus OUTPUT_FOLDER FIXTURES_FOLDER [FILES [SIZE_SCALE]]
// SIZE_SCALE shrinks every padded size (0.01 gives a many-small-files corpus for memory checks).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (s.str().empty()) throw std::runtime_error("cannot read " + path.string());
  return s.str();
}

struct Template {
  std::string bytes;
  size_t date_at = std::string::npos;  // offset of a "YYYY:MM:DD HH:MM:SS" EXIF date
  bool box_padding = false;            // ISO BMFF: pad with a "free" box
};

Template load(const fs::path& path, const std::string& date, bool box_padding) {
  Template t{read_all(path), std::string::npos, box_padding};
  if (!date.empty()) t.date_at = t.bytes.find(date);
  return t;
}

class Corpus {
 public:
  explicit Corpus(const fs::path& root) : root_(root), random_(20240501) {}

  std::string make(const Template& t, int64_t size) {
    std::string bytes = t.bytes;
    if (t.date_at != std::string::npos) {
      char date[20];
      std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", pick(2015, 2025), pick(1, 12),
                    pick(1, 28), pick(0, 23), pick(0, 59), pick(0, 59));
      bytes.replace(t.date_at, 19, date, 19);
    }
    int64_t pad = std::max<int64_t>(size - static_cast<int64_t>(bytes.size()), 16);
    if (t.box_padding) {
      const uint32_t box = static_cast<uint32_t>(pad);
      const char header[8] = {static_cast<char>(box >> 24),
                              static_cast<char>(box >> 16),
                              static_cast<char>(box >> 8),
                              static_cast<char>(box),
                              'f',
                              'r',
                              'e',
                              'e'};
      bytes.append(header, 8);
      pad -= 8;
    }
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(pad));
    for (size_t i = start; i + 8 <= bytes.size(); i += 8) {
      const uint64_t word = random_();
      std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
  }

  void write(const fs::path& relative, const std::string& bytes) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    total_ += static_cast<int64_t>(bytes.size());
    ++files_;
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  double unit() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  int64_t total() const { return total_; }
  int files() const { return files_; }

 private:
  fs::path root_;
  std::mt19937_64 random_;
  int64_t total_ = 0;
  int files_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_corpus OUTPUT_FOLDER FIXTURES_FOLDER [FILES [SIZE_SCALE]]\n";
    return 2;
  }
  const fs::path out = argv[1], fixtures = argv[2];
  const int files = argc > 3 ? std::atoi(argv[3]) : 3000;
  const double scale = argc > 4 ? std::atof(argv[4]) : 1.0;
  const Template jpeg = load(fixtures / "engine" / "day-red.jpg", "2024:05:01 13:45:10", false);
  const Template heic = load(fixtures / "engine" / "rotated.heic", "2024:05:02 08:30:00", true);
  const Template mov = load(fixtures / "media" / "mov-creationdate.mov", "", true);
  const int64_t MB = static_cast<int64_t>(1048576 * scale);

  Corpus corpus(out);
  const int ignored = 20, duplicates = files / 10;
  const int media = files - ignored - duplicates;
  std::vector<std::pair<fs::path, std::string>> originals;
  const char* folders[] = {"DCIM/100APPLE", "DCIM/101APPLE",         "DCIM/102APPLE",
                           "Camera",        "WhatsApp/Media/Images", "Папа/Отпуск 2019",
                           "Мама/Дача",     "Scans/old albums/1998"};
  for (int i = 0; i < media; ++i) {
    const std::string folder = folders[i % 8];
    // Names repeat across folders (each camera folder counts from IMG_0001): collision naming runs.
    const int number = i / 8 + 1;
    char name[32];
    std::string bytes;
    if (i % 100 < 5) {
      std::snprintf(name, sizeof name, "IMG_%04d.HEIC", number);
      bytes = corpus.make(heic, MB + static_cast<int64_t>(corpus.unit() * 2 * MB));
    } else if (i % 100 == 5) {
      std::snprintf(name, sizeof name, "IMG_%04d.MOV", number);
      bytes = corpus.make(mov, 5 * MB + static_cast<int64_t>(corpus.unit() * 10 * MB));
    } else {
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", number);
      const double u = corpus.unit();
      bytes = corpus.make(jpeg, MB + static_cast<int64_t>(std::pow(u, 30) * 4 * MB));
    }
    corpus.write(fs::path(folder) / name, bytes);
    if (static_cast<int>(originals.size()) < duplicates * 4 && i % 3 == 0)
      originals.emplace_back(fs::path(folder) / name, bytes);
  }
  for (int i = 0; i < duplicates; ++i) {
    const auto& [path, bytes] = originals[static_cast<size_t>(i * 3) % originals.size()];
    const fs::path copy =
        i % 2 ? fs::path("Backup") / std::to_string(i) / path.filename()
              : fs::path("Backup/renamed") / ("copy " + std::to_string(i) + path.extension().string());
    corpus.write(copy, bytes);
  }
  const char* junk[] = {"IMG_0001.AAE", "Thumbs.db", "notes.txt", ".DS_Store", "album.plist"};
  for (int i = 0; i < ignored; ++i)
    corpus.write(fs::path(folders[i % 8]) / (std::to_string(i) + "-" + junk[i % 5]), "x");

  std::printf("corpus: %d files, %.2f GB in %s\n", corpus.files(),
              static_cast<double>(corpus.total()) / 1073741824.0, out.c_str());
  return 0;
}
