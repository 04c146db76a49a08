#pragma once
// Loads a card-terminal vendor library and resolves its exports, with texts
// an operator can act on.
#include <string>

#include "core/PlatformCompat.h"

namespace varnel {

class TVanNativeLoader {
 public:
  // Whether pointers are 32 bits wide; false in a 64-bit build.
  static bool Is32BitProcess();
  // Null on failure with "Failed to load library: %s (error %d). Verify
  // bitness (64-bit process)." (32-bit in a 32-bit build).
  static TLibraryHandle LoadModule(const std::string& path, std::string& message);
  // Null on failure with "Failed to resolve export %s.".
  static void* ResolveExport(TLibraryHandle module, const std::string& name, std::string& message);
  static void FreeModule(TLibraryHandle module);
};

}  // namespace varnel
