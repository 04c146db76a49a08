#pragma once
// A request the user started on the UI thread: the exchange runs on a worker
// (RunUserWait) while the UI keeps serving its events, and the client is
// handed back as the exchange left it, raising what Send raised. Off the UI
// thread this is Send itself. A cancelled wait raises like a request that
// got no answer.
#include <exception>
#include <memory>
#include <set>
#include <string>

#include "backoffice/ServerHttpClient.h"
#include "core/AppThread.h"
#include "core/UserWait.h"

namespace varnel {

inline void SendOffUiThread(TServerHttpClient& client, const std::string& method, const std::string& url,
                            const std::string& body, const std::set<int>& accepted, const std::string& waitText) {
  if (!IsMainThread()) {
    client.Send(method, url, body, accepted);
    return;
  }
  struct TExchange {
    TServerHttpClient Client;
    std::exception_ptr Error;
  };
  auto exchange = std::make_shared<TExchange>(TExchange{client, nullptr});
  TUserWork work;
  work.Run = [exchange, method, url, body, accepted] {
    try {
      exchange->Client.Send(method, url, body, accepted);
    } catch (...) {
      exchange->Error = std::current_exception();
    }
  };
  const bool answered = RunUserWait(waitText, std::move(work));
  if (!answered) {
    // The query may carry ids the log should not: the path is enough.
    throw EServerHttpError("request cancelled: " + method + " " + url.substr(0, url.find('?')),
                           TTransportFailure::Other);
  }
  client = exchange->Client;
  if (exchange->Error) std::rethrow_exception(exchange->Error);
}

}  // namespace varnel
