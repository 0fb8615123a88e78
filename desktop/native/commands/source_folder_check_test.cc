/*
 * Compares the exact sentence given for each kind of source, using a small tree with photos, an
 * archive and a link into that archive. The permission test is skipped for root and the bind mount
 * test for everyone else, so a single run covers one of them at most.
 */
#include "native/commands/source_folder_check.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;

class SourceFolderCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(temp_.path());
    fs::create_directories(root_ / "Фото/2019");
    fs::create_directories(root_ / "Архив/2024/Май");
    nolika_test::write_file(root_ / "photo.jpg", "x");
    // The link's own path lies outside the archive; only resolving it reveals where it leads.
    fs::create_directory_symlink(root_ / "Архив/2024", root_ / "ссылка на архив");
  }
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  nolika_test::TempFolder temp_;
  fs::path root_;
};

TEST_F(SourceFolderCheck, EachReasonIsNamedWithThePath) {
  const std::string archive = at("Архив");
  struct Case {
    std::string source;
    std::optional<std::string> expected;
  };
  // The sentences repeat the path as it was given, so the link case expects the link and not its
  // target. The cases with ".." show that the comparison uses resolved paths: Архив/../Фото starts
  // with the archive's name but ends up beside it.
  const Case cases[] = {
      {at("Фото"), std::nullopt},
      {at("Фото/2019"), std::nullopt},
      {at("Фото/../Фото"), std::nullopt},
      {at("нет такой"), "Папка не найдена: " + at("нет такой")},
      {at("photo.jpg/2019"), "Папка не найдена: " + at("photo.jpg/2019")},
      {at("photo.jpg"), "Это не папка: " + at("photo.jpg")},
      {archive, "Папка источника находится внутри архива: " + archive},
      {at("Архив/2024/Май"), "Папка источника находится внутри архива: " + at("Архив/2024/Май")},
      {at("ссылка на архив"), "Папка источника находится внутри архива: " + at("ссылка на архив")},
      {at("Архив/../Фото"), std::nullopt},
      {"", "Не выбрана папка источника."},
      {"  ", "Не выбрана папка источника."},
      {"Фото", "Укажите полный путь к папке, от корня «/»: Фото"},
      {"~/Фото", "Укажите полный путь к папке, от корня «/»: ~/Фото"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(check_source_folder(c.source, archive), c.expected);
  }
  // An archive inside the source is the walk's business, not a reason to refuse.
  EXPECT_EQ(check_source_folder(root_.string(), archive), std::nullopt);
  // Without an archive, or with one not made yet, there is nothing to compare.
  EXPECT_EQ(check_source_folder(archive, ""), std::nullopt);
  EXPECT_EQ(check_source_folder(at("Фото"), at("Новый архив")), std::nullopt);
}

TEST_F(SourceFolderCheck, AnUnreadableFolderIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder; the refusal cannot be seen";
  // Without the read right stat still succeeds and opendir is refused.
  fs::permissions(root_ / "Фото", fs::perms::owner_write | fs::perms::owner_exec);
  EXPECT_EQ(check_source_folder(at("Фото"), at("Архив")), "Нет доступа к папке: " + at("Фото"));
  // With no rights on the parent, already the stat of Фото/2019 is refused, so the same sentence
  // comes from the earlier check.
  fs::permissions(root_ / "Фото", fs::perms::none);
  EXPECT_EQ(check_source_folder(at("Фото/2019"), at("Архив")), "Нет доступа к папке: " + at("Фото/2019"));
  // Full rights again, so that the tree can be read and deleted afterwards.
  fs::permissions(root_ / "Фото", fs::perms::owner_all);
}

// The archive mounted a second time elsewhere (a bind mount): another canonical path, the same
// folder. Done in a child with a mount namespace of its own, so nothing is left on the machine.
TEST_F(SourceFolderCheck, TheArchiveSeenThroughABindMountIsTheArchive) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  fs::create_directories(root_ / "mount");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which skips the fixture's teardown and the exit handlers
  // inherited from the parent. Its status is its only answer: 0 for passed, 1 for a wrong result,
  // 77 when the mount could not be set up.
  if (child == 0) {
    // A new namespace keeps the propagation of the old one, so "/" is made private first;
    // otherwise the bind mount could spread back to the machine.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(at("Архив").c_str(), at("mount").c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    // A bind mount is not a link, so the canonical path stays under mount and the comparison of
    // paths finds nothing. The climb from mount/2024 reaches mount, which has the device and inode
    // of Архив.
    const bool refused = check_source_folder(at("mount/2024"), at("Архив")) ==
                         "Папка источника находится внутри архива: " + at("mount/2024");
    // Guards against a check that refuses everything once it runs in the new namespace.
    const bool beside = check_source_folder(at("Фото"), at("Архив")) == std::nullopt;
    ::_exit(refused && beside ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the bound archive was not recognised";
}

}  // namespace
}  // namespace sorvena
