// The catalog package folders: the user's documents folder from
// USERPROFILE, XDG or HOME, then "Varnel AI"; the data folder without any.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/LocalSchemaManager.h"
#include "menu/MenuCatalogFolders.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Checks how the default import and export folders follow the environment. The fixture saves and
// clears three variables before the test and puts them back afterwards; the test sets them case by
// case and compares both folders. Without the clearing, a value from the machine running the tests
// could decide the result.
class MenuCatalogFoldersTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // An absent variable is kept as nullopt, apart from an empty one. The text is copied because
      // later changes to the environment may invalidate the pointer.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
    DataDirTest::TearDown();
  }
  static constexpr const char* kNames[] = {"USERPROFILE", "XDG_DOCUMENTS_DIR", "HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(MenuCatalogFoldersTest, DocumentsFirstThenTheDataFolder) {
  const struct {
    const char* Profile;
    const char* Xdg;
    const char* Home;
    std::string Import;
  } cases[] = {
      {"/p/user", "/x/docs", "/home/u", "/p/user/Documents/Varnel AI/imports/"},
      {nullptr, "/x/docs", "/home/u", "/x/docs/Varnel AI/imports/"},
      {nullptr, nullptr, "/home/u", "/home/u/Documents/Varnel AI/imports/"},
      {nullptr, nullptr, nullptr, TLocalSchemaManager::GetDataDirectory() + "/imports/"},
  };
  for (const auto& c : cases) {
    // Same order as kNames, since the loop pairs the two by index.
    const char* values[] = {c.Profile, c.Xdg, c.Home};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(kNames[i], values[i], 1);
      else unsetenv(kNames[i]);
    }
    EXPECT_EQ(DefaultCatalogImportFolder(), c.Import);
    std::string exports = c.Import;
    // rfind takes the last match, because the data directory's own path could contain the word.
    exports.replace(exports.rfind("imports"), 7, "exports");
    EXPECT_EQ(DefaultCatalogExportFolder(), exports);
  }
}

}  // namespace
}  // namespace varnel::test
