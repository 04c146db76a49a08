#include "hub/server/HubJson.h"

#include <cmath>
#include <limits>

namespace varnel {

namespace {

const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A JSON number as a 64-bit integer: fractions are cut toward zero; values
// outside the range do not count.
bool NumberToInt64(const nlohmann::json& v, int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // 2^63 is the first double above the range.
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

}  // namespace

std::string HubJsonText(const nlohmann::json& object, const char* name) {
  const nlohmann::json* v = Member(object, name);
  if (!v || v->is_null()) return std::string();
  if (v->is_string()) return v->get<std::string>();
  return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool HubJsonHas(const nlohmann::json& object, const char* name) { return Member(object, name) != nullptr; }

bool HubJsonTryInt64(const nlohmann::json& object, const char* name, int64_t& value) {
  const nlohmann::json* v = Member(object, name);
  return v && NumberToInt64(*v, value);
}

int64_t HubJsonInt64(const nlohmann::json& object, const char* name, int64_t fallback) {
  int64_t v = 0;
  return HubJsonTryInt64(object, name, v) ? v : fallback;
}

int32_t HubJsonInt32(const nlohmann::json& object, const char* name, int32_t fallback) {
  const nlohmann::json* v = Member(object, name);
  if (!v || !v->is_number()) return fallback;
  int64_t i = 0;
  if (!NumberToInt64(*v, i)) {
    const double d = v->get<double>();
    if (std::isnan(d)) return fallback;
    return d < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  if (i < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (i > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(i);
}

bool HubJsonFlag(const nlohmann::json& object, const char* name) {
  const nlohmann::json* v = Member(object, name);
  return v && v->is_boolean() && v->get<bool>();
}

std::string HubJsonDump(const nlohmann::ordered_json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace varnel
