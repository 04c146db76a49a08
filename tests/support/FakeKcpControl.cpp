#include "support/FakeKcpControl.h"

#include <dlfcn.h>

#include <sstream>
#include <stdexcept>

namespace varnel::test {

namespace {

template <typename T>
void Resolve(void* handle, const char* name, T& out) {
  out = reinterpret_cast<T>(::dlsym(handle, name));
  if (!out) throw std::runtime_error(std::string("fake KCP library lacks ") + name);
}

}  // namespace

TFakeKcpControl::TFakeKcpControl(const std::string& libraryPath) {
  handle_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot open " + libraryPath + ": " + ::dlerror());
  Resolve(handle_, "FakeKcpReset", reset_);
  Resolve(handle_, "FakeKcpSetResult", setResult_);
  Resolve(handle_, "FakeKcpRefuseField", refuse_);
  Resolve(handle_, "FakeKcpSetField", setField_);
  Resolve(handle_, "FakeKcpCalls", calls_);
  reset_();
}

TFakeKcpControl::~TFakeKcpControl() {
  if (handle_) ::dlclose(handle_);
}

void TFakeKcpControl::Reset() { reset_(); }
void TFakeKcpControl::SetResult(const std::string& function, int result) { setResult_(function.c_str(), result); }
void TFakeKcpControl::RefuseField(const std::string& name) { refuse_(name.c_str()); }
void TFakeKcpControl::SetField(const std::string& name, const std::string& value) {
  setField_(name.c_str(), value.c_str());
}

std::vector<std::string> TFakeKcpControl::Calls() const {
  std::vector<std::string> lines;
  std::istringstream in(calls_());
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace varnel::test
