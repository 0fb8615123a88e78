/*
 * Runs the updater against a real HTTPS server on the loopback address and checks what is left on
 * disk as well as the error text. TestServer answers from a table of routes on its own thread;
 * UpdaterTest shares one server, certificate and two signing keys across its tests and gives each
 * test its own program folder. SetUp publishes a valid signed package as version 0.2.0, a test
 * then changes the manifest, a route or the settings, and install_failure() runs check() and
 * download_and_install() and returns the outcome as text.
 */
#include "native/updater/updater.h"

#include "native/base/detailed_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "native/updater/updater_test_support.h"

namespace sorvena::updater {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using nolika_test::TempFolder;
using nolika_test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace sorvena::updater::testing;

// A loopback HTTPS server on its own thread and main context, with a certificate made for it.
class TestServer {
 public:
  // Filled by position in the tests, as in {"", 302, url}, so the order of the fields matters.
  struct Route {
    std::string body;
    guint status = 200;
    std::string location;  // for redirects
    bool chunked = false;  // no Content-Length
  };

  // Waits for the server thread to report a port or a failure, so that after a successful start
  // url() has a real port.
  TestServer(const std::string& cert_file, const std::string& key_file) {
    context_ = g_main_context_new();
    thread_ = std::thread([this, cert_file, key_file] { serve(cert_file, key_file); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return port_ != 0 || failed_; });
  }
  // The quit call is run inside the server's own context, which ends g_main_loop_run in serve().
  // The join lets serve() release its objects before the context is unreferenced.
  ~TestServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_context_unref(context_);
  }

  void set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  unsigned port() const { return port_; }
  // A path never asked for counts as 0. Counts last for the whole suite, so tests compare them
  // with an earlier reading.
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  void serve(const std::string& cert_file, const std::string& key_file) {
    // Must come before the server is set up: libsoup attaches its listening sockets to the
    // thread's default context.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_files(cert_file.c_str(), key_file.c_str(), &error);
    SoupServer* server = cert ? soup_server_new("tls-certificate", cert, nullptr) : nullptr;
    if (server) {
      soup_server_add_handler(server, nullptr, &TestServer::handle, this, nullptr);
      // Port 0 lets the system choose a free one, which is then read back from the server's first
      // address.
      if (soup_server_listen_local(
              server, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
              &error)) {
        GSList* uris = soup_server_get_uris(server);
        std::lock_guard lock(mutex_);
        port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      }
    }
    if (error) {
      ADD_FAILURE() << "test server: " << error->message;
      g_error_free(error);
    }
    loop_ = g_main_loop_new(context_, FALSE);
    {
      // Wakes the constructor in either case; without failed_ a bad certificate would leave it
      // waiting for a port forever.
      std::lock_guard lock(mutex_);
      failed_ = port_ == 0;
      ready_.notify_all();
    }
    if (port_ != 0) g_main_loop_run(loop_);
    if (server) {
      soup_server_disconnect(server);
      g_object_unref(server);
    }
    if (cert) g_object_unref(cert);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer self_ptr) {
    auto* self = static_cast<TestServer*>(self_ptr);
    Route route;
    {
      std::lock_guard lock(self->mutex_);
      // Counted before the lookup, so requests answered with 404 show up in requests() too.
      ++self->hits_[path];
      auto it = self->routes_.find(path);
      if (it == self->routes_.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
      }
      // Copied under the lock, so set() may replace the route while this answer is being built.
      route = it->second;
    }
    soup_server_message_set_status(message, route.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    if (!route.location.empty()) soup_message_headers_replace(headers, "Location", route.location.c_str());
    // Chunked encoding sends no total size, which makes the updater report contentLength as null.
    if (route.chunked) {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      SoupMessageBody* body = soup_server_message_get_response_body(message);
      soup_message_body_append(body, SOUP_MEMORY_COPY, route.body.data(), route.body.size());
      soup_message_body_complete(body);
    } else {
      soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY,
                                       route.body.data(), route.body.size());
    }
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Guards routes_ and hits_, which the test thread and the server thread both use, and the
  // start-up result the constructor waits for.
  std::mutex mutex_;
  std::condition_variable ready_;
  unsigned port_ = 0;
  bool failed_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

// The static members are built once for the suite, as making the certificate runs an external
// program; install_ and package_ are new for each test.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    cert_ = (dir_->path() / "cert.pem").string();
    std::string key = (dir_->path() / "key.pem").string();
    ASSERT_EQ(nolika_test::run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert_, "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}).exit_code,
              0);
    good_ = new KeyPair(make_key_pair(dir_->path(), "good"));
    other_ = new KeyPair(make_key_pair(dir_->path(), "other"));
    server_ = new TestServer(cert_, key);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete good_;
    delete other_;
    delete dir_;
  }

