#pragma once
// Whether the main terminal can run as a QR order desk: the facts that must
// all hold before guests' phones can order, and the checklist shown for them.
#include <string>

namespace varnel {

struct TQrOrderDeskStatus {
  bool SignedIn = false;
  bool MainRole = false;
  bool WebOrderOn = false;
  bool GuestQrOn = false;
  bool HasTables = false;
  bool HasMenus = false;
  bool MainTokenValid = false;
  bool SnapshotDirty = false;
  bool HallPublished = false;
  bool Ready = false;
};

class TQrOrderDeskService {
 public:
  // UI thread only: it reads the database.
  static void GetStatus(TQrOrderDeskStatus& status);
  // Eight lines; all but the last end with CR LF.
  static void BuildChecklist(const TQrOrderDeskStatus& status, std::string& text);
  static void CheckMark(bool done, std::string& text);
};

}  // namespace varnel
