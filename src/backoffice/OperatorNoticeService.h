#pragma once
// Messages kept for the operator: the release notes that survive the
// installer's restart, and the operator notices of the update check with
// what the operator did with each. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "backoffice/AppUpdateClient.h"

namespace varnel {

struct TOperatorNotice {
  std::string Id;
  int32_t Revision = 1;
  std::string Kind;
  uint8_t Severity = 0;      // 0 other, 1 warning, 2 critical
  uint8_t Presentation = 0;  // 0 not shown, 1 toast, 2 modal
  int32_t Priority = 0;
  std::string Title;
  std::string Body;
  uint8_t DismissMode = 0;  // 0 none, 1 snooze, 2 session, 3 until end
  int32_t SnoozeSecs = 2700;
  std::string RelatedReleaseId;
};

class TOperatorNoticeService {
 public:
  static std::string GetUpdateCheckEtag();
  // A 304 keeps the notices; any other result replaces them.
  static void ApplyCheckResult(const TAppUpdateCheckResult& result);
  // The highest priority of the notices shown and not hidden; of equal
  // priorities the smaller id, byte by byte.
  static bool GetCurrentNotice(TOperatorNotice& notice);
  // Session notices hide until the program ends; others are dismissed for good.
  static void Dismiss(const TOperatorNotice& notice);
  static void Snooze(const TOperatorNotice& notice);
  static void Acknowledge(const TOperatorNotice& notice);
  // Tests: forgets the notices, the loaded states and the session keys (as a restart does).
  static void ResetForTests();
};

// The release notes kept across the installer's restart, shown once by the
// version they belong to.
class TAppUpdateNotesService {
 public:
  static constexpr size_t kMaxNotesBytes = 4000;
  // Only a version newer than the running one with notes is stored.
  static void SavePendingNotes(const std::string& version, const std::string& notes);
  static bool TakePendingNotes(std::string& version, std::string& notes);
  static void ClearPendingNotes();
};

}  // namespace varnel
