#pragma once
// What the staff reads when an action fails: a database refusal becomes the
// program's own sentence for its cause (the database's text belongs in the
// log only); any other failure keeps its message.
#include <exception>
#include <string>

namespace varnel {

// The sentence for a refusal of the database, by SQLite's primary and
// extended result codes.
std::string DatabaseErrorText(int code, int extendedCode);

// The reason to show for an exception: DatabaseErrorText for a database
// error, else its message (a fixed text when it has none).
std::string UserErrorText(const std::exception& e);
// The same for a caught exception of any kind.
std::string UserErrorText(const std::exception_ptr& error);
// UserErrorText for a failure a screen will show, with the exception's own
// text logged under the action's name first (the database's words go to the
// log, not to the staff).
std::string LoggedUserErrorText(const std::string& action, const std::exception& e);

// How a request to the server failed on its way, as its transport tells it.
enum class TTransportFailure {
  NoAnswer,        // connected, but no answer came in time
  Unreachable,     // refused, or no connection in time
  UnknownAddress,  // the server's name did not resolve
  Insecure,        // no trusted secure connection
  Other,
};
// The sentence for a request that failed so; the transport's own words
// belong in the log.
std::string TransportFailureText(TTransportFailure failure);

// The exception display's sentence: "The action could not be completed: "
// and the reason.
std::string UiTextActionNotCompleted(const std::string& reason);

}  // namespace varnel
