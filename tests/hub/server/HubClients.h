#pragma once
// Three real HTTP clients of the hub for the tests: the program's libcurl
// client, Python's http.client and the curl program (both run by argument
// vector, never through a shell). Each sends one request and gives the
// status and the body.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpClient.h"
#include "core/StrUtils.h"
#include "support/ExternalTools.h"

namespace varnel::test {

struct THubCall {
  std::string Method;
  std::string Path;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
};

// With the two tools, Status stays 0 whenever Error is set; an HTTP refusal such as 404 is still
// an answer, with its status and an empty Error.
struct THubAnswer {
  int Status = 0;
  std::string Body;
  std::string Error;
};

enum class THubClientKind { Libcurl, Python, Curl };

inline const char* ClientName(THubClientKind kind) {
  switch (kind) {
    case THubClientKind::Libcurl:
      return "libcurl";
    case THubClientKind::Python:
      return "python http.client";
    default:
      return "curl";
  }
}

inline THubAnswer CallWithLibcurl(int port, const THubCall& call) {
  TServerHttpClient http;
  http.UseFailover = false;
  http.BypassProxy = true;
  http.ConnectTimeoutMs = 5000;
  http.IoTimeoutMs = 30000;
  for (const auto& [name, value] : call.Headers) http.SetRequestHeader(name, value);
  THubAnswer a;
  try {
    http.Send(call.Method, "http://127.0.0.1:" + std::to_string(port) + call.Path, call.Body, {});
  } catch (const std::exception& e) {
    a.Error = e.what();
  }
  // Read after a throw as well, so whatever status and body the client object holds go back
  // together with Error.
  a.Status = http.ResponseCode();
  a.Body = http.ResponseBody();
  return a;
}

// The status goes through the text layer and the body through the raw buffer beneath it. Without
// the flush between them the body could come out first and be taken for the status line.
inline const char* kPythonClient = R"PY(
import sys, json, http.client
host, port, method, path, headers, body = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], json.loads(sys.argv[5]), sys.argv[6]
c = http.client.HTTPConnection(host, port, timeout=30)
c.request(method, path, body=body.encode('utf-8', 'surrogateescape') if body else None, headers=headers)
r = c.getresponse()
sys.stdout.write(str(r.status) + "\n")
sys.stdout.flush()
sys.stdout.buffer.write(r.read())
)PY";

// Splits "<first line>\n<rest>" (Python) or "<rest>\n<last line>" (curl).
inline THubAnswer FromToolOutput(const TChildProcessResult& r, bool statusFirst) {
  THubAnswer a;
  if (!r.Started || r.TimedOut || r.ExitCode != 0) {
    a.Error = "tool failed: " + r.Error + " exit=" + std::to_string(r.ExitCode) + " " + r.StdOut;
    return a;
  }
  const std::string& out = r.StdOut;
  // The body may hold newlines itself, so the cut is at the status's end of the output:
  // "200\na\nb" from Python gives body "a\nb", and "a\nb\n200" from curl gives the same.
  const size_t nl = statusFirst ? out.find('\n') : out.rfind('\n');
  if (nl == std::string::npos) {
    a.Error = "no status in: " + out;
    return a;
  }
  const std::string status = statusFirst ? out.substr(0, nl) : out.substr(nl + 1);
  a.Body = statusFirst ? out.substr(nl + 1) : out.substr(0, nl);
  a.Status = TryStrToInt(TrimText(status)).value_or(0);
  return a;
}

inline THubAnswer CallWithPython(int port, const THubCall& call) {
  nlohmann::json headers = nlohmann::json::object();
  // A JSON object holds one value per name, so of two headers with the same name the last wins
  // here, while curl gets both.
  for (const auto& [name, value] : call.Headers) headers[name] = value;
  return FromToolOutput(RunTool({FindDebianPython(), "-c", kPythonClient, "127.0.0.1", std::to_string(port),
                                 call.Method, call.Path, headers.dump(), call.Body},
                                60000),
                        true);
}

inline THubAnswer CallWithCurl(int port, const THubCall& call) {
  // -g keeps curl from expanding brackets and braces in the path. Without --fail an HTTP error
  // status still exits with 0.
  std::vector<std::string> argv{FindProgram("curl"), "-s", "-S", "-g", "--noproxy", "*", "--max-time", "30",
                                "-X", call.Method, "-o", "-", "-w", "\n%{http_code}"};
  for (const auto& [name, value] : call.Headers) {
    argv.push_back("-H");
    // curl drops a header given as "name:" with nothing after it; "name;" sends it with an empty
    // value.
    argv.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  if (!call.Body.empty()) {
    argv.push_back("--data-raw");  // never "@file"
    argv.push_back(call.Body);
  }
  argv.push_back("http://127.0.0.1:" + std::to_string(port) + call.Path);
  return FromToolOutput(RunTool(argv, 60000), false);
}

inline THubAnswer CallHub(THubClientKind kind, int port, const THubCall& call) {
  switch (kind) {
    case THubClientKind::Libcurl:
      return CallWithLibcurl(port, call);
    case THubClientKind::Python:
      return CallWithPython(port, call);
    default:
      return CallWithCurl(port, call);
  }
}

inline std::pair<std::string, std::string> Bearer(const std::string& token) { return {"Authorization", "Bearer " + token}; }

}  // namespace varnel::test
