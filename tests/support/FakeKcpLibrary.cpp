// A stand-in for the KCP CAT library, built as a shared library that the
// program loads with the real dlopen. It exports the five functions with the
// arguments the program passes, records every call, and answers as the test
// scripts it through the FakeKcp* control functions (FakeKcpControl.h).
// Built once more without KcpCatTrans, for the missing-export case.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

struct TState {
  std::mutex m;
  std::string calls;
  int initResult = 1;
  int transResult = 1;
  int releaseResult = 0;
  std::set<std::string> refused;
  std::map<std::string, std::string> fields;
};

TState& State() {
  static TState state;
  return state;
}

std::string Text(const char* s) { return s ? std::string(s) : std::string("<null>"); }

void Record(const std::string& line) {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  s.calls += line + "\n";
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KcpCatInitLibrary(const char* txCode, const char* transCode) {
  Record("InitLibrary " + Text(txCode) + " " + Text(transCode));
  return State().initResult;
}

__attribute__((visibility("default"))) int KcpCatReleaseLibrary() {
  Record("ReleaseLibrary");
  return State().releaseResult;
}

__attribute__((visibility("default"))) int KcpCatSetData(const char* name, const char* value) {
  Record("SetData " + Text(name) + "=" + Text(value));
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  return name && s.refused.count(name) ? -1 : 0;
}

// The real library writes the value into the caller's 256-byte buffer; this
// one notes a buffer that was not cleared first, and writes a value of 256
// bytes or more without a terminator.
__attribute__((visibility("default"))) int KcpCatGetData(const char* name, char* buffer) {
  bool clean = true;
  if (buffer)
    for (int i = 0; i < 256; ++i) clean = clean && buffer[i] == 0;
  Record("GetData " + Text(name) + (clean ? "" : " (buffer not cleared)"));
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  auto it = name ? s.fields.find(name) : s.fields.end();
  if (it == s.fields.end() || !buffer) return -1;
  std::memcpy(buffer, it->second.data(), std::min<size_t>(it->second.size(), 256));
  return static_cast<int>(it->second.size());
}

#ifndef FAKE_KCP_WITHOUT_TRANS
__attribute__((visibility("default"))) int KcpCatTrans(const char* commType) {
  Record("Trans " + Text(commType));
  return State().transResult;
}
#endif

__attribute__((visibility("default"))) void FakeKcpReset() {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  s.calls.clear();
  s.initResult = 1;
  s.transResult = 1;
  s.releaseResult = 0;
  s.refused.clear();
  s.fields.clear();
}

__attribute__((visibility("default"))) void FakeKcpSetResult(const char* function, int result) {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  std::string f = Text(function);
  if (f == "init") s.initResult = result;
  if (f == "trans") s.transResult = result;
  if (f == "release") s.releaseResult = result;
}

__attribute__((visibility("default"))) void FakeKcpRefuseField(const char* name) {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  s.refused.insert(Text(name));
}

__attribute__((visibility("default"))) void FakeKcpSetField(const char* name, const char* value) {
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  s.fields[Text(name)] = Text(value);
}

// The calls so far, one a line; valid until the next call into the library.
__attribute__((visibility("default"))) const char* FakeKcpCalls() {
  static std::string copy;
  TState& s = State();
  std::lock_guard<std::mutex> g(s.m);
  copy = s.calls;
  return copy.c_str();
}
}
