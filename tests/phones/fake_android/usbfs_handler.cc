/*
 * Answers the usbfs ioctls that a client makes on the emulated device node. handle() takes each
 * call; submit() sorts the URBs: control requests are answered at once, bulk OUT bytes are
 * gathered into command containers for the responder, and its replies wait in outgoing_ until
 * pump() and fill() move them into bulk IN URBs. Finished URBs stay in the client's `done` queue
 * until it reaps them. URB queues belong to one client, while the replies, the count of file bytes
 * and the unplugged state are shared by all.
 */
#include "usbfs_handler.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ptp_codes.h"
#include "ptp_data.h"

namespace fake_android {

namespace {

// REAP_AFTER_DISCONNECT is a promise that handle() keeps by serving reaps before it looks at
// unplugged_.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                                   USBDEVFS_CAP_ZERO_PACKET;

usbdevfs_urb* urb_of(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

}  // namespace

UsbfsHandler::UsbfsHandler(UsbLook look, PhoneFaults faults, MtpResponder& responder, PhoneIdentity identity,
                           std::function<void()> on_unplug)
    : look_(look),
      faults_(faults),
      responder_(responder),
      identity_(std::move(identity)),
      on_unplug_(std::move(on_unplug)),
      base_(umockdev_ioctl_base_new()),
      trace_(std::getenv("FAKE_ANDROID_TRACE") != nullptr) {
  // The signal holds a plain pointer to this object, which must therefore stay at its address as
  // long as base_ can emit.
  g_signal_connect(base_, "handle-ioctl", G_CALLBACK(on_ioctl), this);
}

UsbfsHandler::~UsbfsHandler() {
  for (auto& [ioctl_client, client] : clients_) forget(ioctl_client, client);
  for (Outgoing& out : outgoing_) {
    if (out.fd >= 0) ::close(out.fd);
  }
  g_object_unref(base_);
}

gboolean UsbfsHandler::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<UsbfsHandler*>(self)->handle(client);
}

// Gives back the URBs and the reference taken in client_of(). The map entry stays, so the caller
// has to erase it or be destroying the map.
void UsbfsHandler::forget(UMockdevIoctlClient* ioctl_client, Client& client) {
  for (auto* queue : {&client.bulk_in, &client.interrupt, &client.done}) {
    for (Urb& urb : *queue) release(urb);
  }
  g_object_unref(ioctl_client);
}

UsbfsHandler::Client& UsbfsHandler::client_of(UMockdevIoctlClient* ioctl_client) {
  // umockdev does not say when a client goes: the state of closed ones is dropped here. Each
  // client is held while it is known, so that a new one never takes over a dead one's address
  // and its URBs.
  for (auto it = clients_.begin(); it != clients_.end();) {
    // The caller itself is spared even if it has just gone, since its entry is what this call
    // returns.
    if (it->first != ioctl_client && !umockdev_ioctl_client_get_connected(it->first)) {
      forget(it->first, it->second);
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
  auto found = clients_.find(ioctl_client);
  if (found == clients_.end()) found = clients_.emplace(static_cast<UMockdevIoctlClient*>(g_object_ref(ioctl_client)), Client{}).first;
  return found->second;
}

// URBs are copied from queue to queue and the copies share these references without counting them.
// Just one copy may be released, so a URB must leave one queue before it enters another.
void UsbfsHandler::release(Urb& urb) {
  if (urb.buffer) g_object_unref(urb.buffer);
  if (urb.data) g_object_unref(urb.data);
  urb.buffer = urb.data = nullptr;
}

bool UsbfsHandler::handle(UMockdevIoctlClient* ioctl_client) {
  const gulong request = umockdev_ioctl_client_get_request(ioctl_client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(ioctl_client);
  Client& client = client_of(ioctl_client);
  auto complete = [&](long result, int error) {
    umockdev_ioctl_client_complete(ioctl_client, result, error);
    return true;
  };

  // Reaping comes before the unplugged check: URBs that finished before or because of the
  // unplugging can still be collected, and ENODEV follows once none are left.
  if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
    // No timer wakes the data that fill() held back; each reap tries it again.
    pump(client);
    if (client.done.empty()) {
      // libusb polls the emulated node, which is always ready: a client that finds nothing twice
      // in a row is waiting for the phone, and a short nap keeps that wait off the processor.
      if (client.empty_reaps++ > 0) g_usleep(500);
      return complete(-1, unplugged_ ? ENODEV : EAGAIN);
    }
    client.empty_reaps = 0;
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    if (!pointer) return complete(-1, EFAULT);  // the client went away inside its call
    Urb urb = client.done.front();
    client.done.pop_front();
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
    g_object_unref(pointer);
    // The URB is released only after this, so the data whose pointer was just handed over lives
    // through the completion.
    complete(0, 0);
    release(urb);
    return true;
  }
  if (unplugged_) return complete(-1, ENODEV);

  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
      if (!caps) return complete(-1, EFAULT);
      std::memcpy(caps->data, &kCapabilities, sizeof kCapabilities);
      g_object_unref(caps);
      return complete(0, 0);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
      // Plays a phone whose interface another program already holds.
      if (faults_.busy) return complete(-1, EBUSY);
      return complete(0, 0);
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
      return complete(0, 0);
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
      return complete(-1, ENODATA);  // no kernel driver holds the interface
    case USBDEVFS_GET_SPEED:
      return complete(3, 0);  // high speed
    case USBDEVFS_SUBMITURB:
      // submit() completes the ioctl itself on each of its paths, so it must not be completed
      // again here.
      submit(client, ioctl_client);
      return true;
    case USBDEVFS_DISCARDURB: {
      if (!arg->data || arg->data_len < static_cast<gint>(sizeof(gulong))) return complete(-1, EINVAL);
      // The argument is the URB's address in the client, the same value submit() kept as
      // client_addr. Only waiting URBs can be discarded; one already in `done` gives EINVAL. A
      // discarded URB still has to be reaped, with -ENOENT as its status.
      const gulong address = *reinterpret_cast<gulong*>(arg->data);
      for (auto* queue : {&client.bulk_in, &client.interrupt}) {
        auto found = std::find_if(queue->begin(), queue->end(), [&](const Urb& urb) { return urb.client_addr == address; });
        if (found == queue->end()) continue;
        Urb urb = *found;
        queue->erase(found);
        finish(client, urb, -ENOENT, 0);
        return complete(0, 0);
      }
      return complete(-1, EINVAL);
    }
  }
  return false;
}

// Success here means only that the URB was accepted. How the transfer went is in the URB's status,
// which the client sees when it reaps it.
void UsbfsHandler::submit(Client& client, UMockdevIoctlClient* ioctl_client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(ioctl_client);
  Urb urb;
  // A client killed inside its call leaves nothing to read (the resolve fails): it gets an error
  // no one will see.
  urb.data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (!urb.data) {
    umockdev_ioctl_client_complete(ioctl_client, -1, EFAULT);
    return;
  }
  urb.client_addr = urb.data->client_addr;
  usbdevfs_urb* header = urb_of(urb.data);
  // A URB without data keeps a null buffer, which the code that uses it has to expect.
  if (header->buffer_length > 0) {
    urb.buffer = umockdev_ioctl_data_resolve(urb.data, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(header->buffer_length), nullptr);
    if (!urb.buffer) {
      release(urb);
      umockdev_ioctl_client_complete(ioctl_client, -1, EFAULT);
      return;
    }
  }
  if (header->type == USBDEVFS_URB_TYPE_CONTROL) {
    control(urb);
    // control() has already written status and length into the URB, so it goes to `done` without
    // finish().
    client.done.push_back(urb);
  } else if (header->type == USBDEVFS_URB_TYPE_BULK && header->endpoint == kBulkOut) {
    bulk_out(client, urb);
  } else if (header->type == USBDEVFS_URB_TYPE_BULK && header->endpoint == kBulkIn) {
    client.bulk_in.push_back(urb);
    pump(client);
  } else if (header->type == USBDEVFS_URB_TYPE_INTERRUPT && header->endpoint == kInterruptIn) {
    // Nothing here sends events: these URBs wait until they are discarded, the phone is unplugged
    // or the client goes.
    client.interrupt.push_back(urb);
  } else {
    release(urb);
    umockdev_ioctl_client_complete(ioctl_client, -1, EINVAL);
    return;
  }
  umockdev_ioctl_client_complete(ioctl_client, 0, 0);
}

// The URB must already be out of its waiting queue, or it would be finished and released twice.
void UsbfsHandler::finish(Client& client, Urb urb, int status, int actual) {
  usbdevfs_urb* header = urb_of(urb.data);
  header->status = status;
  header->actual_length = actual;
  client.done.push_back(urb);
}

// The buffer holds the 8 setup bytes and then the data, so a reply is written from offset 8. A
// request that sets no reply keeps the stall status.
void UsbfsHandler::control(Urb& urb) {
  usbdevfs_urb* header = urb_of(urb.data);
  header->status = -EPIPE;  // a stall, unless the request is known
  header->actual_length = 0;
  if (!urb.buffer || urb.buffer->data_len < 8) return;
  unsigned char* setup = urb.buffer->data;
  const uint8_t type = setup[0], request = setup[1];
  const uint16_t value = read_u16(setup + 2), index = read_u16(setup + 4), length = read_u16(setup + 6);
  std::optional<std::string> reply;
  if (type == 0x80 && request == 0x06) {  // GET_DESCRIPTOR
    const std::string all = usb_descriptors(look_);
    // The high byte of the value is the descriptor type and the low byte the index: 0x0302 asks
    // for string 2.
    if (value >> 8 == 1) reply = all.substr(0, 18);
    if (value >> 8 == 2) reply = all.substr(18);
    if (value >> 8 == 3) reply = usb_string_descriptor(look_, value & 0xff, identity_);
  } else if ((type & 0x80) && request == 0x00) {  // GET_STATUS
    reply = std::string(2, '\0');
  } else if (type == 0x80 && request == 0x08) {  // GET_CONFIGURATION
    reply = std::string(1, '\1');
  } else if (!(type & 0x80) && (request == 0x01 || request == 0x03 || request == 0x09 || request == 0x0B)) {
    reply = std::string();  // CLEAR_FEATURE, SET_FEATURE, SET_CONFIGURATION, SET_INTERFACE
  } else if ((type == 0xC0 || type == 0xC1) && request == kMsVendorCode && index == 4 && look_.mode == PhoneMode::mtp) {
    reply = ms_compat_id_descriptor();
  } else if (type == 0xA1 && request == 0x67) {  // PTP: get device status
    // Length 4, then the code 0x2001 (rc::OK), both low byte first.
    reply = std::string{4, 0, 0x01, 0x20};
  } else if (type == 0x21 && (request == 0x66 || request == 0x64)) {  // PTP: device reset, cancel
    // The rest of a cancelled reply has to go, or the client would read it as the answer to its
    // next command.
    for (Outgoing& out : outgoing_) {
      if (out.fd >= 0) ::close(out.fd);
    }
    outgoing_.clear();
    reply = std::string();
  }
  if (!reply) return;
  // A host may ask for less than there is: with a length of 9 it gets just the first 9 of the
  // configuration's 39 bytes.
  const size_t size = std::min<size_t>({reply->size(), length, static_cast<size_t>(urb.buffer->data_len - 8)});
  std::memcpy(setup + 8, reply->data(), size);
  header->status = 0;
  header->actual_length = static_cast<int>(size);
}

// The URB is finished at once, whatever its bytes turn out to be. They are collected per client,
// because a container may span several URBs and one URB may hold several containers.
void UsbfsHandler::bulk_out(Client& client, Urb& urb) {
  usbdevfs_urb* header = urb_of(urb.data);
  const int length = header->buffer_length;
  if (urb.buffer) client.command.append(reinterpret_cast<const char*>(urb.buffer->data), static_cast<size_t>(length));
  finish(client, urb, 0, length);
  while (client.command.size() >= 12) {
    const uint32_t size = read_u32(reinterpret_cast<const unsigned char*>(client.command.data()));
    // A size below the header's 12 cannot mark where the next container starts, and a size of 0
    // would never shorten the buffer. All that was collected is dropped.
    if (size < 12) {
      client.command.clear();
      break;
    }
    // The rest is still to come: with 12 bytes of a 16-byte container here, the next OUT URB
    // carries on.
    if (client.command.size() < size) break;
    const std::string container = client.command.substr(0, size);
    client.command.erase(0, size);
    // Other containers are taken off the buffer and ignored; the responder is given commands only.
    if (read_u16(reinterpret_cast<const unsigned char*>(container.data()) + 4) != kCommand) continue;
    // A new command discards what is unread of earlier replies, so the next IN URB starts with
    // this command's answer.
    for (Outgoing& out : outgoing_) {
      if (out.fd >= 0) ::close(out.fd);
    }
    outgoing_.clear();
    Reply reply = responder_.answer(container);
    if (trace_) {
      std::fprintf(stderr, "fake-android-phone: op %04x ->%s %s\n", read_u16(reinterpret_cast<const unsigned char*>(container.data()) + 6),
                   reply.data ? (" data " + std::to_string(reply.data->size())).c_str() : "",
                   std::to_string(read_u16(reinterpret_cast<const unsigned char*>(reply.response.data()) + 6)).c_str());
    }
    // Data and response are queued as two entries, because each is a USB transfer with its own
    // end.
    if (reply.data) outgoing_.push_back(Outgoing{*reply.data});
    DataPhase response;
    response.head = reply.response;
    outgoing_.push_back(Outgoing{response});
  }
  // The client may have submitted its IN URBs before the command; they can be filled now.
  pump(client);
}

// Serves IN URBs in the order they were submitted. Each is taken off the queue before fill(),
// because fill() may call unplug(), which finishes all that still wait there. One that is held
// back returns to the front to keep its place.
void UsbfsHandler::pump(Client& client) {
  while (!client.bulk_in.empty() && !outgoing_.empty() && !unplugged_) {
    Urb urb = client.bulk_in.front();
    client.bulk_in.pop_front();
    if (!fill(urb)) {
      client.bulk_in.push_front(urb);
      break;
    }
    client.done.push_back(urb);
  }
}

// Fills one IN URB from the front of the reply queue, the way a device sends packets: a URB ends
// when it is full or at a short packet, and a transfer that is a whole number of packets ends with
// a zero-length packet. False when the phone holds the data back (stall, rate) for now.
bool UsbfsHandler::fill(Urb& urb) {
  Outgoing& out = outgoing_.front();
  usbdevfs_urb* header = urb_of(urb.data);
  const uint64_t room = static_cast<uint64_t>(std::max(header->buffer_length, 0));
  if (out.zero_packet_owed) {
    header->status = 0;
    header->actual_length = 0;
    outgoing_.pop_front();
    return true;
  }
  const DataPhase& phase = out.phase;
  const uint64_t size = phase.size();
  uint64_t want = std::min(room, size - out.position);
  const uint64_t head = phase.head.size();
  // Positions run through the head first and then the file. With a head of 12 bytes, position 0
  // and want 512, the file part runs from 12 to 512 and is 500 bytes.
  const uint64_t file_start = std::max(out.position, head);
  const uint64_t file_end = std::max(out.position + want, head);
  const uint64_t file_part = file_end - file_start;
  int status = 0;
  if (file_part > 0) {
    if (file_bytes_ == 0) first_file_byte_ = std::chrono::steady_clock::now();
    // The URB is held whole, not filled up to the limit: with 800 file bytes sent and a stall at
    // 1000, a part of 500 waits. Head bytes do not count.
    if (faults_.stall_at && file_bytes_ + file_part > *faults_.stall_at) return false;
    if (faults_.bytes_per_second) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_file_byte_).count();
      if (static_cast<double>(file_bytes_ + file_part) > elapsed * static_cast<double>(*faults_.bytes_per_second) + kMaxPacket) {
        return false;
      }
    }
    if (faults_.unplug_at && file_bytes_ + file_part > *faults_.unplug_at) {
      // The cable goes in the middle of this URB: what came before arrives, then the error.
      want = (file_start - out.position) + (*faults_.unplug_at - file_bytes_);
      status = -ESHUTDOWN;
    }
  }
  unsigned char* into = urb.buffer ? urb.buffer->data : nullptr;
  uint64_t written = 0;
  while (written < want) {
    const uint64_t at = out.position + written;
    if (at < head) {
      const uint64_t n = std::min(want - written, head - at);
      std::memcpy(into + written, phase.head.data() + at, n);
      written += n;
      continue;
    }
    // Opened at the first file byte and kept in the queue entry, so later URBs of the same reply
    // read on through it.
    if (out.fd < 0) out.fd = ::open(phase.file.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = out.fd < 0 ? -1
                                   : ::pread(out.fd, into + written, want - written,
                                             static_cast<off_t>(phase.offset + (at - head)));
    // A file that cannot be opened or read is covered too. Zeros keep the transfer at its
    // announced length, so the client still finds the response where it expects it.
    if (got <= 0) {
      std::memset(into + written, 0, want - written);  // the file shrank under the phone
      written = want;
      break;
    }
    written += static_cast<uint64_t>(got);
  }
  if (out.position + want > file_start) file_bytes_ += out.position + want - file_start;
  header->status = status;
  header->actual_length = static_cast<int>(want);
  out.position += want;
  // Returning true puts this URB in `done`, so the client still reaps the bytes that came before
  // the error.
  if (status != 0) {
    unplug();
    return true;
  }
  if (out.position == size) {
    // A URB with room to spare ends the transfer by itself. A full one does so only if its last
    // packet is short: 1000 bytes in a URB of 1000 are complete, while 1024 in a URB of 1024 leave
    // a zero-length packet for the next URB.
    const bool urb_full = want == room;
    if (urb_full && size % kMaxPacket == 0) {
      out.zero_packet_owed = true;
    } else {
      if (out.fd >= 0) ::close(out.fd);
      outgoing_.pop_front();
    }
  }
  return true;
}

// Ends the waiting URBs of all clients, not only of the one being served; those already in `done`
// keep their results. The flag is set first and the callback runs last, when handle() already
// refuses new work.
void UsbfsHandler::unplug() {
  unplugged_ = true;
  for (auto& [ioctl_client, client] : clients_) {
    for (auto* queue : {&client.bulk_in, &client.interrupt}) {
      while (!queue->empty()) {
        Urb urb = queue->front();
        queue->pop_front();
        finish(client, urb, -ESHUTDOWN, 0);
      }
    }
  }
  if (on_unplug_) on_unplug_();
}

}  // namespace fake_android
