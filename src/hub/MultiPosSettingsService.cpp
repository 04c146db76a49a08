#include "hub/MultiPosSettingsService.h"

#include <mutex>
#include <string>

#include "core/AppId.h"
#include "core/AppThread.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {
std::mutex g_lock;
std::string g_seededFor;  // database name the defaults were written to
}  // namespace

void TMultiPosSettingsService::EnsureDefaults() {
  if (!dmDatabase || !IsMainThread()) return;
  const std::string db = dmDatabase->Connection().DatabaseName;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_seededFor == db) return;
    g_seededFor = db;
  }
  try {
    const std::string port = std::to_string(kDefaultHubPort);
    const std::pair<const char*, std::string> defaults[] = {
        {"multi_pos_role", "standalone"},
        {"multi_pos_hub_port", port},
        {"multi_pos_use_manual_main", "false"},
        {"multi_pos_manual_main_port", port},
    };
    for (const auto& [key, value] : defaults)
      if (TrimText(TServerSessionService::GetAppSetting(key)).empty())
        TServerSessionService::SetAppSetting(key, value);
  } catch (...) {
    std::lock_guard<std::mutex> g(g_lock);
    g_seededFor.clear();
    throw;
  }
}

TMultiPosRole TMultiPosSettingsService::GetRole() {
  EnsureDefaults();
  return TextToMultiPosRole(TServerSessionService::GetAppSetting("multi_pos_role"));
}

bool TMultiPosSettingsService::IsMultiPosRole() { return GetRole() != TMultiPosRole::Standalone; }

std::string TMultiPosSettingsService::GetTerminalId() {
  static constexpr const char* kKey = "multi_pos_instance_terminal_id";
  std::string id = TrimText(TServerSessionService::GetAppSetting(kKey));
  if (!id.empty()) return id;
  // A worker's empty read may only be a cold cache; the id is made once, by the UI thread.
  if (!dmDatabase || !IsMainThread()) return std::string();
  id = TAppId::NewId();
  TServerSessionService::SetAppSetting(kKey, id);
  return id;
}

void TMultiPosSettingsService::ResetForTests() {
  std::lock_guard<std::mutex> g(g_lock);
  g_seededFor.clear();
}

}  // namespace varnel
