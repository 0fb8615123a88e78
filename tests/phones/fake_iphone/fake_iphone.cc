/*
 * Plays usbmuxd and one USB-attached iPhone behind a Unix socket, serving a folder on disk as the
 * phone's media area. An acceptor thread gives each connection its own thread, which starts in the
 * usbmux plist protocol; a successful Connect then turns that same socket into a lockdown or an
 * AFC conversation until it closes. The usual path is pairing, StartSession, StartService, then a
 * second Connect to the port it returned. Connections share the saved pair record, the cable pulls
 * still to come and the socket list, all guarded by one mutex.
 */
#include "fake_iphone.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <plist/plist.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "test_identity.h"

namespace fake_iphone {

namespace fs = std::filesystem;

namespace {

// The two ports that Connect accepts, in host byte order; StartService hands out the second.
constexpr uint16_t kLockdownPort = 62078;
constexpr uint16_t kAfcPort = 49152;
constexpr uint32_t kUsbmuxPlistMessage = 8;

// AFC operations and status codes, as libimobiledevice speaks them.
enum : uint64_t {
  kAfcStatus = 0x01,
  kAfcData = 0x02,
  kAfcReadDir = 0x03,
  kAfcGetFileInfo = 0x0a,
  kAfcGetDevInfo = 0x0b,
  kAfcFileOpen = 0x0d,
  kAfcFileOpenResult = 0x0e,
  kAfcRead = 0x0f,
  kAfcFileSeek = 0x11,
  kAfcFileTell = 0x12,
  kAfcFileTellResult = 0x13,
  kAfcFileClose = 0x14,
};
// Also the answer for a path that tries to leave the media area, so the client sees no difference
// from a missing file.
constexpr uint64_t kAfcObjectNotFound = 8;
constexpr uint64_t kAfcNotSupported = 15;

// Frees a parsed request on every way out of a serving loop's round. It must hold a root node:
// items fetched from a dictionary still belong to that dictionary. Replies are not wrapped but
// freed by hand once they are XML.
struct PlistOwner {
  plist_t node = nullptr;
  explicit PlistOwner(plist_t n = nullptr) : node(n) {}
  ~PlistOwner() { plist_free(node); }
  PlistOwner(const PlistOwner&) = delete;
  PlistOwner& operator=(const PlistOwner&) = delete;
};

// Gives an empty string for a null dictionary, a missing key or a value of another type, so
// callers can compare at once; a request that did not parse therefore falls through to the branch
// for unknown types.
std::string string_item(plist_t dict, const char* key) {
  plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
  if (!node || plist_get_node_type(node) != PLIST_STRING) return "";
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string value = text ? text : "";
  free(text);
  return value;
}

// Does not take ownership: the caller still frees the node.
std::string xml_of(plist_t node) {
  char* xml = nullptr;
  uint32_t size = 0;
  plist_to_xml(node, &xml, &size);
  std::string text(xml, size);
  free(xml);
  return text;
}

plist_t data_node(const std::string& bytes) { return plist_new_data(bytes.data(), bytes.size()); }

// Copies through memcpy because p may point anywhere in a packet, without alignment. Callers check
// first that eight bytes are there.
uint64_t le64(const char* p) {
  uint64_t value = 0;
  std::memcpy(&value, p, 8);
  return value;  // this machine is little-endian, like the protocol
}

std::string le64_bytes(uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); }

// A path inside the media area, or empty when it would leave it.
fs::path local_path(const fs::path& root, const std::string& afc_path) {
  // Drops the leading slash, because joining an absolute path would replace the root: root /
  // "/DCIM" is just "/DCIM". With the slash gone, "/DCIM/a.jpg" lands below the root.
  fs::path relative = fs::path(afc_path).relative_path();
  for (const fs::path& part : relative) {
    // Refuses the component even where the path would end up inside again, as in "/DCIM/../x"; a
    // name such as "a..b" passes.
    if (part == "..") return {};
  }
  return root / relative;
}

}  // namespace