  // Republishing here undoes the manifest and package route a previous test left on the shared
  // server; other routes stay.
  void SetUp() override {
    fs::create_directories(install_ / "bin");
    write_file(target(), "old executable");
    fs::permissions(target(), fs::perms(0755));
    // A package large enough to arrive in several pieces.
    package_.clear();
    for (int i = 0; package_.size() < 300000; ++i) package_ += "part " + std::to_string(i) + "\n";
    write_file(install_ / "package", package_);
    publish(sign(*good_, (install_ / "package").string()));
  }

  // Serves the package with this signature and a manifest for version 0.2.0 pointing at it.
  void publish(const std::string& signature_text,
               const std::string& package_path = "/releases/sorvena-desktop") {
    server_->set("/releases/sorvena-desktop", {package_});
    // Both architectures get the same entry, so the tests work for a build of either.
    Json manifest = {
        {"version", "0.2.0"},
        {"notes", "Исправлен импорт с Android"},
        {"pub_date", "2025-03-01T12:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", server_->url(package_path)}, {"signature", base64(signature_text)}}},
          {"linux-aarch64", {{"url", server_->url(package_path)}, {"signature", base64(signature_text)}}}}}};
    server_->set("/latest.json", {manifest.dump()});
  }

  fs::path target() const { return install_ / "bin/sorvena-desktop"; }

  // A working set: 0.1.0 is older than the published 0.2.0, and the key and certificate match what
  // the server offers. Tests change the field they are about.
  UpdaterSettings settings() const {
    UpdaterSettings s;
    s.endpoint = server_->url("/latest.json");
    s.pubkey = good_->setting();
    s.current_version = "0.1.0";
    s.target_executable = target().string();
    s.ca_file = cert_;
    return s;
  }

  // The files in the program's folder: a failed install must leave only the old executable.
  std::vector<std::string> folder_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_ / "bin"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Runs check and installation together and turns the outcome into text: "(no update)",
  // "(installed)" or the error message. events, when given, collects the progress messages.
  std::string install_failure(const UpdaterSettings& s, std::vector<Json>* events = nullptr) {
    try {
      auto update = check(s);
      if (!update) return "(no update)";
      download_and_install(
          *update,
          [&](const Json& message) {
            if (events) events->push_back(message);
          },
          s);
    } catch (const DetailedError& error) {
      // The handler for DetailedError stands first so that its detail is kept; a plain
      // runtime_error clears detail_, so no text from an earlier call remains.
      detail_ = error.detail();
      return error.what();
    } catch (const std::runtime_error& error) {
      detail_.clear();
      return error.what();
    }
    return "(installed)";
  }

  std::string detail_;  // of the last DetailedError install_failure saw

  TempFolder install_;
  std::string package_;
  static TempFolder* dir_;
  static std::string cert_;
  static KeyPair* good_;
  static KeyPair* other_;
  static TestServer* server_;
};
TempFolder* UpdaterTest::dir_;
std::string UpdaterTest::cert_;
KeyPair* UpdaterTest::good_;
KeyPair* UpdaterTest::other_;
TestServer* UpdaterTest::server_;

