// The back office's update routes: the update check with its entity tag.
#include <httplib.h>

#include "support/BackOfficeDouble.h"

namespace varnel::test {

void TBackOfficeDouble::ScriptUpdateCheck(const TUpdateCheckScript& script) {
  std::lock_guard<std::mutex> g(lock_);
  updateCheck_ = script;
}

void TBackOfficeDouble::UpdateCheck(const httplib::Request& req, httplib::Response& res) {
  TUpdateCheckScript script;
  {
    std::lock_guard<std::mutex> g(lock_);
    script = updateCheck_;
  }
  if (!script.ETag.empty()) res.set_header("ETag", script.ETag);
  if (!script.ETag.empty() && req.get_header_value("If-None-Match") == script.ETag) {
    res.status = 304;
    return;
  }
  res.status = script.Status;
  if (script.Status != 204) res.set_content(script.Body, "application/json");
}

}  // namespace varnel::test
