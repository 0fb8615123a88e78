/*
 * Checks how request paths map to resource names, with one table of accepted paths and of paths
 * that must give no name.
 */
#include "native/page/page_scheme.h"

#include <gtest/gtest.h>

namespace sorvena {
namespace {

TEST(PageScheme, RequestPathsMapIntoThePageFolderOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "/app/nolika/sorvena/page/index.html"},
      {"", "/app/nolika/sorvena/page/index.html"},
      {"/index.html", "/app/nolika/sorvena/page/index.html"},
      {"/assets/index-CD_Cloji.css", "/app/nolika/sorvena/page/assets/index-CD_Cloji.css"},
      {"assets/brand.svg", "/app/nolika/sorvena/page/assets/brand.svg"},
      {"/assets/", "/app/nolika/sorvena/page/assets/index.html"},
      {"/../secret", std::nullopt},
      {"/assets/../../x", std::nullopt},
      {"/./index.html", std::nullopt},
      {"//index.html", std::nullopt},
  };
  for (const auto& [request, resource] : cases) {
    // Names the request in a failure message, since the cases share the one check below.
    SCOPED_TRACE(request);
    EXPECT_EQ(page_resource_path(request), resource);
  }
}

}  // namespace
}  // namespace sorvena
