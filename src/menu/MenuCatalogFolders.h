#pragma once
// Where the menu screen's folder choosers start for catalog packages: the
// user's documents folder, then "Varnel AI" and "imports" or "exports".
// Without a documents folder the program's data folder holds them (the
// program's own folder may be read-only).
#include <string>

namespace varnel {

// USERPROFILE's "Documents", else XDG_DOCUMENTS_DIR, else $HOME/Documents;
// empty when none is set. Read anew on every call.
std::string UserDocumentsFolder();
// With a trailing delimiter; the folder is not created here.
std::string DefaultCatalogImportFolder();
std::string DefaultCatalogExportFolder();

}  // namespace varnel
