/*
 * Runs a real server over a temporary folder tree and talks to it through a libsoup client
 * session. SetUp writes files inside the home folder, in a hidden folder and outside home, then
 * starts the server; the tests build addresses with url() and send them with fetch(), which
 * reduces a response to an Answer. The client calls block the test thread, which works because the
 * server answers on a thread of its own. The server shares chosen_ with the fixture, so a test can
 * widen the scope while it runs.
 */
#include "native/asset/asset_server.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

// What the tests compare of a response. A header that was not sent is left as an empty string.
struct Answer {
  guint status = 0;
  std::string body;
  std::string content_range;
  std::string content_type;
  std::string accept_ranges;
};

class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server compares resolved paths with home, so a temporary folder reached through a link
    // would otherwise seem to lie outside it.
    root_ = fs::canonical(temp_.path());
    home_ = root_ / "home";
    // Two hidden folders are set up on purpose: thumbnails below .plimber are served, while
    // .config is refused.
    fs::create_directories(home_ / "Pictures" / "Сорвена" / ".plimber" / "thumbnails");
    fs::create_directories(home_ / ".config");
    fs::create_directories(root_ / "outside");
    // Byte i is the letter at i % 26, so a body shows where it was cut: bytes 0-1 are "ab", and
    // the last three, from 997 on, are "jkl".
    for (int i = 0; i < 1000; ++i) video_ += static_cast<char>('a' + i % 26);
    write(home_ / "Pictures" / "clip 1.mov", video_);
    write(home_ / "Pictures" / "Сорвена" / ".plimber" / "thumbnails" / "t.jpg", "thumb");
    write(home_ / ".config" / "secret.jpg", "secret");
    write(root_ / "outside" / "other.jpg", "other");
    server_ = AssetServer::start(home_, "sorvena://localhost", chosen_);
    session_ = soup_session_new();
  }
  void TearDown() override {
    // The client lets go of its connections while the server is still running.
    g_object_unref(session_);
    server_.reset();
  }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Escapes the slashes and the non-ASCII bytes as well, so "/a b" becomes "%2Fa%20b" behind the
  // base address, which already ends in a slash.
  std::string url(const fs::path& path) {
    char* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string address = server_->base_url() + escaped;
    g_free(escaped);
    return address;
  }

  // Sends one request and waits for the whole body. A refusal such as 403 is still a valid
  // response, so it leaves error unset; only a failed exchange trips the expectation.
  Answer fetch(const std::string& address, const char* range = nullptr, const char* method = "GET") {
    SoupMessage* message = soup_message_new(method, address.c_str());
    EXPECT_NE(message, nullptr);
    Answer answer;
    if (!message) return answer;
    if (range) soup_message_headers_replace(soup_message_get_request_headers(message), "Range", range);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session_, message, nullptr, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    answer.status = soup_message_get_status(message);
    if (body) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
      answer.body.assign(data ? data : "", size);
      g_bytes_unref(body);
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    auto header = [headers](const char* name) {
      const char* value = soup_message_headers_get_one(headers, name);
      return std::string(value ? value : "");
    };
    answer.content_range = header("Content-Range");
    answer.content_type = header("Content-Type");
    answer.accept_ranges = header("Accept-Ranges");
    g_object_unref(message);
    return answer;
  }

  nolika_test::TempFolder temp_;
  fs::path root_, home_;
  std::shared_ptr<ChosenFolders> chosen_ = std::make_shared<ChosenFolders>();
  std::string video_;
  std::unique_ptr<AssetServer> server_;
  SoupSession* session_ = nullptr;
};

TEST_F(AssetServerTest, ListensOnLoopbackWithATokenInTheAddress) {
  const std::string& base = server_->base_url();
  EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  EXPECT_EQ(base.back(), '/');
}

TEST_F(AssetServerTest, ServesAWholeFileAndByteRanges) {
  Answer whole = fetch(url(home_ / "Pictures" / "clip 1.mov"));
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, video_);
  EXPECT_EQ(whole.content_type, "video/quicktime");
  EXPECT_EQ(whole.accept_ranges, "bytes");

  Answer start = fetch(url(home_ / "Pictures" / "clip 1.mov"), "bytes=0-1");
  EXPECT_EQ(start.status, 206u);
  EXPECT_EQ(start.body, "ab");
  EXPECT_EQ(start.content_range, "bytes 0-1/1000");

  // The last 3 of 1000 bytes start at 1000 - 3 = 997.
  Answer tail = fetch(url(home_ / "Pictures" / "clip 1.mov"), "bytes=-3");
  EXPECT_EQ(tail.status, 206u);
  EXPECT_EQ(tail.body, video_.substr(997));
  EXPECT_EQ(tail.content_range, "bytes 997-999/1000");

  Answer past = fetch(url(home_ / "Pictures" / "clip 1.mov"), "bytes=1000-");
  EXPECT_EQ(past.status, 416u);
  EXPECT_EQ(past.content_range, "bytes */1000");
  EXPECT_TRUE(past.body.empty());
}

TEST_F(AssetServerTest, ServesLargeFilesInChunks) {
  // 3 MiB and 17 bytes make twelve full chunks of 256 KiB and a short one. The pattern repeats
  // every 251 bytes, which does not divide the chunk size, so a repeated or swapped chunk would
  // show.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  write(home_ / "Pictures" / "big.mp4", big);
  Answer whole = fetch(url(home_ / "Pictures" / "big.mp4"));
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body.size(), big.size());
  EXPECT_TRUE(whole.body == big);
  // Starts 6 bytes before the 1 MiB mark and spans 1048591 bytes, four full chunks and 15 bytes,
  // so its chunks do not line up with those of the whole file.
  Answer middle = fetch(url(home_ / "Pictures" / "big.mp4"), "bytes=1048570-2097160");
  EXPECT_EQ(middle.status, 206u);
  EXPECT_TRUE(middle.body == big.substr(1048570, 2097160 - 1048570 + 1));
}

