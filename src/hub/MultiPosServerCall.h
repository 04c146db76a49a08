#pragma once
// The back office's multi-terminal calls report failures in their records,
// except an answer that claims to be JSON and is not, which raises in the
// client. Here such an answer counts as a failed call: the reader's words go
// to the log, the record says the answer could not be read (a refusal of the
// database on the way reads as one).
#include <exception>
#include <string>
#include <utility>

#include "backoffice/ServerApiClient.h"
#include "core/AppLog.h"
#include "core/SqlLayer.h"
#include "i18n/UserErrorText.h"

namespace varnel {

template <typename TResult, typename TCall>
TResult GuardedServerCall(TCall&& call) {
  try {
    return std::forward<TCall>(call)();
  } catch (const std::exception& e) {
    LogLine(std::string("MultiPos: a back-office call failed: ") + e.what());
    TResult result{};
    result.ErrorMessage = dynamic_cast<const ESqlDatabaseError*>(&e) ? UserErrorText(e) : kBadAnswerFormatText;
    return result;
  }
}

}  // namespace varnel
