#include "payments/VanNativeLoader.h"

#include "core/AppLog.h"

namespace varnel {

bool TVanNativeLoader::Is32BitProcess() { return sizeof(void*) == 4; }

TLibraryHandle TVanNativeLoader::LoadModule(const std::string& path, std::string& message) {
  TLibraryHandle module = CompatLoadLibrary(path);
  if (module) return module;
  uint32_t error = CompatGetLastError();
  // The loader's own reason (wrong architecture, missing dependency) is for support.
  LogLine("[VanNative] " + CompatLastLibraryError());
  message = "Failed to load library: " + path + " (error " + std::to_string(error) + "). Verify bitness (" +
            (Is32BitProcess() ? "32" : "64") + "-bit process).";
  return nullptr;
}

void* TVanNativeLoader::ResolveExport(TLibraryHandle module, const std::string& name, std::string& message) {
  void* entry = CompatGetProcAddress(module, name);
  if (!entry) message = "Failed to resolve export " + name + ".";
  return entry;
}

void TVanNativeLoader::FreeModule(TLibraryHandle module) {
  if (module) CompatFreeLibrary(module);
}

}  // namespace varnel
