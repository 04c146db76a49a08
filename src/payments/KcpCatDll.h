#pragma once
// The KCP CAT terminal library "libKCP.so", loaded into the process: a store
// of named fields around one terminal transaction. Texts go in and come back
// as zero-terminated single-byte strings; results come back UTF-8.
#include <string>

#include "core/PlatformCompat.h"

namespace varnel {

class TKcpCatDll {
 public:
  static constexpr const char* kLibraryName = "libKCP.so";

  TKcpCatDll() = default;
  ~TKcpCatDll();
  TKcpCatDll(const TKcpCatDll&) = delete;
  TKcpCatDll& operator=(const TKcpCatDll&) = delete;

  // In the vendor module folder when it is there, else beside the program.
  static std::string LibraryPath();
  // Loads once; the library stays loaded until Unload.
  bool Load(std::string& message);
  void Unload();
  bool IsLoaded() const { return Module != nullptr; }
  // The path last used to load the library.
  const std::string& DllPath() const { return LoadedPath; }

  // Each returns -1 without calling the library while it is not loaded.
  int InitLibrary(const std::string& txCode, const std::string& transCode);
  int ReleaseLibrary();
  int SetData(const std::string& name, const std::string& value);
  // Negative: no value (value is then empty).
  int GetData(const std::string& name, std::string& value);
  int Trans(const std::string& commType);

 private:
  using TInitLibrary = int (*)(const char*, const char*);
  using TReleaseLibrary = int (*)();
  using TSetData = int (*)(const char*, const char*);
  using TGetData = int (*)(const char*, char*);
  using TTrans = int (*)(const char*);

  TLibraryHandle Module = nullptr;
  TInitLibrary FnInitLibrary = nullptr;
  TReleaseLibrary FnReleaseLibrary = nullptr;
  TSetData FnSetData = nullptr;
  TGetData FnGetData = nullptr;
  TTrans FnTrans = nullptr;
  std::string LoadedPath;
};

}  // namespace varnel