// A client socket with an optional TLS layer: traffic is encrypted exactly while ssl is set, so
// the protocol code need not care. It owns the TLS objects but not fd, which serve closes.
struct FakeIphone::Connection {
  int fd = -1;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;

  ~Connection() { end_tls(); }

  // Loops because a stream may deliver fewer bytes than asked. False means end of stream or an
  // error, and callers then drop the connection; a size of zero succeeds without touching the
  // socket.
  bool read_exact(void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t got = ssl ? SSL_read(ssl, out, static_cast<int>(size)) : ::recv(fd, out, size, 0);
      if (got <= 0) {
        // Only the plain recv is retried through errno; a TLS failure of whatever kind ends the
        // read.
        if (!ssl && got < 0 && errno == EINTR) continue;
        return false;
      }
      out += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }

  bool write_all(const std::string& bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
      // MSG_NOSIGNAL covers the plain path only; the TLS path depends on the constructor having
      // ignored SIGPIPE.
      ssize_t sent = ssl ? SSL_write(ssl, data, static_cast<int>(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) {
        if (!ssl && sent < 0 && errno == EINTR) continue;
        return false;
      }
      data += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  // Runs the server side of the handshake on the open socket and blocks until the client has
  // played its part. On failure the TLS objects are freed again, so the connection is never left
  // half switched.
  bool start_tls() {
    const TestIdentity& identity = test_identity();
    context = SSL_CTX_new(TLS_server_method());
    // Level 0 lifts OpenSSL's minimums for keys, digests and ciphers, so a test certificate or
    // client setting that a stricter default would refuse is accepted.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_use_certificate(context, identity.certificate);
    SSL_CTX_use_PrivateKey(context, identity.key);
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      end_tls();
      return false;
    }
    return true;
  }

  // Can run more than once, since a failed handshake, StopSession and the destructor all lead
  // here; the nulled pointers make a repeat do nothing. SSL_shutdown is called once, so it sends
  // the goodbye without waiting for the client's.
  void end_tls() {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (context) SSL_CTX_free(context);
    ssl = nullptr;
    context = nullptr;
  }
};

// The socket is listening before the acceptor thread starts, so a client may connect as soon as
// the constructor returns. pulls_left_ is copied from options_ because the parameter has been
// moved from by then.
FakeIphone::FakeIphone(fs::path media_area, FakeIphoneOptions options)
    : media_area_(std::move(media_area)), options_(std::move(options)), pulls_left_(options_.pull) {
  // A break_at entry becomes a pull between two packets, so the read code has a single table to
  // consult.
  for (const auto& [path, at] : options_.break_at) pulls_left_.emplace(path, CablePull{at, Cut::packet_edge});
  (void)test_identity();  // the key is made before any client waits on it
  // TLS writes go through write(2); a helper that hangs up must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // A Unix socket path holds at most 107 bytes; a deep TMPDIR falls back to /tmp.
  fs::path temp = fs::temp_directory_path();
  // The folder name adds 19 bytes and "/usbmuxd" 8, so a 70-byte temp folder gives a 97-byte
  // socket path, within the limit.
  if (temp.string().size() > 70) temp = "/tmp";
  std::string pattern = (temp / "fake-iphone-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  socket_path_ = folder_ / "usbmuxd";

  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path_.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("fake usbmuxd socket failed: " + socket_path_.string());
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Joining the acceptor first means no further socket or thread can appear; the
// shutdowns then wake threads blocked in a read; and those are joined without the mutex, which
// serve needs in order to finish.
FakeIphone::~FakeIphone() {
  stopping_.store(true);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
  ::close(listen_fd_);
  // The error code overload keeps a failed clean-up from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void FakeIphone::accept_loop() {
  while (!stopping_.load()) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    // Waits 20 ms at most, so the destructor's join returns soon after stopping_ is set.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Listed before its thread starts, so serve finds it there to remove. The thread object itself
    // stays in threads_ until the destructor joins it.
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeIphone::serve(int fd) {
  {
    // The inner block ends TLS while fd is still open; after the close, the goodbye could go to a
    // descriptor number already given to another connection.
    Connection connection;
    connection.fd = fd;
    serve_usbmux(connection);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ::shutdown(fd, SHUT_RDWR);
  // Removed and closed under one lock, so the destructor never shuts down a number that has been
  // closed and reused.
  std::erase(open_fds_, fd);
  ::close(fd);
}

// Answers requests in turn until a read or write fails or a Connect arrives; a Connect ends this
// method whether it was accepted or refused.
void FakeIphone::serve_usbmux(Connection& connection) {
  // Takes ownership of message and frees it before writing. The length in the first word counts
  // the 16-byte header, so 300 bytes of XML are announced as 316; the tag lets the client match
  // the answer to its request.
  auto reply = [&](uint32_t tag, plist_t message) {
    std::string xml = xml_of(message);
    plist_free(message);
    uint32_t header[4] = {static_cast<uint32_t>(16 + xml.size()), 1, kUsbmuxPlistMessage, tag};
    return connection.write_all(std::string(reinterpret_cast<const char*>(header), 16) + xml);
  };
  // Sends a bare outcome: 0 for done, 1 for an unknown request, 2 for no pair record, 3 for a
  // refused connection.
  auto result = [&](uint32_t tag, uint64_t number) {
    plist_t message = plist_new_dict();
    plist_dict_set_item(message, "MessageType", plist_new_string("Result"));
    plist_dict_set_item(message, "Number", plist_new_uint(number));
    return reply(tag, message);
  };
  // Builds a new tree that the caller owns; properties becomes part of device and must not be
  // freed separately.
  auto attached = [&]() {
    plist_t properties = plist_new_dict();
    plist_dict_set_item(properties, "ConnectionSpeed", plist_new_uint(480000000));
    plist_dict_set_item(properties, "ConnectionType", plist_new_string("USB"));
    plist_dict_set_item(properties, "DeviceID", plist_new_uint(1));
    plist_dict_set_item(properties, "LocationID", plist_new_uint(0x01100000));
    plist_dict_set_item(properties, "ProductID", plist_new_uint(0x12a8));
    plist_dict_set_item(properties, "SerialNumber", plist_new_string(options_.udid.c_str()));
    plist_t device = plist_new_dict();
    plist_dict_set_item(device, "DeviceID", plist_new_uint(1));
    plist_dict_set_item(device, "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(device, "Properties", properties);
    return device;
  };

  while (true) {
    uint32_t header[4];
    // A length below 16 would make the subtraction below wrap around to a huge size.
    if (!connection.read_exact(header, sizeof header) || header[0] < 16) return;
    std::string payload(header[0] - 16, '\0');
    if (!connection.read_exact(payload.data(), payload.size())) return;
    const uint32_t tag = header[3];
    plist_t parsed = nullptr;
    plist_from_xml(payload.data(), static_cast<uint32_t>(payload.size()), &parsed);
    PlistOwner request(parsed);
    const std::string type = string_item(request.node, "MessageType");

    if (type == "ListDevices") {
      plist_t list = plist_new_array();
      if (!options_.no_phone) plist_array_append_item(list, attached());
      plist_t message = plist_new_dict();
      plist_dict_set_item(message, "DeviceList", list);
      if (!reply(tag, message)) return;
    } else if (type == "Listen") {
      if (!result(tag, 0)) return;
      // The notice follows the result at once because the phone counts as already plugged in. It
      // carries tag 0, as it answers no request.
      if (!options_.no_phone && !reply(0, attached())) return;
    } else if (type == "ReadBUID") {
      plist_t message = plist_new_dict();
      plist_dict_set_item(message, "BUID", plist_new_string("F1A2B3C4-0000-4000-8000-FAKEBUID0001"));
      if (!reply(tag, message)) return;
    } else if (type == "ReadPairRecord") {
      std::string record;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        record = saved_pair_record_;
      }
      bool stale = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stale = options_.trust == Trust::forgotten && !stale_record_dropped_;
      }
      // A saved record wins. Otherwise one is built for a trusted phone, and for a forgotten one
      // until DeletePairRecord is called; that stale record looks valid here, yet StartSession
      // refuses it with InvalidHostID.
      if (record.empty() && (options_.trust == Trust::trusted || stale)) {
        const TestIdentity& identity = test_identity();
        plist_t dict = plist_new_dict();
        // One certificate and key fill every role, and start_tls presents the same pair, so a
        // client comparing the phone's certificate with the record finds a match.
        plist_dict_set_item(dict, "DeviceCertificate", data_node(identity.certificate_pem));
        plist_dict_set_item(dict, "HostCertificate", data_node(identity.certificate_pem));
        plist_dict_set_item(dict, "RootCertificate", data_node(identity.certificate_pem));
        plist_dict_set_item(dict, "HostPrivateKey", data_node(identity.private_key_pem));
        plist_dict_set_item(dict, "RootPrivateKey", data_node(identity.private_key_pem));
        plist_dict_set_item(dict, "HostID", plist_new_string("5C1A7E2B-0000-4000-8000-FAKEHOST0001"));
        plist_dict_set_item(dict, "SystemBUID", plist_new_string("F1A2B3C4-0000-4000-8000-FAKEBUID0001"));
        plist_dict_set_item(dict, "WiFiMACAddress", plist_new_string("a0:b1:c2:d3:e4:f5"));
        record = xml_of(dict);
        plist_free(dict);
      }
      if (record.empty()) {
        if (!result(tag, 2)) return;  // no record: the host has to pair
      } else {
        plist_t message = plist_new_dict();
        plist_dict_set_item(message, "PairRecordData", data_node(record));
        if (!reply(tag, message)) return;
      }
    } else if (type == "SavePairRecord") {
      plist_t data = plist_dict_get_item(request.node, "PairRecordData");
      if (data && plist_get_node_type(data) == PLIST_DATA) {
        char* bytes = nullptr;
        uint64_t size = 0;
        plist_get_data_val(data, &bytes, &size);
        std::lock_guard<std::mutex> lock(mutex_);
        // The bytes are kept unread and handed back unchanged by ReadPairRecord. That they exist
        // is enough for serve_lockdown to treat the host as paired.
        saved_pair_record_.assign(bytes, size);
        free(bytes);
      }
      if (!result(tag, 0)) return;
    } else if (type == "DeletePairRecord") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        saved_pair_record_.clear();
        // Without this flag a forgotten phone would get its built record again on the next read,
        // and the host would never be sent to pair. A trusted phone is not affected: its record is
        // simply rebuilt.
        stale_record_dropped_ = true;
      }
      if (!result(tag, 0)) return;
    } else if (type == "Connect") {
      uint64_t port_number = 0;
      if (plist_t node = plist_dict_get_item(request.node, "PortNumber")) plist_get_uint_val(node, &port_number);
      // The client stores the port in network byte order: 62078 (0xF27E) arrives as 32498
      // (0x7EF2), and ntohs turns it back.
      const uint16_t port = ntohs(static_cast<uint16_t>(port_number));
      if (options_.no_phone || (port != kLockdownPort && port != kAfcPort)) {
        result(tag, 3);  // connection refused
        return;
      }
      // Must go out first, since every later byte on this socket belongs to the lockdown or AFC
      // protocol.
      if (!result(tag, 0)) return;
      if (port == kLockdownPort) {
        serve_lockdown(connection);
      } else {
        serve_afc(connection);
      }
      return;
    } else {
      if (!result(tag, 1)) return;
    }
  }
}

// Each message is a plist behind a four-byte big-endian length; answers are always XML. A branch
// either adds its results to the answer or calls fail, and a failed request leaves the connection
// open for the next.
void FakeIphone::serve_lockdown(Connection& connection) {
  const TestIdentity& identity = test_identity();
  if (options_.silent_lockdown) {
    // Say nothing until the helper gives up and hangs up (or the test ends).
    while (!stopping_.load()) {
      // Watches for a hang-up only, so bytes the client sends do not end the silence.
      pollfd hangup{connection.fd, POLLRDHUP, 0};
      if (::poll(&hangup, 1, 20) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
    return;
  }
  while (true) {
    uint32_t length_be = 0;
    if (!connection.read_exact(&length_be, 4)) return;
    std::string body(ntohl(length_be), '\0');
    if (!connection.read_exact(body.data(), body.size())) return;
    plist_t parsed = nullptr;
    plist_from_memory(body.data(), static_cast<uint32_t>(body.size()), &parsed);
    PlistOwner request(parsed);
    const std::string verb = string_item(request.node, "Request");

    plist_t answer = plist_new_dict();
    plist_dict_set_item(answer, "Request", plist_new_string(verb.c_str()));
    bool start_tls = false;
    bool end_tls = false;
    auto fail = [&](const char* error) { plist_dict_set_item(answer, "Error", plist_new_string(error)); };
    bool paired = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Worked out afresh for each request, because SavePairRecord arrives on another connection
      // and must take effect here without a reconnect.
      paired = options_.trust == Trust::trusted || !saved_pair_record_.empty();
    }

    if (verb == "QueryType") {
      plist_dict_set_item(answer, "Type", plist_new_string("com.apple.mobile.lockdown"));
    } else if (verb == "GetValue") {
      const std::string key = string_item(request.node, "Key");
      plist_t value = nullptr;
      if (key == "ProductVersion") value = plist_new_string("17.5");
      if (key == "BuildVersion") value = plist_new_string("21F79");
      if (key == "ProductType") value = plist_new_string("iPhone14,5");
      if (key == "DeviceClass") value = plist_new_string("iPhone");
      if (key == "DeviceName") value = plist_new_string(options_.device_name.c_str());
      if (key == "UniqueDeviceID") value = plist_new_string(options_.udid.c_str());
      if (key == "WiFiAddress") value = plist_new_string("a0:b1:c2:d3:e4:f5");
      if (key == "DevicePublicKey") value = data_node(identity.rsa_public_key_pem);
      if (!key.empty()) plist_dict_set_item(answer, "Key", plist_new_string(key.c_str()));
      // An unknown or absent key is an ordinary error answer, not a reason to hang up.
      if (value) {
        plist_dict_set_item(answer, "Value", value);
      } else {
        fail("MissingValue");
      }
    } else if (verb == "Pair") {
      // Counted for the whole phone, so a client that reconnects between attempts still makes
      // progress.
      const int attempt = ++pair_requests_;
      const bool asks = options_.trust == Trust::dialog_pending || options_.trust == Trust::forgotten;
      // With trusted_on_attempt at 3, attempts 1 and 2 report a pending dialog and the third
      // succeeds; with 0 the dialog is never answered.
      const bool answered_trust = asks && options_.trusted_on_attempt > 0 && attempt >= options_.trusted_on_attempt;
      if (options_.trust == Trust::trusted || answered_trust) {
        // Success here does not yet make the host paired: unless the phone is trusted from the
        // start, StartSession works only once the client has saved a record.
        plist_dict_set_item(answer, "EscrowBag", data_node("fake escrow bag"));
      } else if (asks) {
        fail("PairingDialogResponsePending");
      } else if (options_.trust == Trust::denied) {
        fail("UserDeniedPairing");
      } else {
        fail("PasswordProtected");
      }
    } else if (verb == "ValidatePair") {
      // A phone that forgot this computer says so only when the session starts.
      if (!paired && options_.trust != Trust::forgotten) fail("InvalidHostID");
    } else if (verb == "StartSession") {
      if (paired) {
        plist_dict_set_item(answer, "SessionID", plist_new_string("FAKE-SESSION-1"));
        plist_dict_set_item(answer, "EnableSessionSSL", plist_new_bool(1));
        start_tls = true;
      } else {
        fail("InvalidHostID");
      }
    } else if (verb == "StartService") {
      const std::string service = string_item(request.node, "Service");
      plist_dict_set_item(answer, "Service", plist_new_string(service.c_str()));
      // AFC is offered only inside the TLS session that StartSession began, and the error names
      // which of the two conditions failed.
      if (service == "com.apple.afc" && connection.ssl) {
        plist_dict_set_item(answer, "Port", plist_new_uint(kAfcPort));
        // The client reaches AFC over a new connection, which has no TLS, so it has to be told to
        // speak plainly there.
        plist_dict_set_item(answer, "EnableServiceSSL", plist_new_bool(0));
      } else {
        fail(connection.ssl ? "InvalidService" : "NoRunningSession");
      }
    } else if (verb == "StopSession") {
      end_tls = true;
    } else {
      fail("InvalidRequest");
    }

    std::string xml = xml_of(answer);
    plist_free(answer);
    uint32_t size_be = htonl(static_cast<uint32_t>(xml.size()));
    if (!connection.write_all(std::string(reinterpret_cast<const char*>(&size_be), 4) + xml)) return;
    // Both switches come after the write: the StartSession answer has to travel in plain before
    // the handshake, and the StopSession answer still travels encrypted.
    if (start_tls && !connection.start_tls()) return;
    if (end_tls) connection.end_tls();
  }
}

// Serves the media area read-only, one answer for each request. Handles and positions belong to
// this connection alone; leaving the method closes the connection, which is how a pulled cable
// looks to the client.
void FakeIphone::serve_afc(Connection& connection) {
  struct OpenFile {
    int fd = -1;
    std::string path;
    int64_t position = 0;
  };
  std::map<uint64_t, OpenFile> files;
  uint64_t next_handle = 1;
  // Closes whatever is still open on any of the returns below. Declared after files, so it is
  // destroyed while the map still exists.
  struct Closer {
    std::map<uint64_t, OpenFile>& files;
    ~Closer() {
      for (auto& [handle, file] : files) ::close(file.fd);
    }
  } closer{files};

  while (true) {
    char header[40];
    // The header holds the magic, then four 64-bit numbers: total length, length of the header
    // part (not used here), packet number and operation. A wrong magic means the stream is out of
    // step, so the connection ends.
    if (!connection.read_exact(header, sizeof header) || std::memcmp(header, "CFA6LPAA", 8) != 0) return;
    const uint64_t entire = le64(header + 8);
    const uint64_t packet = le64(header + 24);
    const uint64_t operation = le64(header + 32);
    // The total includes the 40 header bytes, so less would wrap the subtraction below; more than
    // 64 MiB is refused before memory is taken for it.
    if (entire < 40 || entire > (64u << 20)) return;
    std::string data(entire - 40, '\0');
    if (!connection.read_exact(data.data(), data.size())) return;
    const std::string text_argument = data.substr(0, data.find('\0'));

    // Data travels as the packet's payload, which libimobiledevice reads in a loop; the short
    // answers (status, handle, position) sit in the header part, which it reads in one call.
    auto send = [&](uint64_t op, const std::string& body) {
      // A 100-byte listing goes out with a total of 140 and a header part of 40; an 8-byte status
      // has 48 for both.
      const uint64_t this_length = op == kAfcData ? 40 : 40 + body.size();
      std::string out = "CFA6LPAA";
      out += le64_bytes(40 + body.size()) + le64_bytes(this_length) + le64_bytes(packet) + le64_bytes(op);
      return connection.write_all(out + body);
    };
    auto status = [&](uint64_t code) { return send(kAfcStatus, le64_bytes(code)); };

    bool ok = true;
    switch (operation) {
      case kAfcReadDir: {
        if (options_.listing_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.listing_delay_ms));
        fs::path folder = local_path(media_area_, text_argument);
        DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
        if (!dir) {
          ok = status(kAfcObjectNotFound);
          break;
        }
        // Each name ends with a NUL, in the order readdir gives them and with "." and ".."
        // included.
        std::string names;
        while (dirent* entry = ::readdir(dir)) names += std::string(entry->d_name) + '\0';
        ::closedir(dir);
        ok = send(kAfcData, names);
        break;
      }
      case kAfcGetFileInfo: {
        fs::path file = local_path(media_area_, text_argument);
        struct stat st {};
        if (file.empty() || ::stat(file.c_str(), &st) != 0) {
          ok = status(kAfcObjectNotFound);
          break;
        }
        // AFC gives times in nanoseconds: 1700000000 seconds becomes 1700000000000000000, hence
        // the 64-bit cast before multiplying. The birth time repeats this value, as stat has none.
        const std::string mtime_ns = std::to_string(static_cast<int64_t>(st.st_mtime) * 1'000'000'000);
        std::string info;
        // Keys and values alternate, so each key must stay directly before its value.
        for (const std::string& part :
             {std::string("st_size"), std::to_string(st.st_size), std::string("st_blocks"), std::to_string(st.st_blocks),
              std::string("st_nlink"), std::to_string(st.st_nlink), std::string("st_ifmt"),
              std::string(S_ISDIR(st.st_mode) ? "S_IFDIR" : "S_IFREG"), std::string("st_mtime"), mtime_ns,
              std::string("st_birthtime"), mtime_ns}) {
          info += part + '\0';
        }
        ok = send(kAfcData, info);
        break;
      }
      case kAfcGetDevInfo: {
        std::string info;
        for (const char* part : {"Model", "iPhone14,5", "FSTotalBytes", "128000000000", "FSFreeBytes", "64000000000",
                                 "FSBlockSize", "4096"}) {
          info += std::string(part) + '\0';
        }
        ok = send(kAfcData, info);
        break;
      }
      case kAfcFileOpen: {
        // The path follows an eight-byte mode, which is ignored because files are opened for
        // reading only. Without a closing NUL the rest of the data is taken.
        const std::string path = data.size() > 8 ? data.substr(8, data.find('\0', 8) - 8) : "";
        fs::path file = local_path(media_area_, path);
        int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          ok = status(kAfcObjectNotFound);
          break;
        }
        // The path is kept as the client spelled it, and the faults are looked up by that
        // spelling: "/DCIM/a.jpg" and "DCIM/a.jpg" are different keys.
        files[next_handle] = OpenFile{fd, path, 0};
        ok = send(kAfcFileOpenResult, le64_bytes(next_handle++));
        break;
      }
      case kAfcRead: {
        auto found = data.size() >= 16 ? files.find(le64(data.data())) : files.end();
        if (found == files.end()) {
          ok = status(7);
          break;
        }
        OpenFile& file = found->second;
        // An answer carries at most 4 MiB however much was asked; the client reads on from the new
        // position.
        uint64_t want = std::min<uint64_t>(le64(data.data() + 8), 4u << 20);
        std::optional<Cut> cut_now;  // the pull that happens during this answer
        int64_t cut_at = 0;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto pull = pulls_left_.find(file.path);
          if (pull != pulls_left_.end()) {
            const CablePull cable = pull->second;
            // A pull is erased as it fires, so it happens once and a client that reconnects can
            // get past it.
            if (file.position >= cable.at) {
              pulls_left_.erase(pull);
              if (cable.how == Cut::garbage_chunk) {
                cut_now = Cut::garbage_chunk;
              } else {
                return;  // the cable is pulled
              }
            } else if (cable.how == Cut::inside_packet) {
              // Fires on the read that would cross the mark. A read ending exactly on it is served
              // whole, and the next one meets the branch above.
              if (file.position + static_cast<int64_t>(want) > cable.at) {
                pulls_left_.erase(pull);
                cut_now = Cut::inside_packet;
                cut_at = cable.at;
              }
            } else {
              // Shortens the read to end on the mark: with the mark at 1000 and reads of 600, the
              // client gets 600, then 400, and the third read triggers the pull.
              want = std::min<uint64_t>(want, static_cast<uint64_t>(cable.at - file.position));
            }
          }
        }

        // Unlike a pull, a stall is not used up: it returns on each connection that reads this
        // far.
        auto silent = options_.stall_at.find(file.path);
        if (silent != options_.stall_at.end()) {
          if (file.position >= silent->second) {
            // Say nothing until the helper gives up and hangs up (or the test ends).
            while (!stopping_.load()) {
              pollfd hangup{connection.fd, POLLRDHUP, 0};
              if (::poll(&hangup, 1, 20) > 0) return;
            }
            return;
          }
          want = std::min<uint64_t>(want, static_cast<uint64_t>(silent->second - file.position));
        }
        std::string bytes(want, '\0');
        ssize_t got = ::pread(file.fd, bytes.data(), want, file.position);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        // Past the real end an empty answer would tell the client the file is finished, so zeros
        // are sent instead, until the position is kEndlessLimit beyond the real size and the
        // connection is dropped.
        if (bytes.empty() && options_.endless.count(file.path)) {
          struct stat st {};
          ::fstat(file.fd, &st);
          if (file.position - static_cast<int64_t>(st.st_size) >= kEndlessLimit) return;
          bytes.assign(want, '\0');
        }
        if (cut_now == Cut::garbage_chunk) {
          // Keeps the length and clears the content, so nothing in the packet itself shows that
          // the data is wrong.
          std::fill(bytes.begin(), bytes.end(), '\0');
          bytes_served_ += static_cast<int64_t>(bytes.size());
          send(kAfcData, bytes);
          return;  // the answer looked normal; the cable goes right after it
        }
        if (cut_now == Cut::inside_packet) {
          // With the mark at 1000 and the position at 600, a 600-byte answer is announced in full
          // but only 400 bytes follow.
          const auto kept = static_cast<size_t>(cut_at - file.position);
          std::string out = "CFA6LPAA";
          out += le64_bytes(40 + bytes.size()) + le64_bytes(40) + le64_bytes(packet) + le64_bytes(kAfcData);
          bytes_served_ += static_cast<int64_t>(kept);
          connection.write_all(out + bytes.substr(0, kept));
          return;  // the cable is pulled inside the packet
        }
        file.position += static_cast<int64_t>(bytes.size());
        bytes_served_ += static_cast<int64_t>(bytes.size());
        ok = send(kAfcData, bytes);
        break;
      }
      case kAfcFileSeek: {
        auto found = data.size() >= 24 ? files.find(le64(data.data())) : files.end();
        if (found == files.end()) {
          ok = status(7);
          break;
        }
        const uint64_t whence = le64(data.data() + 8);
        const auto offset = static_cast<int64_t>(le64(data.data() + 16));
        struct stat st {};
        ::fstat(found->second.fd, &st);
        // Any whence other than SEEK_SET and SEEK_CUR counts from the end: in a 1000-byte file, an
        // offset of -100 gives 900.
        found->second.position = whence == SEEK_SET ? offset
                                 : whence == SEEK_CUR ? found->second.position + offset
                                                      : static_cast<int64_t>(st.st_size) + offset;
        ok = status(0);
        break;
      }
      case kAfcFileTell: {
        auto found = data.size() >= 8 ? files.find(le64(data.data())) : files.end();
        ok = found == files.end() ? status(7) : send(kAfcFileTellResult, le64_bytes(found->second.position));
        break;
      }
      case kAfcFileClose: {
        auto found = data.size() >= 8 ? files.find(le64(data.data())) : files.end();
        if (found != files.end()) {
          ::close(found->second.fd);
          // Must go together with the close, or Closer would close the same number again, perhaps
          // after another connection has received it.
          files.erase(found);
        }
        // A handle that is not open gets the same answer, so closing twice is no error.
        ok = status(0);
        break;
      }
      default:
        ok = status(kAfcNotSupported);
    }
    if (!ok) return;
  }
}

}  // namespace fake_iphone
