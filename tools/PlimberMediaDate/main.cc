// PlimberMediaDate PATH
// Prints "label: 2024-05-01 13:45:10" and exits 0 when the file carries a capture date in its
// metadata; prints nothing and exits 1 when it carries none (the modification time is never used).
// Exit status 2 for a wrong command line.
#include <cstdio>
#include <filesystem>

#include "plimber/media/capture_date.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: PlimberMediaDate PATH\n", stderr);
    return 2;
  }
  auto date = plimber::embedded_capture_date(std::filesystem::path(argv[1]));
  if (!date) return 1;
  std::printf("%s: %s\n", date->label.c_str(), date->time.text().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
