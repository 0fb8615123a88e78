/*
 * Runs an HTTP server on its own thread that streams files below the home folder or a chosen
 * folder to the page. start() fills State, launches the thread and waits for it to report its
 * port. From then on handle_request runs on that thread and reads State without a lock, since what
 * it reads is set before the thread starts. A request passes the token check, a scope check, the
 * open and a second scope check before its Range header is read. The body then goes out in pieces:
 * "wrote-headers" and "wrote-chunk" each pull the next one, and "finished" frees the transfer.
 */
#include "native/asset/asset_server.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <future>
#include <stdexcept>
#include <thread>

#include "native/asset/asset_url.h"
#include "native/asset/byte_range.h"
#include "native/asset/content_type.h"
#include "native/asset/file_scope.h"

namespace sorvena {

namespace fs = std::filesystem;

struct AssetServer::State {
  std::optional<fs::path> home;
  std::shared_ptr<const ChosenFolders> chosen;
  std::string origin;
  std::string token;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
};

namespace {

constexpr size_t kChunkSize = 256 * 1024;

// One response body being streamed from an open file.
struct Transfer {
  int fd = -1;
  uint64_t offset = 0;
  uint64_t remaining = 0;
};

// Connected to two signals: the sent headers trigger the first chunk and each written chunk
// triggers the next, so a transfer need not hold the whole file. A range of 600 KiB takes chunks
// of 256, 256 and 88 KiB when the reads are full, then a last call that completes the body.
void write_next_chunk(SoupServerMessage* msg, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (transfer->remaining == 0) {
    soup_message_body_complete(body);
    return;
  }
  size_t want = transfer->remaining < kChunkSize ? static_cast<size_t>(transfer->remaining) : kChunkSize;
  auto* buffer = static_cast<char*>(g_malloc(want));
  ssize_t got;
  do {
    got = pread(transfer->fd, buffer, want, static_cast<off_t>(transfer->offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file shrank or failed under us: end the body here.
    g_free(buffer);
    transfer->remaining = 0;
    soup_message_body_complete(body);
    return;
  }
  transfer->offset += static_cast<uint64_t>(got);
  transfer->remaining -= static_cast<uint64_t>(got);
  // libsoup takes over the buffer and frees it with g_free, which is why it comes from g_malloc.
  // Only got bytes are passed on, since a read may return fewer than asked.
  soup_message_body_append(body, SOUP_MEMORY_TAKE, buffer, static_cast<gsize>(got));
}

// Runs when the message is done, whether sent in full or cut off, so the descriptor and the
// Transfer are released here and not in write_next_chunk.
void finish_transfer(SoupServerMessage*, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  if (transfer->fd >= 0) close(transfer->fd);
  delete transfer;
}

// Answers with a status and a body of zero length; headers set earlier stay in place. It does not
// close a descriptor, so callers do that first.
void refuse(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, "", 0);
}

// The path of what an open descriptor really is, links resolved by the kernel.
std::optional<fs::path> opened_path(int fd) {
  char target[PATH_MAX + 1];
  std::string link = fmt::format("/proc/self/fd/{}", fd);
  ssize_t n = readlink(link.c_str(), target, PATH_MAX);
  if (n <= 0) return std::nullopt;
  target[n] = '\0';
  return fs::path(target);
}

void handle_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto* state = static_cast<AssetServer::State*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  // On refusals too, so the page can read the status instead of a bare network error.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", state->origin.c_str());
  soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                               "Content-Range, Content-Length, Accept-Ranges");
  const char* method = soup_server_message_get_method(msg);
  if (method == SOUP_METHOD_OPTIONS) {
    // The page's fetch with a Range header asks first.
    soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, HEAD");
    soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Range");
    soup_message_headers_replace(headers, "Access-Control-Max-Age", "600");
    refuse(msg, SOUP_STATUS_NO_CONTENT);
    return;
  }
  const bool head = method == SOUP_METHOD_HEAD;
  if (method != SOUP_METHOD_GET && !head) {
    refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  const char* raw_path = g_uri_get_path(soup_server_message_get_uri(msg));
  auto requested = asset_request_path(raw_path ? raw_path : "", state->token);
  // One copy per request, so both scope checks use the same list; a folder chosen meanwhile counts
  // from the next request.
  const std::vector<fs::path> chosen = state->chosen ? state->chosen->list() : std::vector<fs::path>{};
  auto allowed = [&](const fs::path& path) { return asset_path_allowed(path, state->home, chosen); };
  if (!requested) {
    refuse(msg, SOUP_STATUS_FORBIDDEN);
    return;
  }
  auto canonical = canonical_for_scope(*requested);
  // A missing file that is in scope passes here and gets its 404 from open. Out of scope the
  // answer is 403, whether or not the file exists.
  if (!canonical || !allowed(*canonical)) {
    refuse(msg, SOUP_STATUS_FORBIDDEN);
    return;
  }
  // O_NONBLOCK: opening a FIFO must not stall the server; only regular files are served.
  int fd = open(canonical->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    refuse(msg, errno == EACCES || errno == EPERM ? SOUP_STATUS_FORBIDDEN : SOUP_STATUS_NOT_FOUND);
    return;
  }
  struct stat info {};
  auto real = opened_path(fd);
  // A link on the path may change between the first check and open, so the real path of the
  // descriptor has to pass the same rule.
  if (!real || !allowed(*real)) {
    close(fd);
    refuse(msg, SOUP_STATUS_FORBIDDEN);
    return;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    refuse(msg, SOUP_STATUS_NOT_FOUND);
    return;
  }
  const auto size = static_cast<uint64_t>(info.st_size);

  SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
  const char* range_header = soup_message_headers_get_one(request_headers, "Range");
  ByteRange range =
      parse_byte_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);

  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    close(fd);
    soup_message_headers_replace(headers, "Content-Range", content_range_value(range, size).c_str());
    refuse(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
    return;
  }
  // Ranges are ours to answer; keep libsoup from applying the header a second time.
  soup_message_headers_remove(request_headers, "Range");
  soup_message_headers_set_content_type(headers, content_type_for(canonical->native()).c_str(), nullptr);
  if (range.kind == ByteRange::Kind::partial) {
    soup_message_headers_replace(headers, "Content-Range", content_range_value(range, size).c_str());
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  }
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(headers, static_cast<goffset>(range.length));
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  // Otherwise libsoup would keep the sent chunks in the body, and a large video would pile up in
  // memory.
  soup_message_body_set_accumulate(body, FALSE);
  // HEAD keeps the status and length set above. An empty file requested without a range also ends
  // here, with no bytes to stream.
  if (head || range.length == 0) {
    close(fd);
    soup_message_body_complete(body);
    return;
  }
  // From here the descriptor belongs to the transfer and finish_transfer closes it; the returns
  // above close it themselves.
  auto* transfer = new Transfer{fd, range.first, range.length};
  g_signal_connect(msg, "wrote-headers", G_CALLBACK(write_next_chunk), transfer);
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(write_next_chunk), transfer);
  g_signal_connect(msg, "finished", G_CALLBACK(finish_transfer), transfer);
}

}  // namespace

