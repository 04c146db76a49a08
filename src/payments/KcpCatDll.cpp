/*
 * Loads the KCP library, binds its five entry points and forwards calls to them. Load must succeed
 * before the wrappers do anything; until then they return -1. A load is all or nothing, so a set
 * Module means that every entry point is bound. Unload, which the destructor also runs, returns
 * the object to its unloaded state, and Load can then be called again.
 */
#include "payments/KcpCatDll.h"

#include <cstring>

#include "core/PathUtils.h"
#include "payments/VanLocalTerminal.h"
#include "payments/VanModulePaths.h"
#include "payments/VanNativeLoader.h"

namespace varnel {

namespace {

constexpr size_t kValueBufferSize = 256;

// The message is cleared on each call, so in a chain joined with && it ends up describing the
// first export that failed.
template <typename T>
bool ResolveInto(TLibraryHandle module, const char* name, T& entry, std::string& message) {
  message.clear();
  entry = reinterpret_cast<T>(TVanNativeLoader::ResolveExport(module, name, message));
  return entry != nullptr;
}

}  // namespace

TKcpCatDll::~TKcpCatDll() { Unload(); }

std::string TKcpCatDll::LibraryPath() {
  std::string inModules = IncludeTrailingPathDelimiter(TVanModulePaths::ModuleFolder()) + kLibraryName;
  if (FileExists(inModules)) return inModules;
  // The fallback path is returned without testing it; Load does that and names it in its error.
  return GetExeDirectory() + kLibraryName;
}

bool TKcpCatDll::Load(std::string& message) {
  if (IsLoaded()) return true;
  // Stored before the file test, so DllPath also tells which path a failed load tried.
  LoadedPath = LibraryPath();
  if (!FileExists(LoadedPath)) {
    message = std::string(kLibraryName) + " not found. Expected: " + LoadedPath;
    return false;
  }
  Module = TVanNativeLoader::LoadModule(LoadedPath, message);
  if (!Module) return false;
  if (!ResolveInto(Module, "KcpCatInitLibrary", FnInitLibrary, message)) {
    Unload();
    return false;
  }
  bool all = ResolveInto(Module, "KcpCatReleaseLibrary", FnReleaseLibrary, message) &&
             ResolveInto(Module, "KcpCatSetData", FnSetData, message) &&
             ResolveInto(Module, "KcpCatGetData", FnGetData, message) &&
             ResolveInto(Module, "KcpCatTrans", FnTrans, message);
  if (!all) {
    Unload();
    // Unload leaves the message alone, so the loader's own reason wins and this text only fills a
    // gap.
    if (message.empty()) message = std::string("Failed to resolve required ") + kLibraryName + " exports.";
    return false;
  }
  return true;
}

// Does not call KcpCatReleaseLibrary. A caller that needs it must use ReleaseLibrary first, since
// afterwards that only returns -1.
void TKcpCatDll::Unload() {
  TVanNativeLoader::FreeModule(Module);
  Module = nullptr;
  // The pointers lead into the freed module, so they are cleared together with it.
  FnInitLibrary = nullptr;
  FnReleaseLibrary = nullptr;
  FnSetData = nullptr;
  FnGetData = nullptr;
  FnTrans = nullptr;
}

int TKcpCatDll::InitLibrary(const std::string& txCode, const std::string& transCode) {
  if (!IsLoaded() || !FnInitLibrary) return -1;
  return FnInitLibrary(txCode.c_str(), transCode.c_str());
}

int TKcpCatDll::ReleaseLibrary() {
  if (!IsLoaded() || !FnReleaseLibrary) return -1;
  return FnReleaseLibrary();
}

// The bytes go in as they are; only GetData converts between encodings.
int TKcpCatDll::SetData(const std::string& name, const std::string& value) {
  if (!IsLoaded() || !FnSetData) return -1;
  return FnSetData(name.c_str(), value.c_str());
}

int TKcpCatDll::GetData(const std::string& name, std::string& value) {
  value.clear();
  if (!IsLoaded() || !FnGetData) return -1;
  char buffer[kValueBufferSize];
  // Zeroing makes a value the library leaves unwritten read as empty.
  std::memset(buffer, 0, sizeof buffer);
  int rc = FnGetData(name.c_str(), buffer);
  if (rc < 0) return rc;
  // At most 255 bytes, whether or not the library ended the text.
  value = Cp949ToUtf8(std::string(buffer, strnlen(buffer, kValueBufferSize - 1)));
  return rc;
}

int TKcpCatDll::Trans(const std::string& commType) {
  if (!IsLoaded() || !FnTrans) return -1;
  return FnTrans(commType.c_str());
}

}  // namespace varnel
