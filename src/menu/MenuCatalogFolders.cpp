/*
 * Builds both default folders through one helper, which joins a leaf name to the user's documents
 * folder or, when no environment variable yields one, to the data folder.
 */
#include "menu/MenuCatalogFolders.h"

#include "core/LocalSchemaManager.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

std::string CatalogFolder(const char* leaf) {
  const std::string documents = UserDocumentsFolder();
  if (documents.empty())
    return IncludeTrailingPathDelimiter(CombinePath(TLocalSchemaManager::GetDataDirectory(), leaf));
  return IncludeTrailingPathDelimiter(CombinePath(CombinePath(documents, "Varnel AI"), leaf));
}

}  // namespace

std::string UserDocumentsFolder() {
  // A variable holding only blanks counts as unset, and the next one is tried.
  const std::string profile = TrimText(GetEnv("USERPROFILE"));
  if (!profile.empty()) return CombinePath(profile, "Documents");
  const std::string xdg = TrimText(GetEnv("XDG_DOCUMENTS_DIR"));
  // This variable names the documents folder itself, so nothing is appended.
  if (!xdg.empty()) return ExpandFileName(xdg);
  const std::string home = TrimText(GetEnv("HOME"));
  if (!home.empty()) return CombinePath(home, "Documents");
  return {};
}

std::string DefaultCatalogImportFolder() { return CatalogFolder("imports"); }
std::string DefaultCatalogExportFolder() { return CatalogFolder("exports"); }

}  // namespace varnel
