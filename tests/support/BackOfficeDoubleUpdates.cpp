// The back office's tagged documents: the update check and the public AI
// policy, each answered 304 when the request names the current entity tag.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "support/BackOfficeDouble.h"

namespace varnel::test {

void TBackOfficeDouble::ScriptUpdateCheck(const TUpdateCheckScript& script) {
  std::lock_guard<std::mutex> g(lock_);
  updateCheck_ = script;
}

namespace {

// The tag header is set before the comparison, so a 304 carries it as well. An empty tag turns the
// check off: a request without If-None-Match reads as "", which would otherwise equal the empty
// tag and be answered 304. The comparison is on the exact text, quotes included.
void AnswerTagged(const TUpdateCheckScript& script, const httplib::Request& req, httplib::Response& res) {
  if (!script.ETag.empty()) res.set_header("ETag", script.ETag);
  if (!script.ETag.empty() && req.get_header_value("If-None-Match") == script.ETag) {
    res.status = 304;
    return;
  }
  res.status = script.Status;
  // A 204 has no body, so a scripted Body is left out for that status.
  if (script.Status != 204) res.set_content(script.Body, "application/json");
}

}  // namespace

void TBackOfficeDouble::UpdateCheck(const httplib::Request& req, httplib::Response& res) {
  // Held until the answer is complete, so a test that scripts a new answer meanwhile cannot mix
  // its tag with the old body.
  std::lock_guard<std::mutex> g(lock_);
  AnswerTagged(updateCheck_, req, res);
}

void TBackOfficeDouble::ScriptAiConfig(const TUpdateCheckScript& script) {
  std::lock_guard<std::mutex> g(lock_);
  aiConfig_ = script;
}

void TBackOfficeDouble::AiConfig(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  AnswerTagged(aiConfig_, req, res);
}

void TBackOfficeDouble::ScriptAiMirror(int status, const std::string& body) {
  std::lock_guard<std::mutex> g(lock_);
  aiMirror_ = {status, body, ""};
}

void TBackOfficeDouble::AiMirror(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  // Unlike AiConfig, this route needs a store's token, and the scripted status applies only after
  // that check.
  if (!StoreByToken(req.get_header_value("Authorization"))) {
    res.status = 401;
    res.set_content(R"({"message":"unauthorized"})", "application/json");
    return;
  }
  res.status = aiMirror_.Status;
  res.set_content(aiMirror_.Body, "application/json");
}

void TBackOfficeDouble::SetDiagUploadUrl(const std::string& url) {
  std::lock_guard<std::mutex> g(lock_);
  diagUploadUrl_ = url;
}

void TBackOfficeDouble::DiagAndDelivery(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(lock_);
  const bool logUpload = req.path.find("/log-uploads") != std::string::npos;
  // A log upload may come with no Authorization header at all. One that sends a header with an
  // unknown token still gets 401, as does a request for another path without a header.
  if (!StoreByToken(req.get_header_value("Authorization")) && !(logUpload && !req.has_header("Authorization"))) {
    res.status = 401;
    res.set_content(R"({"message":"unauthorized"})", "application/json");
    return;
  }
  res.status = 200;
  // Only this exact path gets the upload address; the others end at the plain ok answer.
  if (req.path == "/api/pos/diag-incidents/log-uploads") {
    nlohmann::json answer;
    answer["data"]["upload_url"] = diagUploadUrl_;
    answer["data"]["expires_at"] = "2025-03-07T15:00:00Z";
    res.set_content(answer.dump(), "application/json");
    return;
  }
  res.set_content(R"({"ok":true})", "application/json");
}

}  // namespace varnel::test
