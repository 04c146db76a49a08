#pragma once
// The test's side of the fake KCP library: opens the same file the program
// will load (so both share one copy of the library and its record) and
// scripts it through its control functions.
#include <string>
#include <vector>

namespace varnel::test {

class TFakeKcpControl {
 public:
  // Throws when the library or one of its control functions is missing.
  explicit TFakeKcpControl(const std::string& libraryPath);
  ~TFakeKcpControl();
  TFakeKcpControl(const TFakeKcpControl&) = delete;
  TFakeKcpControl& operator=(const TFakeKcpControl&) = delete;

  void Reset();
  // "init", "trans" or "release".
  void SetResult(const std::string& function, int result);
  void RefuseField(const std::string& name);
  // A result field GetData delivers; a field never set has no value.
  void SetField(const std::string& name, const std::string& value);
  // "InitLibrary 0100 E00002", "SetData org_amt=1000", "GetData res_cd",
  // "Trans LAN", "ReleaseLibrary", in order.
  std::vector<std::string> Calls() const;

 private:
  void* handle_ = nullptr;
  void (*reset_)() = nullptr;
  void (*setResult_)(const char*, int) = nullptr;
  void (*refuse_)(const char*) = nullptr;
  void (*setField_)(const char*, const char*) = nullptr;
  const char* (*calls_)() = nullptr;
};

}  // namespace varnel::test