TEST(VersionTest, SemanticVersionOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // 0.10.0 against 0.9.9 would fail if numbers were compared as text, and so would beta.11 against
  // beta.2. In beta against alpha.1 the first identifier decides before the length does. A numeric
  // identifier ranks below a word, and build metadata leaves two versions equal, hence not newer.
  for (const Case& c : std::vector<Case>{{"0.2.0", "0.1.0", true},
                                         {"0.1.0", "0.1.0", false},
                                         {"0.1.0", "0.2.0", false},
                                         {"0.10.0", "0.9.9", true},
                                         {"v1.0.0", "0.99.99", true},
                                         {"1.0.0", "1.0.0-beta.2", true},
                                         {"1.0.0-beta.11", "1.0.0-beta.2", true},
                                         {"1.0.0-beta", "1.0.0-alpha.1", true},
                                         {"1.0.0-alpha.1", "1.0.0-alpha", true},
                                         {"1.0.0-1", "1.0.0-alpha", false},
                                         {"1.0.0+build.5", "1.0.0", false}}) {
    EXPECT_EQ(is_newer_version(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  }
  // Exactly three numeric parts are required: the first version has two, the second has a letter
  // where a number belongs.
  EXPECT_THROW(is_newer_version("1.0", "0.1.0"), std::invalid_argument);
  EXPECT_THROW(is_newer_version("1.x.0", "0.1.0"), std::invalid_argument);
}

TEST_F(UpdaterTest, CheckOffersOnlyANewerVersion) {
  auto update = check(settings());
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.2.0");
  EXPECT_EQ(update->current_version, "0.1.0");
  EXPECT_EQ(update->notes, "Исправлен импорт с Android");
  EXPECT_EQ(update->url, server_->url("/releases/sorvena-desktop"));

  UpdaterSettings current = settings();
  current.current_version = "0.2.0";
  EXPECT_FALSE(check(current));
}

TEST(PackageManagerTest, OnlyProgramsBelowUsrButNotUsrLocalBelongToIt) {
  struct Case {
    const char* path;
    bool owned;
  };
  // The path is normalised before it is compared, so /usr/local/../lib counts as /usr/lib and is
  // owned. A relative usr/lib lacks the root, /usrlocal is a different component, and /usr itself
  // has nothing below it.
  for (const Case& c : std::vector<Case>{{"/usr/lib/sorvena-desktop/sorvena-desktop", true},
                                         {"/usr/bin/sorvena-desktop", true},
                                         {"/usr/local/lib/sorvena-desktop/sorvena-desktop", false},
                                         {"/usr/local/../lib/sorvena-desktop/sorvena-desktop", true},
                                         {"/usr/../home/anna/sorvena-desktop", false},
                                         {"/usrlocal/sorvena-desktop", false},
                                         {"/opt/nolika/sorvena-desktop", false},
                                         {"/home/anna/.local/lib/sorvena-desktop/sorvena-desktop", false},
                                         {"usr/lib/sorvena-desktop/sorvena-desktop", false},
                                         {"/usr", false},
                                         {"", false}}) {
    EXPECT_EQ(installed_by_package_manager(c.path), c.owned) << c.path;
  }
}

TEST_F(UpdaterTest, PackageInstallHearsOfTheUpdateButInstallsNothing) {
  UpdaterSettings s = settings();
  s.target_executable = "/usr/lib/sorvena-desktop/sorvena-desktop";
  // A manifest without a build for this platform: a package install downloads nothing from it.
  server_->set("/latest.json", {Json({{"version", "0.2.0"}, {"notes", "Исправлен импорт с Android"}}).dump()});
  // The server is shared, so only the difference from this count says whether this test fetched
  // anything.
  int fetched = server_->requests("/releases/sorvena-desktop");

  auto update = check(s);
  ASSERT_TRUE(update);
  EXPECT_TRUE(update->through_package_manager);
  EXPECT_EQ(update->version, "0.2.0");
  EXPECT_EQ(update->notes, "Исправлен импорт с Android");
  std::vector<Json> events;
  auto refusal = [&](const Update& offer) -> std::string {
    try {
      download_and_install(offer, [&](const Json& message) { events.push_back(message); }, s);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "(installed)";
  };
  EXPECT_EQ(refusal(*update), kPackageManagerNotice);

  // An update offered to a program elsewhere is not installed over a package manager's either.
  publish(sign(*good_, (install_ / "package").string()));
  // check() saw a target outside /usr, while refusal() passes settings with one below it;
  // download_and_install must look at the target again.
  auto offered = check(settings());
  ASSERT_TRUE(offered);
  EXPECT_FALSE(offered->through_package_manager);
  EXPECT_EQ(refusal(*offered), kPackageManagerNotice);

  EXPECT_TRUE(events.empty());
  EXPECT_EQ(server_->requests("/releases/sorvena-desktop"), fetched);
  EXPECT_TRUE(nolika_test::read_file(target()) == "old executable");

  // No newer version: nothing to say about the package manager.
  UpdaterSettings current = s;
  current.current_version = "0.2.0";
  EXPECT_FALSE(check(current));
}

TEST_F(UpdaterTest, SignedPackageReplacesTheExecutable) {
  std::vector<Json> events;
  EXPECT_EQ(install_failure(settings(), &events), "(installed)");
  // Compared inside EXPECT_TRUE so that a failure does not print the whole package of some 300000
  // bytes.
  EXPECT_TRUE(nolika_test::read_file(target()) == package_);
  // The temporary file starts out as 0600, so 0755 here shows that the old mode was carried over.
  EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"sorvena-desktop"});

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().dump(),
            Json({{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}).dump());
  EXPECT_EQ(events.back().dump(), R"({"event":"Finished"})");
  uint64_t received = 0;
  // Skips the first and last message; what remains must be Progress, and the chunk sizes must add
  // up to the package.
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_EQ(received, package_.size());
}

TEST_F(UpdaterTest, LegacySignatureAndUnknownLengthAlsoInstall) {
  publish(sign(*good_, (install_ / "package").string(), /*legacy=*/true));
  TestServer::Route chunked{package_};
  chunked.chunked = true;
  // Set after publish(), which would otherwise put back a route with a known length.
  server_->set("/releases/sorvena-desktop", chunked);
  std::vector<Json> events;
  EXPECT_EQ(install_failure(settings(), &events), "(installed)");
  EXPECT_TRUE(nolika_test::read_file(target()) == package_);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front()["data"]["contentLength"].is_null());
}

