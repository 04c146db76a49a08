/*
 * Turns failures into sentences for the staff. UserErrorText sorts an exception by its type:
 * database errors go on to DatabaseErrorText, transport errors to TransportFailureText, and others
 * show their own trimmed message. ServerStatusText does the same for an HTTP status, where no
 * exception is needed. The sentences are fixed pairs that UiText or UiTextFormat turns into the
 * thread's language at the moment of the call.
 */
#include "i18n/UserErrorText.h"

#include <sqlite3.h>

#include "core/AppLog.h"
#include "core/SqlLayer.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// The English member is also what UiText hands to TranslateFromEnglish, so rewording it changes
// the text that a translation is looked up by.
constexpr TUiTextPair kForeignKeyPair{"다른 기록이 이 항목을 쓰고 있어 바꾸거나 지울 수 없습니다.",
                                      "Other records still use this item, so it cannot be changed or deleted."};
constexpr TUiTextPair kUniquePair{"같은 항목이 이미 있습니다.", "The same entry already exists."};
constexpr TUiTextPair kValuePair{"비어 있거나 허용되지 않는 값이 있습니다.", "A value is missing or not allowed."};
constexpr TUiTextPair kRulePair{"데이터베이스 규칙이 이 변경을 거부했습니다.", "A database rule refused this change."};
constexpr TUiTextPair kBusyPair{"다른 작업이 데이터베이스를 쓰고 있습니다. 잠시 뒤 다시 시도해 주세요.",
                                "Another task is using the database. Try again in a moment."};
constexpr TUiTextPair kReadOnlyPair{"데이터베이스에 쓸 수 없습니다. 데이터 폴더에 쓰기 권한이 있는지 확인해 주세요.",
                                    "The database cannot be written. Check that the data folder can be written to."};
constexpr TUiTextPair kDiskFullPair{"디스크 공간이 부족합니다. 공간을 비운 뒤 다시 시도해 주세요.",
                                    "The disk is full. Free some space and try again."};
constexpr TUiTextPair kFilePair{
    "데이터베이스 파일을 읽거나 쓰지 못했습니다. 프로그램을 다시 시작하고, 계속되면 지원팀에 문의해 주세요.",
    "The database file could not be read or written. Restart the program; if it happens again, contact support."};
constexpr TUiTextPair kDatabasePair{"데이터베이스가 이 작업을 마치지 못했습니다.",
                                    "The database could not complete this action."};
constexpr TUiTextPair kUnknownPair{"알 수 없는 오류가 발생했습니다.", "An unknown error occurred."};
constexpr TUiTextPair kNoAnswerPair{"서버가 제시간에 응답하지 않았습니다. 잠시 후 다시 시도해 주세요.",
                                   "The server did not answer in time. Try again in a moment."};
constexpr TUiTextPair kUnreachablePair{"서버에 연결할 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.",
                                       "The server cannot be reached. Check the internet connection and try again."};
constexpr TUiTextPair kUnknownAddressPair{
    "서버 주소를 찾을 수 없습니다. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.",
    "The server's address could not be found. Check the internet connection and try again."};
constexpr TUiTextPair kInsecurePair{
    "서버와 안전하게 연결하지 못했습니다. 이 PC의 날짜와 시간을 확인한 뒤 다시 시도해 주세요.",
    "A secure connection to the server could not be made. Check this PC's date and time, then try again."};
constexpr TUiTextPair kTransportOtherPair{"서버와 통신하지 못했습니다. 잠시 후 다시 시도해 주세요.",
                                         "The server could not be reached. Try again in a moment."};
constexpr TUiTextPair kSignInExpiredPair{"서버 로그인이 만료되었습니다. 다시 로그인해 주세요.",
                                        "The server sign-in has expired. Please sign in again."};
constexpr TUiTextPair kServerBusyPair{"서버가 혼잡합니다. 잠시 후 다시 시도해 주세요.",
                                     "The server is busy. Try again in a moment."};
// Pairs with a specifier must go through UiTextFormat; plain UiText would show the %d itself. Both
// members need the same specifiers in the same order, as one argument list serves both.
constexpr TUiTextPair kServerFaultPair{"서버에 문제가 있어 요청을 처리하지 못했습니다 (HTTP %d). 잠시 후 다시 시도해 주세요.",
                                      "The server could not handle the request (HTTP %d). Try again in a moment."};
