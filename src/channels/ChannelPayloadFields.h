#pragma once
// Reading the adapter's collection payloads: they come from outside the
// program, so sizes are bounded, members typed and numbers out of range
// refused (never clamped). The first fault is the one reported.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace varnel {

// Amounts in minor units beyond this are refused.
inline constexpr int64_t kMaxPayloadAmount = 1'000'000'000'000'000;

// An object within the payload size limit; what names it in errors ("Collection payload").
bool ParseChannelPayload(const std::string& payloadJson, const char* what, nlohmann::json& root, std::string& error);
// A channel_code member, when present, must name the expected channel.
bool CheckPayloadChannel(const nlohmann::json& root, const std::string& channel, const char* mismatch,
                         std::string& error);
// The named member as an array; a missing member is an empty list.
bool PayloadArray(const nlohmann::json& root, const char* name, const nlohmann::json*& list, std::string& error);

class TPayloadFields {
 public:
  TPayloadFields(const nlohmann::json& object, const char* what, std::string& error);
  bool Ok() const { return FError.empty(); }
  // Missing or null: empty. Numbers are written out as text (ids).
  std::string Text(const char* name);
  std::string RequiredText(const char* name);
  int64_t Integer(const char* name, int64_t min, int64_t max, int64_t fallback = 0);
  int64_t Amount(const char* name) { return Integer(name, -kMaxPayloadAmount, kMaxPayloadAmount); }
  bool Flag(const char* name);

 private:
  const nlohmann::json* Member(const char* name);
  void Fail(const char* name, const char* problem);

  const nlohmann::json& FObject;
  const char* FWhat;
  std::string& FError;
};

}  // namespace varnel
