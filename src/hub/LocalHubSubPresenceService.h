#pragma once
// Which sub terminals have called the main terminal's hub, and when: every
// authorised hub request touches its caller's row, so the status line, the
// main window and the multi-terminal settings can tell whether a sub is
// connected. A row is online while its last request is at most 90 s old; rows
// stay until the hub stops. Times come from the process clock. Any thread.
#include <string>

#include "core/AppClock.h"

namespace varnel {

struct TMultiPosSubPresence {
  bool Found = false;
  bool Online = false;
  std::string TerminalId;
  std::string TerminalName;
  std::string RemoteAddress;
  TDateTime LastSeen = 0;  // local time; 0: never
  int SecondsAgo = -1;     // -1: no row or no time
};

class TLocalHubSubPresenceService {
 public:
  static constexpr int kOnlineSeconds = 90;

  // The row is keyed by the trimmed terminal id, else the remote address,
  // else "unknown"; ids compare case-sensitively.
  static void Touch(const std::string& terminalId, const std::string& terminalName, const std::string& remoteAddress);
  static void Clear();
  // The row seen last (the first in key order on equal times); empty without rows.
  static void GetLatest(TMultiPosSubPresence& presence);
  static bool FindByTerminalId(const std::string& terminalId, TMultiPosSubPresence& presence);
  static int OnlineCount();
  static int Count();
  // "방금", "%d초 전", "%d분 전", "%d시간 전" in the UI language ("just now",
  // "%ds ago", ...); empty below 0.
  static std::string AgeText(int seconds);
  // Its name, else its id, else its address, else "주문 서브" / "Order sub";
  // a role's default name ("서브", which a sub without a name sends) counts
  // as none and gives "주문 서브" / "Order sub".
  static std::string DisplayName(const TMultiPosSubPresence& presence);
  // " · sub connected (...)" and its other forms, for the status line.
  static std::string StatusSuffix();
  // "Sub connected", "Sub offline", "%d subs connected" or "No sub connected".
  static std::string StatusText();
  static bool NoSubOnline();
};

}  // namespace varnel
