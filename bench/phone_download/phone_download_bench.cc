// The phone helpers' shared download core on a folder that plays the phone, for the benchmark:
// everything above the phone library (walk, plan, staged writes, flush and rename, progress
// lines) without the USB link, whose speed belongs to the phone.
//   phone_download_bench PHONE_FOLDER STAGING_FOLDER [SKIP_MANIFEST]
// Prints the device progress lines like a helper and exits with the download's status.
#include <cstdio>

#include "cancellation.h"
#include "download_run.h"
#include "local_folder_source.h"

int main(int argc, char** argv) {
  using namespace device_import;
  if (argc != 3 && argc != 4) {
    std::fputs("usage: phone_download_bench PHONE_FOLDER STAGING_FOLDER [SKIP_MANIFEST]\n", stderr);
    return 2;
  }
  LocalFolderSource phone(argv[1]);
  DownloadOptions options;
  options.output = argv[2];
  if (argc == 4) options.skip_manifest = argv[3];
  ProgressLines lines;
  return run_download(phone, WalkRules{{"/"}, {}}, options, lines, termination_flag());
}
