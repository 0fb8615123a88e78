// A fake iPhone for the tests: a usbmuxd daemon on a Unix socket with one phone attached, whose
// lockdownd (QueryType, GetValue, pairing, StartSession with TLS, StartService) hands out an AFC
// service (directory listing, file info, open, read, seek, close) over a fixture folder that is
// the phone's media area. libusbmuxd reaches it through USBMUXD_SOCKET_ADDRESS=UNIX:<socket>,
// so the real PlimberAFCImport (and the backend above it) run against it unchanged.
//
// The trust modes play what a family sees on a real phone: already trusted; the "Trust this
// computer?" dialog open (optionally answered after some attempts); trust denied; a phone
// locked with a passcode; a phone that has forgotten this computer. Faults: the connection
// breaking at byte N of one file (at a packet edge, inside a packet, after a short or garbage
// answer), the phone going silent at byte N, a file that reads on past its size, a lockdownd that
// never answers, usbmuxd knowing no phone. Each fake phone has its own UDID (options.udid), so
// two of them play two family phones.
// Thread-safe: every client connection is served on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fake_iphone {

inline constexpr int64_t kEndlessLimit = 64 << 20;

// forgotten: this computer holds a pairing record the phone no longer knows (the phone was reset,
// or "Reset Location & Privacy"): StartSession answers InvalidHostID until the host drops the
// record and pairs again, which then goes as dialog_pending does.
enum class Trust { trusted, dialog_pending, denied, passcode_locked, forgotten };

// How the cable is pulled at a byte of one file:
//   packet_edge     the answer ending there arrives whole (shorter than asked for when the byte is
//                   not at a request boundary: a short chunk reported as success), and the next
//                   read finds the connection gone;
//   inside_packet   the answer covering the byte announces its full length and breaks off there;
//   garbage_chunk   the answer after the byte holds zeros in place of the file's bytes and looks
//                   normal, then the connection is gone.
enum class Cut { packet_edge, inside_packet, garbage_chunk };

struct CablePull {
  int64_t at = 0;
  Cut how = Cut::packet_edge;
}; 

struct FakeIphoneOptions {
  Trust trust = Trust::trusted;
  // With dialog_pending: the pairing request that is answered "trusted" (1 = the first);
  // 0 = never.
  int trusted_on_attempt = 0;
  bool no_phone = false;
  // AFC path ("/DCIM/100APPLE/IMG_0001.MOV") -> byte after which the connection is cut, once.
  std::map<std::string, int64_t> break_at;
  // AFC path -> a cable pull of the given kind, once.
  std::map<std::string, CablePull> pull;
  // AFC paths whose reads go on past the end of the file (zeros) while the file info tells the
  // real size; after kEndlessLimit more bytes the connection is cut, so a helper that does not
  // stop at the size fails its test instead of hanging it.
  std::set<std::string> endless;
  // lockdownd reads the first request and never answers.
  bool silent_lockdown = false;
  // Each folder listing takes this long (a phone with a slow file system).
  int listing_delay_ms = 0;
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
  std::map<std::string, CablePull> pulls_left_;
  bool stale_record_dropped_ = false;  // Trust::forgotten: the host deleted the stale record
  std::atomic<int> pair_requests_{0};
  std::atomic<int64_t> bytes_served_{0};
};

}  // namespace fake_iphone
