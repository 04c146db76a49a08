#pragma once
// What the staff reads when an action fails: a database refusal, and a
// request that failed on its way, become the program's own sentence for
// their cause (the database's and the transport's words belong in the log
// only); any other failure keeps its message.
#include <exception>
#include <string>

#include "core/TransportError.h"

namespace varnel {

// The sentence for a refusal of the database, by SQLite's primary and
// extended result codes.
std::string DatabaseErrorText(int code, int extendedCode);

// The reason to show for an exception: DatabaseErrorText for a database
// error, TransportFailureText for a transport's, else its message (a fixed
// text when it has none).
std::string UserErrorText(const std::exception& e);
// The same for a caught exception of any kind.
std::string UserErrorText(const std::exception_ptr& error);
// UserErrorText for a failure a screen will show, with the exception's own
// text logged under the action's name first (the database's words go to the
// log, not to the staff).
std::string LoggedUserErrorText(const std::string& action, const std::exception& e);

// The sentence for a request that failed so; the transport's own words
// belong in the log.
std::string TransportFailureText(TTransportFailure failure);
// The sentence for an answer of the server that refused or failed the
// request, by its status (a sign-in that expired, a busy server, a fault of
// the server, a refusal); the server's own words belong in the log.
std::string ServerStatusText(int httpStatus);

// The exception display's sentence: "The action could not be completed: "
// and the reason.
std::string UiTextActionNotCompleted(const std::string& reason);

}  // namespace varnel
