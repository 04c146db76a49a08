#pragma once
// The AI assistant's model profiles as the back office sets them: the last
// valid policy document is cached in the settings, refreshed once per start
// in the background with its entity tag, and a built-in policy applies while
// no valid copy is cached.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TAiProfilePolicy {
  std::string Model;
  int32_t MaxTokens = 0;
  std::string ReasoningEffort;  // "minimal", "low", "medium", "high" or "none"
  std::string ResponseFormat;   // empty or "json_object"
};

struct TAiRuntimePolicy {
  int32_t SchemaVersion = 0;
  std::string PolicyVersion;
  TAiProfilePolicy Routing;
  TAiProfilePolicy Summary;
  int32_t CacheTtlSeconds = 0;
  bool Valid = false;
};

class TAiPolicyService {
 public:
  // The cached policy when it validates, else the built-in one. Any thread; no network.
  static TAiRuntimePolicy GetPolicy();
  // Starts the background refresh unless one is in progress (UI thread).
  static void StartRefresh();
  static void Shutdown();
  static bool RefreshInProgress();

  static TAiRuntimePolicy DefaultPolicy();
  static bool ParsePolicy(const std::string& text, TAiRuntimePolicy& policy);
  static bool IsValidModelName(const std::string& model);
  static bool IsValidReasoningEffort(const std::string& effort);
  // The trimmed value of the first header line of that name (ASCII case ignored).
  static std::string FindHeaderValue(const std::vector<std::string>& headerLines, const std::string& name);
};

}  // namespace varnel
