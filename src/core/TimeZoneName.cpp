#include "core/TimeZoneName.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/StrUtils.h"

namespace varnel {

namespace {
// "…/zoneinfo/Asia/Seoul" gives "Asia/Seoul"; other text stays as it is.
std::string ZoneFromPath(const std::string& path) {
  static const std::string kMarker = "zoneinfo/";
  const size_t at = path.rfind(kMarker);
  return at == std::string::npos ? path : path.substr(at + kMarker.size());
}

std::string Abbreviation() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) && local.tm_zone) return TrimText(local.tm_zone);
  return std::string();
}
}  // namespace

std::string LocalTimeZoneName() {
  if (const char* tz = std::getenv("TZ")) {
    std::string name = TrimText(tz);
    if (!name.empty() && name[0] == ':') name = name.substr(1);
    // A zone name or file; a rule such as "KST-9" is named by its abbreviation below.
    if (name.find('/') != std::string::npos) return ZoneFromPath(name);
    if (!name.empty()) return Abbreviation();
  }
  {
    std::ifstream in("/etc/timezone");
    std::string line;
    if (in && std::getline(in, line) && !TrimText(line).empty()) return TrimText(line);
  }
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec && target.string().find("zoneinfo/") != std::string::npos) return ZoneFromPath(target.string());
  return Abbreviation();
}

}  // namespace varnel
