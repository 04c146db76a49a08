#pragma once
// A scripted channel adapter: a shell script installed as the scraper's
// adapter program. It keeps the request line it read from stdin, waits
// while its hold file exists, then prints the answer lines the test set.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "channels/ChannelScraperService.h"
#include "support/TestEnv.h"

namespace varnel::test {

class TScriptedChannelAdapter {
 public:
  explicit TScriptedChannelAdapter(const std::string& folder) : folder_(folder) {
    const std::string script = folder_ + "/adapter.sh";
    WriteFileBytes(script, "#!/bin/sh\ncat > '" + folder_ + "/request.json'\nwhile [ -e '" + folder_ +
                               "/hold' ]; do sleep 0.02; done\ncat '" + folder_ + "/answer.txt'\n");
    ::chmod(script.c_str(), 0700);
    Answer("");
    TChannelScraperService::SetAdapterPath(script);
  }
  ~TScriptedChannelAdapter() {
    Release();
    TChannelScraperService::SetAdapterPath("");
  }
  // The lines the adapter prints (each already a JSON text or not).
  void Answer(const std::string& lines) { WriteFileBytes(folder_ + "/answer.txt", lines); }
  // A progress line, then a result line with the given members (a JSON
  // object's inside, on as many lines as the test likes).
  void AnswerResult(const std::string& members) {
    nlohmann::json result = nlohmann::json::parse("{" + members + "}");
    result["type"] = "result";
    Answer("{\"type\":\"progress\",\"message\":\"signing in\"}\n" + result.dump() + "\n");
  }
  void Hold() { WriteFileBytes(folder_ + "/hold", "1"); }
  void Release() { std::remove((folder_ + "/hold").c_str()); }
  std::string Request() const { return ReadFileBytes(folder_ + "/request.json"); }

  // The finished task's result (waits up to 10 s).
  static bool Await(TChannelScraperTaskResult& r) {
    for (int i = 0; i < 1000; ++i) {
      if (TChannelScraperService::TryTakeResult(r)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::string folder_;
};

}  // namespace varnel::test
