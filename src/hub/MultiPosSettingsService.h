#pragma once
// Multi-terminal settings ("multi_pos_" keys), kept in the settings cache.
// This part holds the defaults and the role; pairing, ports and the device
// fields come with the multi-terminal subsystem.
#include <string>

#include "hub/MultiPosTypes.h"

namespace varnel {

class TMultiPosSettingsService {
 public:
  static constexpr int kDefaultHubPort = 12021;

  // Once per process and database: writes the default role, manual-main
  // switch and the two ports where they are empty. Main thread only.
  static void EnsureDefaults();
  static TMultiPosRole GetRole();
  static bool IsMultiPosRole();
  // This installation's terminal id ("multi_pos_instance_terminal_id"),
  // created and stored on the first read on the main thread; a worker thread
  // that reads it empty gets an empty text and creates nothing.
  static std::string GetTerminalId();
  // Tests start over with a fresh database.
  static void ResetForTests();
};

}  // namespace varnel
