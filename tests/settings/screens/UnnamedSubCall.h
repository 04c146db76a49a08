#pragma once
// A sub the main approved without a name, asking the main's running hub for
// its tables as a sub without a name of its own does: its role's Korean
// default as its name. The UI thread serves the hub's calls meanwhile.
// The HTTP status of the answer, 0 for none.
#include <QCoreApplication>

#include <chrono>
#include <future>
#include <string>

#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubHttpServer.h"
#include "support/HttpLib.h"

namespace varnel::test {

inline int AskHubAsUnnamedSub(const std::string& terminalId, const std::string& token) {
  TMultiPosSettingsService::UpsertApprovedDevice(terminalId, "", token);
  TLocalHubHttpServer::RefreshAuthSnapshot();
  auto asked = std::async(std::launch::async, [port = TLocalHubHttpServer::ActivePort(), terminalId, token] {
    httplib::Client client("127.0.0.1", port);
    const auto r = client.Get("/hub/v1/tables", httplib::Headers{{"Authorization", "Bearer " + token},
                                                                 {"X-Hub-Terminal-Id", terminalId},
                                                                 {"X-Hub-Terminal-Name", "서브"}});
    return r ? r->status : 0;
  });
  while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return asked.get();
}

}  // namespace varnel::test
