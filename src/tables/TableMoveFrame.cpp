#include "tables/TableMoveFrame.h"

#include "core/AppLog.h"
#include "core/Database.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"

namespace varnel {

namespace {

// The move's own write, or a savepoint inside the caller's write, so that a
// refused or failed move takes back exactly what it wrote either way.
class TMoveWrite {
 public:
  TMoveWrite() : started_(DbBeginWrite()) {
    if (!started_) dmDatabase->Connection().ExecuteDirect("SAVEPOINT table_move");
  }
  void Commit() {
    if (started_)
      DbCommitIfStarted(true);
    else
      dmDatabase->Connection().ExecuteDirect("RELEASE table_move");
    open_ = false;
  }
  void Rollback() {
    if (!open_) return;
    open_ = false;
    if (started_) {
      DbRollbackIfStarted(true);
    } else {
      dmDatabase->ExecRawQuiet("ROLLBACK TO table_move");
      dmDatabase->ExecRawQuiet("RELEASE table_move");
    }
  }

 private:
  bool started_;
  bool open_ = true;
};

}  // namespace

bool RunTableMove(const TTableMoveSteps& steps, std::string& message) {
  message.clear();
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) {
    LogLine(steps.Service + ": reject sub role topology change");
    message = UiTextTableOpsMainPosOnly();
    return false;
  }
  const auto refuse = [&](uint8_t code, const char* when) {
    message = steps.Message(code);
    LogLine(steps.Service + ": refused at " + when + ", code " + std::to_string(code));
    return false;
  };
  uint8_t code = steps.Validate();
  if (code != 0) return refuse(code, "check");

  TMoveWrite write;
  try {
    // A change made since the first check is caught here, inside the write.
    code = steps.Validate();
    const char* when = "recheck";
    if (code == 0 && !steps.Write()) {
      code = steps.WriteFailedCode;
      when = "write";
    }
    if (code != 0) {
      write.Rollback();
      return refuse(code, when);
    }
    write.Commit();
  } catch (...) {
    write.Rollback();
    throw;
  }
  return true;
}

}  // namespace varnel
