/*
 * Answers a request to import with a log line and a localised notice; no data is read or changed.
 */
#include "legacy/screens/untLegacyFdbImportWizard.h"

#include "core/AppLog.h"
#include "i18n/UiText.h"

namespace varnel {

std::string TfrmLegacyFdbImportWizard::NotInThisBuildText() {
  return UiText("VARNEL CAFE 데이터 이관은 이 버전에 포함되어 있지 않습니다. 지원팀에 문의하세요.",
                "Varnel Cafe data import is not included in this version. Please contact support.");
}

// The owner is unused, as AppShowMessage takes no parent window.
void TfrmLegacyFdbImportWizard::Execute(QWidget* /*owner*/, const std::string& storeProfileId) {
  LogLine("[LegacyImport] not in this build (store " + storeProfileId + ")");
  AppShowMessage(NotInThisBuildText());
}

}  // namespace varnel
