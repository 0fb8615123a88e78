// The phone's end of the cable: answers the usbdevfs ioctls that libusb sends to the emulated
// device node (claims, control transfers, bulk and interrupt URBs submitted, reaped and
// discarded), runs the PTP transactions carried by the bulk endpoints through the responder, and
// plays the faults that concern the cable: a claimed interface, a pulled cable, a transfer that
// never ends and a slow phone. Runs on umockdev's worker thread; every client (an open of the
// node) keeps its own URBs, the phone's reply queue is shared as on a real device.
#pragma once

#include <umockdev.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "mtp_responder.h"
#include "phone_faults.h"
#include "usb_descriptors.h"

namespace fake_android {

class UsbfsHandler {
 public:
  UsbfsHandler(UsbLook look, PhoneFaults faults, MtpResponder& responder, PhoneIdentity identity,
               std::function<void()> on_unplug);
  ~UsbfsHandler();
  UsbfsHandler(const UsbfsHandler&) = delete;
  UsbfsHandler& operator=(const UsbfsHandler&) = delete;

  UMockdevIoctlBase* base() const { return base_; }
  // Bytes of file data (GetObject, GetPartialObject, GetPartialObject64) sent so far.
  uint64_t file_bytes_sent() const { return file_bytes_.load(); }

 private:
  struct Urb {
    UMockdevIoctlData* data = nullptr;  // the client's usbdevfs_urb, resolved (one reference held)
    UMockdevIoctlData* buffer = nullptr;
    gulong client_addr = 0;
  };
  struct Client {
    std::deque<Urb> bulk_in;    // waiting for the phone's data
    std::deque<Urb> interrupt;  // waiting for events (none come)
    std::deque<Urb> done;       // ready to be reaped
    std::string command;        // bytes of a command container still arriving
    int empty_reaps = 0;        // reaps in a row that found nothing
  };
  struct Outgoing {
    DataPhase phase;
    uint64_t position = 0;
    bool zero_packet_owed = false;
    int fd = -1;
  };

  static gboolean on_ioctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
  Client& client_of(UMockdevIoctlClient* ioctl_client);
  void forget(UMockdevIoctlClient* ioctl_client, Client& client);
  bool handle(UMockdevIoctlClient* ioctl_client);
  void submit(Client& client, UMockdevIoctlClient* ioctl_client);
  void control(Urb& urb);
  void bulk_out(Client& client, Urb& urb);
  void pump(Client& client);
  bool fill(Urb& urb);
  void finish(Client& client, Urb urb, int status, int actual);
  void unplug();
  void release(Urb& urb);

  UsbLook look_;
  PhoneFaults faults_;
  MtpResponder& responder_;
  PhoneIdentity identity_;
  std::function<void()> on_unplug_;
  UMockdevIoctlBase* base_;
  std::map<UMockdevIoctlClient*, Client> clients_;  // each held by a reference
  std::deque<Outgoing> outgoing_;
  std::atomic<uint64_t> file_bytes_{0};  // file data sent so far, for the unplug, stall and rate faults
  std::chrono::steady_clock::time_point first_file_byte_;
  bool unplugged_ = false;
  bool trace_ = false;  // FAKE_ANDROID_TRACE: each operation on standard error
};

}  // namespace fake_android
