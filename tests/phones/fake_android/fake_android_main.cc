// fake-android-phone [--mode mtp|ptp] [--fault F]... FOLDER -- COMMAND [ARG]...
// fake-android-phone --read-through-handler FOLDER
//   the benchmark's floor: every file's bytes taken from the phone's own side (the responder's
//   GetPartialObject64 replies, read from the file in URB-sized pieces as the handler does),
//   without usbdevfs, libusb or libmtp; prints "bytes=N seconds=S".
// Builds an umockdev test bed holding one Android phone that serves FOLDER, runs COMMAND inside it
// (under umockdev-wrapper, so libusb, libmtp and libgphoto2 in COMMAND see the phone on USB) and
// ends with COMMAND's exit status. The faults are listed in phone_faults.h. Started through
// tests/phones/fake_android/run-with-phone. FAKE_ANDROID_STATS=FILE receives "file_bytes=N", the
// file data that crossed the cable; FAKE_ANDROID_TRACE=1 prints each operation.
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mtp_responder.h"
#include "phone_faults.h"
#include "phone_storage.h"
#include "ptp_codes.h"
#include "ptp_data.h"
#include "usb_descriptors.h"
#include "usbfs_handler.h"

extern char** environ;

namespace {

using namespace fake_android;

volatile sig_atomic_t child_pid = 0;

void forward_signal(int signal_number) {
  if (child_pid > 0) ::kill(child_pid, signal_number);
}

// The phone's side of a download, alone: 1 MiB GetPartialObject64 replies read in 16 KiB pieces.
int read_through_handler(const std::string& folder) {
  PhoneFaults faults;
  PhoneStorage storage(folder);
  MtpResponder responder(PhoneMode::mtp, faults, storage);
  std::vector<char> piece(16384);
  uint64_t bytes = 0;
  uint32_t transaction = 1;
  const auto started = std::chrono::steady_clock::now();
  for (uint32_t handle : storage.children(0)) {
    const PhoneObject* object = storage.find(handle);
    if (object->is_folder) continue;
    const int fd = ::open(object->file.c_str(), O_RDONLY | O_CLOEXEC);
    for (uint64_t offset = 0; offset < object->real_size; offset += 1 << 20) {
      PtpWriter command;
      command.u32(32).u16(kCommand).u16(op::GetPartialObject64).u32(transaction++);
      command.u32(handle).u32(static_cast<uint32_t>(offset)).u32(static_cast<uint32_t>(offset >> 32)).u32(1 << 20);
      const Reply reply = responder.answer(command.data());
      for (uint64_t at = 0; at < reply.data->length; at += piece.size()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), reply.data->length - at));
        const ssize_t got = ::pread(fd, piece.data(), want, static_cast<off_t>(reply.data->offset + at));
        if (got > 0) bytes += static_cast<uint64_t>(got);
      }
    }
    ::close(fd);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("bytes=%llu seconds=%.3f\n", static_cast<unsigned long long>(bytes), seconds);
  return 0;
}

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "fake-android-phone: %s\n"
               "usage: run-with-phone [--mode mtp|ptp] [--fault busy|locked|charging|unplug-at=N|stall[=N]|slow=B/s|"
               "no-partial[=all]|unlisted]... FOLDER -- COMMAND [ARG]...\n",
               problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read-through-handler") return read_through_handler(argv[2]);
  UsbLook look;
  PhoneFaults faults;
  std::string folder;
  int command_at = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      command_at = i + 1;
      break;
    }
    if (arg == "--mode" && i + 1 < argc) {
      const std::string mode = argv[++i];
      if (mode != "mtp" && mode != "ptp") return usage("unknown mode " + mode);
      look.mode = mode == "mtp" ? PhoneMode::mtp : PhoneMode::ptp;
    } else if (arg == "--fault" && i + 1 < argc) {
      if (!add_fault(faults, argv[++i])) return usage(std::string("unknown fault ") + argv[i]);
    } else if (folder.empty() && arg.rfind("--", 0) != 0) {
      folder = arg;
    } else {
      return usage("unexpected argument " + arg);
    }
  }
  if (folder.empty() || !std::filesystem::is_directory(folder)) return usage("FOLDER is not a folder: " + folder);
  if (command_at < 0 || command_at >= argc) return usage("no COMMAND after --");
  look.charging = faults.charging;
  look.unlisted = faults.unlisted;

  const PhoneIdentity identity;
  PhoneStorage storage(folder, look.mode == PhoneMode::ptp ? std::vector<std::string>{"DCIM", "Pictures"}
                                                           : std::vector<std::string>{});
  MtpResponder responder(look.mode, faults, storage, identity);

  UMockdevTestbed* testbed = umockdev_testbed_new();  // sets UMOCKDEV_DIR for the child
  UsbfsHandler handler(look, faults, responder, identity, [testbed] {
    // The cable is out: the device leaves sysfs, so the next open finds no phone.
    umockdev_testbed_remove_device(testbed, sysfs_path().c_str());
  });
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed, device_node().c_str(), handler.base(), &error)) {
    std::fprintf(stderr, "fake-android-phone: attach_ioctl: %s\n", error ? error->message : "?");
    return 1;
  }
  if (!umockdev_testbed_add_from_string(testbed, umockdev_record(look, identity).c_str(), &error)) {
    std::fprintf(stderr, "fake-android-phone: add_from_string: %s\n", error ? error->message : "?");
    return 1;
  }

  std::vector<char*> child_argv;
  std::string wrapper = "umockdev-wrapper";
  child_argv.push_back(wrapper.data());
  for (int i = command_at; i < argc; ++i) child_argv.push_back(argv[i]);
  child_argv.push_back(nullptr);

  struct sigaction action {};
  action.sa_handler = forward_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, wrapper.c_str(), nullptr, nullptr, child_argv.data(), environ);
  if (spawned != 0) {
    std::fprintf(stderr, "fake-android-phone: cannot start umockdev-wrapper: %s\n", std::strerror(spawned));
    return 127;
  }
  child_pid = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child_pid = 0;

  if (const char* stats = std::getenv("FAKE_ANDROID_STATS")) {
    if (FILE* out = std::fopen(stats, "w")) {
      std::fprintf(out, "file_bytes=%llu\n", static_cast<unsigned long long>(handler.file_bytes_sent()));
      std::fclose(out);
    }
  }
  // A program that COMMAND started may still be talking to the phone on umockdev's thread (a
  // helper outliving a killed backend): nothing is torn down under it. The test bed's folder goes,
  // then the process, the phone with it.
  gchar* root = umockdev_testbed_get_root_dir(testbed);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  g_free(root);
  std::fflush(nullptr);
  ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}