TEST_F(AssetServerTest, HeadAnswersWithoutABody) {
  Answer head = fetch(url(home_ / "Pictures" / "clip 1.mov"), nullptr, "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
}

TEST_F(AssetServerTest, StoreFolderThumbnailsAreServed) {
  Answer thumb = fetch(url(home_ / "Pictures" / "Сорвена" / ".plimber" / "thumbnails" / "t.jpg"));
  EXPECT_EQ(thumb.status, 200u);
  EXPECT_EQ(thumb.body, "thumb");
  EXPECT_EQ(thumb.content_type, "image/jpeg");
}

TEST_F(AssetServerTest, RefusesEverythingOutsideTheAllowList) {
  fs::create_symlink(root_ / "outside" / "other.jpg", home_ / "Pictures" / "link-out.jpg");
  fs::create_symlink(home_ / ".config", home_ / "Pictures" / "config");
  const fs::path refused[] = {
      home_ / ".config" / "secret.jpg",              // another hidden folder
      root_ / "outside" / "other.jpg",               // outside the home folder
      home_ / "Pictures" / "link-out.jpg",           // a link leading out
      home_ / "Pictures" / "config" / "secret.jpg",  // a link into a hidden folder
      home_ / "Pictures" / "missing-but-hidden" / ".x.jpg",
  };
  // The last path does not exist, yet the answer is 403 and not 404, because the scope is checked
  // before the file is opened.
  for (const auto& path : refused) {
    SCOPED_TRACE(path.native());
    Answer answer = fetch(url(path));
    EXPECT_EQ(answer.status, 403u);
    EXPECT_TRUE(answer.body.empty());
  }
  // libsoup itself turns away a path that climbs with "..", before the allow list is asked.
  Answer climbing = fetch(url(home_ / "Pictures" / ".." / ".." / "outside" / "other.jpg"));
  EXPECT_EQ(climbing.status, 400u);
  EXPECT_TRUE(climbing.body.empty());
}

TEST_F(AssetServerTest, AnArchiveOutsideHomeIsServedOnceChosenByTheSameRule) {
  const fs::path drive = root_ / "media" / "anna" / "Диск";
  // The comma expression creates the folders first and then yields the file path; an ofstream does
  // not create missing folders.
  write((fs::create_directories(drive / "Сорвена" / ".plimber" / "thumbnails"), drive / "Сорвена" / "a.jpg"), "a");
  write(drive / "Сорвена" / ".plimber" / "thumbnails" / "t.jpg", "t");
  fs::create_directories(drive / "Сорвена" / ".hidden");
  write(drive / "Сорвена" / ".hidden" / "h.jpg", "h");
  write(drive / "beside.jpg", "beside");
  const fs::path photo = drive / "Сорвена" / "a.jpg", thumb = drive / "Сорвена" / ".plimber" / "thumbnails" / "t.jpg";
  EXPECT_EQ(fetch(url(photo)).status, 403u);  // not before the user chose it
  // The running server holds this same object and lists it on each request, so the next fetch
  // already sees the folder.
  chosen_->add(drive / "Сорвена");
  EXPECT_EQ(fetch(url(photo)).body, "a");
  EXPECT_EQ(fetch(url(thumb)).body, "t");
  EXPECT_EQ(fetch(url(drive / "Сорвена" / ".hidden" / "h.jpg")).status, 403u);  // the dot rule holds
  EXPECT_EQ(fetch(url(drive / "beside.jpg")).status, 403u);                     // beside the archive
  EXPECT_EQ(fetch(url(home_ / "Pictures" / "clip 1.mov")).status, 200u);         // home as before
}

TEST_F(AssetServerTest, WrongTokenMissingFilesAndFoldersAreNotServed) {
  std::string good = url(home_ / "Pictures" / "clip 1.mov");
  std::string base = server_->base_url();
  std::string wrong = good;
  // The base ends in a slash, so size() - 2 is the last digit of the token. The swap gives a
  // different digit whatever it was, and the length stays the same.
  wrong[base.size() - 2] = wrong[base.size() - 2] == '0' ? '1' : '0';  // one digit of the token
  EXPECT_EQ(fetch(wrong).status, 403u);
  EXPECT_EQ(fetch(url(home_ / "Pictures" / "nothing.jpg")).status, 404u);
  // A folder can be opened for reading, so it is the regular-file test that answers 404.
  EXPECT_EQ(fetch(url(home_ / "Pictures")).status, 404u);
  // Nothing writes to this FIFO, so a blocking open would wait for a writer and hold up the server
  // thread.
  ASSERT_EQ(mkfifo((home_ / "Pictures" / "pipe.mov").c_str(), 0600), 0);
  EXPECT_EQ(fetch(url(home_ / "Pictures" / "pipe.mov")).status, 404u);  // and the server does not hang
}

// Leaves chosen at its null default as well, so neither source allows a path and the handler works
// with an empty list.
TEST(AssetServerWithoutHome, RefusesEverythingNotChosen) {
  auto server = AssetServer::start(std::nullopt, "sorvena://localhost");
  SoupSession* session = soup_session_new();
  std::string address = server->base_url() + "%2Fetc%2Fhostname";
  SoupMessage* message = soup_message_new("GET", address.c_str());
  GBytes* body = soup_session_send_and_read(session, message, nullptr, nullptr);
  EXPECT_EQ(soup_message_get_status(message), 403u);
  if (body) g_bytes_unref(body);
  g_object_unref(message);
  g_object_unref(session);
}

}  // namespace
}  // namespace sorvena
