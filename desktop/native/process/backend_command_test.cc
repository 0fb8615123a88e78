/*
 * Checks the search for the project root and the choice of backend program against folder trees
 * built in a temporary folder. Executable path, development root and environment are passed in
 * where they matter, so the results do not depend on where the test binary lies or how it was
 * started.
 */
#include "native/process/backend_command.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace sorvena {
namespace {

namespace fs = std::filesystem;
using nolika_test::TempFolder;

std::string root_for(const fs::path& exe, const std::string& dev_root) {
  BackendSettings settings;
  settings.executable_path = exe.string();
  settings.dev_project_root = dev_root;
  return repo_root(settings);
}

TEST(RepoRootTest, CandidatesAreTriedInOrder) {
  TempFolder dir;
  fs::path macos = dir / "App/Contents/MacOS";
  fs::create_directories(macos);
  fs::create_directories(dir / "dev/src/plimber");
  std::string exe = (macos / "sorvena-desktop").string();
  std::string dev = (dir / "dev").string();

  // From here folders are added from the lowest priority to the highest. Earlier ones stay, so
  // each new folder has to win over all those before it.
  EXPECT_EQ(root_for(exe, dev), dev);  // nothing beside the executable: the development tree
  fs::create_directories(macos / "src/plimber");
  EXPECT_EQ(root_for(exe, dev), macos.string());
  fs::create_directories(macos / "resources/src/plimber");
  EXPECT_EQ(root_for(exe, dev), (macos / "resources").string());
  fs::create_directories(dir / "App/Contents/Resources/src/plimber");
  EXPECT_EQ(root_for(exe, dev), (dir / "App/Contents/Resources").string());
}

TEST(RepoRootTest, PackageFolderMustBeADirectoryButMayBeALink) {
  TempFolder dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "real/plimber");
  // The name is right but it is a plain file, so the candidate beside the executable is rejected.
  nolika_test::write_file(dir / "bin/src/plimber", "not a folder");
  std::string exe = (dir / "bin/sorvena-desktop").string();
  // An empty development root adds no candidate, which leaves nothing to find.
  EXPECT_THROW(root_for(exe, ""), std::runtime_error);
  fs::remove_all(dir / "bin/src");
  // Now bin/src/plimber resolves to real/plimber, a directory, and the check follows the link.
  fs::create_directory_symlink(dir / "real", dir / "bin/src");
  EXPECT_EQ(root_for(exe, ""), (dir / "bin").string());
}

TEST(BackendCommandTest, PackagedBackendBeforeTheDevelopmentBuild) {
  TempFolder dir;
  std::string root = dir.path().string();
  BackendSettings settings;
  settings.dev_backend = "/build/bin/plimber-backend";
  // The preset project root must be overwritten while PATH passes through. A map that is not empty
  // also keeps the real environment out.
  settings.env = {{"PATH", "/usr/bin"}, {"PLIMBER_PROJECT_ROOT", "/elsewhere"}};

  BackendCommand dev = backend_base_command(root, settings);
  EXPECT_EQ(dev.program, "/build/bin/plimber-backend");
  EXPECT_TRUE(dev.args.empty());
  EXPECT_EQ(dev.cwd, root);
  EXPECT_EQ(dev.env.at("PLIMBER_PROJECT_ROOT"), root);
  EXPECT_EQ(dev.env.at("PATH"), "/usr/bin");

  // Existence is all that counts: a dangling link is taken too.
  fs::create_directories(dir / "bundled-bin");
  fs::create_symlink(dir / "missing", dir / "bundled-bin/plimber-backend");
  EXPECT_EQ(backend_base_command(root, settings).program,
            (dir / "bundled-bin/plimber-backend").string());

  // The link has to go before a folder of the same name can take its place.
  fs::remove(dir / "bundled-bin/plimber-backend");
  // Both candidates exist now, the folder and the file in it, and the file must win. It is empty,
  // as its content is not looked at.
  nolika_test::write_file(dir / "bundled-bin/plimber-backend/plimber-backend", "");
  EXPECT_EQ(backend_base_command(root, settings).program,
            (dir / "bundled-bin/plimber-backend/plimber-backend").string());
}

}  // namespace
}  // namespace sorvena
