#pragma once
// The terminal the catalog tests write from: standalone and the master (no
// terminals row), so that every catalog write is allowed.
#include "core/ServerSessionService.h"
#include "hub/MultiPosSettingsService.h"
#include "support/TestDb.h"

namespace varnel::test {

inline void UseStandaloneMasterTerminal() {
  TMultiPosSettingsService::ResetForTests();
  TServerSessionService::SetAppSetting("multi_pos_role", "standalone");
  TMultiPosSettingsService::EnsureDefaults();
  Exec("DELETE FROM terminals");
}

}  // namespace varnel::test