TEST_F(UpdaterTest, BadSignatureOrWrongKeyInstallsNothing) {
  // One extra byte: the signature is valid and from the right key, but for content the server does
  // not send. Only this case gets as far as the download; in the others the key or its id is
  // refused first.
  write_file(install_ / "tampered", package_ + "#");
  std::string tampered_signature = sign(*good_, (install_ / "tampered").string());
  std::string foreign_signature = sign(*other_, (install_ / "package").string());
  struct Case {
    std::string name;
    std::string signature;
    std::string pubkey;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"signature of other content", tampered_signature, good_->setting(),
            "Подпись обновления не прошла проверку. Обновление не установлено."},
           {"package signed by another key", foreign_signature, good_->setting(),
            "Не удалось установить обновление: обновление подписано чужим ключом."},
           {"build trusts another key", sign(*good_, (install_ / "package").string()), other_->setting(),
            "Не удалось установить обновление: обновление подписано чужим ключом."},
           {"build without a key", sign(*good_, (install_ / "package").string()), "",
            "Не удалось установить обновление: в этой сборке нет верного ключа для проверки подписи."},
       }) {
    publish(c.signature);
    UpdaterSettings s = settings();
    s.pubkey = c.pubkey;
    EXPECT_EQ(install_failure(s), c.expected) << c.name;
    EXPECT_TRUE(nolika_test::read_file(target()) == "old executable") << c.name;
    EXPECT_EQ(folder_listing(), std::vector<std::string>{"sorvena-desktop"}) << c.name;
  }
}