constexpr TUiTextPair kServerRefusedPair{"서버가 요청을 받지 않았습니다 (HTTP %d).",
                                        "The server did not accept the request (HTTP %d)."};
constexpr TUiTextPair kNotCompletedPair{"작업을 완료하지 못했습니다: %s", "The action could not be completed: %s"};

}  // namespace

// The extended code is tried first because it tells constraint failures apart, while the primary
// code only says that some constraint failed. A foreign key refusal has the extended code 787,
// which is 19 + 3 * 256, and gets its own sentence; a trigger's refusal has no case in the first
// switch and ends at kRulePair by way of the primary code 19.
std::string DatabaseErrorText(int code, int extendedCode) {
  switch (extendedCode) {
    case SQLITE_CONSTRAINT_FOREIGNKEY: return UiText(kForeignKeyPair);
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID: return UiText(kUniquePair);
    case SQLITE_CONSTRAINT_CHECK:
    case SQLITE_CONSTRAINT_NOTNULL:
    case SQLITE_CONSTRAINT_DATATYPE: return UiText(kValuePair);
    default: break;
  }
  // SQLite keeps the primary code in the low byte, so the mask also copes with a caller that
  // passes an extended code here: 517 & 0xFF is 5, SQLITE_BUSY.
  switch (code & 0xFF) {
    case SQLITE_CONSTRAINT: return UiText(kRulePair);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return UiText(kBusyPair);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return UiText(kReadOnlyPair);
    case SQLITE_FULL: return UiText(kDiskFullPair);
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM: return UiText(kFilePair);
    default: return UiText(kDatabasePair);
  }
}

// The casts look for the two special types first, since both are std::exceptions and their what()
// would otherwise reach the screen. A message of blanks only counts as none and gives the
// unknown-error text.
std::string UserErrorText(const std::exception& e) {
  if (const auto* db = dynamic_cast<const ESqlDatabaseError*>(&e))
    return DatabaseErrorText(db->ErrorCode(), db->ExtendedCode());
  if (const auto* transport = dynamic_cast<const ETransportError*>(&e)) return TransportFailureText(transport->Failure());
  const std::string message = TrimText(e.what());
  return message.empty() ? UiText(kUnknownPair) : message;
}

// Rethrowing is the only way to get at the exception behind the pointer. A null pointer skips the
// throw, and something thrown that is no std::exception lands in the empty handler; both end at
// the unknown-error text.
std::string UserErrorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return UserErrorText(e);
  } catch (...) {
  }
  return UiText(kUnknownPair);
}

std::string LoggedUserErrorText(const std::string& action, const std::exception& e) {
  // The raw what() is logged before the translation, because UserErrorText drops it for database
  // and transport errors.
  LogLine(action + ": failed: " + e.what());
  return UserErrorText(e);
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new one; until it has a case, it gets the general sentence after the switch.
std::string TransportFailureText(TTransportFailure failure) {
  switch (failure) {
    case TTransportFailure::NoAnswer: return UiText(kNoAnswerPair);
    case TTransportFailure::Unreachable: return UiText(kUnreachablePair);
    case TTransportFailure::UnknownAddress: return UiText(kUnknownAddressPair);
    case TTransportFailure::Insecure: return UiText(kInsecurePair);
    case TTransportFailure::Other: break;
  }
  return UiText(kTransportOtherPair);
}

// The order matters: 401, 419 and 429 lie below 500 and would otherwise be reported as plain
// refusals. So 429 gives the busy text, 503 the fault text with "HTTP 503", and 404 the refusal
// with "HTTP 404". Whatever else is below 500 also counts as a refusal, so call this only for a
// status already known to be a failure.
std::string ServerStatusText(int httpStatus) {
  if (httpStatus == 401 || httpStatus == 419) return UiText(kSignInExpiredPair);
  if (httpStatus == 429) return UiText(kServerBusyPair);
  if (httpStatus >= 500) return UiTextFormat(kServerFaultPair, {httpStatus});
  return UiTextFormat(kServerRefusedPair, {httpStatus});
}

// The reason goes in as an argument and is not joined to the format, so a percent sign in it is
// not part of the format string. It should already be localised, for example by UserErrorText.
std::string UiTextActionNotCompleted(const std::string& reason) { return UiTextFormat(kNotCompletedPair, {reason}); }

}  // namespace varnel
