// A fake iPhone for the tests: a usbmuxd daemon on a Unix socket with one phone attached, whose
// lockdownd (QueryType, GetValue, pairing, StartSession with TLS, StartService) hands out an AFC
// service (directory listing, file info, open, read, seek, close) over a fixture folder that is
// the phone's media area. libusbmuxd reaches it through USBMUXD_SOCKET_ADDRESS=UNIX:<socket>,
// so the real PlimberAFCImport (and the backend above it) run against it unchanged.
//
// The trust modes play what a family sees on a real phone: already trusted; the "Trust this
// computer?" dialog open (optionally answered after some attempts); trust denied; a phone
// locked with a passcode. Faults: the connection breaking at byte N of one file, the phone
// going silent at byte N, usbmuxd knowing no phone.
// Thread-safe: every client connection is served on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_iphone {

enum class Trust { trusted, dialog_pending, denied, passcode_locked };

struct FakeIphoneOptions {
  Trust trust = Trust::trusted;
  // With dialog_pending: the pairing request that is answered "trusted" (1 = the first);
  // 0 = never.
  int trusted_on_attempt = 0;
  bool no_phone = false;
  // AFC path ("/DCIM/100APPLE/IMG_0001.MOV") -> byte after which the connection is cut, once.
  std::map<std::string, int64_t> break_at;
  // AFC path -> byte after which the phone stops answering (until the client hangs up).
  std::map<std::string, int64_t> stall_at;
  std::string udid = "00008110-000A1D2E3F40001E";
  std::string device_name = "iPhone Маши";
};

class FakeIphone {
 public:
  // `media_area` is served as the AFC root ("/DCIM/..." is media_area/DCIM/...).
  FakeIphone(std::filesystem::path media_area, FakeIphoneOptions options = {});
  ~FakeIphone();
  FakeIphone(const FakeIphone&) = delete;
  FakeIphone& operator=(const FakeIphone&) = delete;

  // The value for USBMUXD_SOCKET_ADDRESS.
  std::string socket_address() const { return "UNIX:" + socket_path_.string(); }
  // Pairing requests received so far, and bytes served over AFC file reads.
  int pair_requests() const { return pair_requests_.load(); }
  int64_t bytes_served() const { return bytes_served_.load(); }

  struct Connection;  // one client, see fake_iphone.cc

 private:
  void accept_loop();
  void serve(int fd);
  void serve_usbmux(Connection& connection);
  void serve_lockdown(Connection& connection);
  void serve_afc(Connection& connection);

  std::filesystem::path media_area_;
  FakeIphoneOptions options_;
  std::filesystem::path folder_;
  std::filesystem::path socket_path_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;  // guards the members below and threads_
  std::vector<std::thread> threads_;
  std::vector<int> open_fds_;
  std::string saved_pair_record_;  // the host's record after a successful pairing (binary plist)
  std::map<std::string, int64_t> breaks_left_;
  std::atomic<int> pair_requests_{0};
  std::atomic<int64_t> bytes_served_{0};
};

}  // namespace fake_iphone