std::unique_ptr<AssetServer> AssetServer::start(std::optional<fs::path> home, std::string page_origin,
                                                std::shared_ptr<const ChosenFolders> chosen) {
  std::unique_ptr<AssetServer> server(new AssetServer());
  server->state_ = std::make_unique<State>();
  State* state = server->state_.get();
  state->home = std::move(home);
  state->chosen = std::move(chosen);
  state->origin = std::move(page_origin);
  state->token = new_asset_token();
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);

  std::promise<int> listening;  // the port, or -1
  std::future<int> port_future = listening.get_future();
  std::string error_text;
  state->thread = std::thread([state, &listening, &error_text] {
    // Has to precede soup_server_new and the listen call: libsoup attaches its sources to the
    // thread-default context, and the loop below runs only this one.
    g_main_context_push_thread_default(state->context);
    SoupServer* soup = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(soup, nullptr, handle_request, state, nullptr);
    GError* error = nullptr;
    int port = -1;
    if (soup_server_listen_local(soup, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(soup);
      if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      error_text = error ? error->message : "listen failed";
      g_clear_error(&error);
    }
    // start() blocks on this value, so it is set on failure as well, and error_text is filled
    // before it. Both are locals of start(), so nothing after this line may use them.
    listening.set_value(port);
    if (port > 0) g_main_loop_run(state->loop);
    soup_server_disconnect(soup);
    g_object_unref(soup);
    // Let pending sources release what they hold before the context goes.
    while (g_main_context_iteration(state->context, FALSE)) {
    }
    g_main_context_pop_thread_default(state->context);
  });
  int port = port_future.get();
  // Joining here also leaves the thread unjoinable, so the destructor that runs during the throw
  // skips the quit and only releases the loop and context.
  if (port <= 0) {
    state->thread.join();
    throw std::runtime_error("asset server: " + error_text);
  }
  server->base_url_ = fmt::format("http://127.0.0.1:{}/{}/", port, state->token);
  return server;
}

AssetServer::~AssetServer() {
  if (!state_) return;
  if (state_->thread.joinable()) {
    g_main_context_invoke(
        state_->context,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        state_->loop);
    // The thread uses the loop, the context and State until it ends, so they are released only
    // after the join.
    state_->thread.join();
  }
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

}  // namespace sorvena