TEST_F(UpdaterTest, OnlyHttpsIsFollowed) {
  UpdaterSettings plain = settings();
  // Same server and port, so only the scheme is wrong; check() refuses it before sending a
  // request.
  plain.endpoint = "http://127.0.0.1:" + std::to_string(server_->port()) + "/latest.json";
  EXPECT_EQ(install_failure(plain),
            "Не удалось проверить обновления: адрес обновлений должен начинаться с https://.");

  // A redirect to https is followed; one to http is not, and nothing is fetched from it.
  server_->set("/moved", {"", 302, server_->url("/releases/sorvena-desktop")});
  // The manifest names /moved, while the package stays at its usual path for the redirect to
  // reach.
  publish(sign(*good_, (install_ / "package").string()), "/moved");
  EXPECT_EQ(install_failure(settings()), "(installed)");

  // The install above replaced the executable; the old text is put back so the last comparison
  // means something.
  write_file(target(), "old executable");
  std::string http_target =
      "http://127.0.0.1:" + std::to_string(server_->port()) + "/releases/sorvena-desktop";
  server_->set("/downgrade", {"", 301, http_target});
  publish(sign(*good_, (install_ / "package").string()), "/downgrade");
  // The manifest's own address is https and passes check(), so it is the fetch that has to refuse
  // the redirect.
  EXPECT_EQ(install_failure(settings()),
            "Не удалось скачать обновление: сервер обновлений указал адрес без защищённого соединения (https).");
  EXPECT_THAT(detail_, StartsWith("not an https address: http://"));
  EXPECT_TRUE(nolika_test::read_file(target()) == "old executable");
}

TEST_F(UpdaterTest, UntrustedCertificateIsRefused) {
  UpdaterSettings system_trust = settings();
  // An empty ca_file falls back to the system's authorities, and the self-signed certificate is
  // not among them.
  system_trust.ca_file.clear();
  int before = server_->requests("/latest.json");
  // The library's English stays in the detail.
  EXPECT_EQ(install_failure(system_trust),
            "Не удалось проверить обновления: сервер обновлений не подтвердил свою подлинность.");
  EXPECT_THAT(detail_, HasSubstr("TLS certificate"));
  EXPECT_EQ(server_->requests("/latest.json"), before);  // no request got through
}

TEST_F(UpdaterTest, NoConnectionIsSaidInRussianWithTheDetailApart) {
  // A loopback port that was free a moment ago: nothing listens there.
  GSocketListener* listener = g_socket_listener_new();
  guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  // Closing the listener frees the port but leaves its number known, so the connection should be
  // refused.
  g_socket_listener_close(listener);
  g_object_unref(listener);
  UpdaterSettings s = settings();
  s.endpoint = "https://127.0.0.1:" + std::to_string(port) + "/latest.json";
  EXPECT_EQ(install_failure(s),
            "Не удалось проверить обновления: нет связи с сервером обновлений. Проверьте подключение к интернету.");
  EXPECT_FALSE(detail_.empty());
}

TEST_F(UpdaterTest, UnwritableProgramFolderIsRefusedBeforeDownloading) {
  // Root writes anywhere ordinary; /sys refuses new files even to root.
  fs::path folder = install_ / "bin";
  UpdaterSettings s = settings();
  if (geteuid() == 0) {
    s.target_executable = "/sys/sorvena-desktop";
    folder = "/sys";
  } else {
    // Takes away write permission, so mkostemp fails with EACCES although the folder can still be
    // read.
    fs::permissions(folder, fs::perms(0555));
  }
  std::vector<Json> events;
  EXPECT_EQ(install_failure(s, &events),
            "Не удалось установить обновление: нет прав на запись в папку программы " + folder.string() +
                ". Установите новую версию вручную или попросите администратора.");
  // No "Started" message means the temporary file was tried before the download began.
  EXPECT_TRUE(events.empty());
  // Restores write access, without which the files in the folder could not be removed afterwards.
  fs::permissions(install_ / "bin", fs::perms(0755));
  EXPECT_TRUE(nolika_test::read_file(target()) == "old executable");
}

}  // namespace
}  // namespace sorvena::updater
