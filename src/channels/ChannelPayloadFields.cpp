/*
 * Checks a payload in two stages: the free functions vet the document, its channel and its lists,
 * then TPayloadFields reads the members of one entry. Every fault goes into an error text owned by
 * the caller. The reader treats a non-empty text as failed, so it must be empty before the first
 * entry is read. A caller can therefore read all members in a row and test Ok() once at the end.
 */
#include "channels/ChannelPayloadFields.h"

#include "channels/DeliveryMenuNormalizer.h"
#include "core/JsonInput.h"
#include "core/StrUtils.h"

namespace varnel {

bool ParseChannelPayload(const std::string& payloadJson, const char* what, nlohmann::json& root, std::string& error) {
  // Measured before parsing, so an oversized text is refused without being parsed.
  if (payloadJson.size() > kMaxDeliveryPayloadBytes) {
    error = std::string(what) + " is too large";
    return false;
  }
  std::string reason;
  if (!TryParseJsonInput(payloadJson, root, reason, {kMaxDeliveryPayloadBytes, 64}) || !root.is_object()) {
    error = std::string(what) + " is not a JSON object";
    return false;
  }
  return true;
}

// The expected channel must already be trimmed and upper-case, since only the payload's side is
// normalised here.
bool CheckPayloadChannel(const nlohmann::json& root, const std::string& channel, const char* mismatch,
                         std::string& error) {
  auto it = root.find("channel_code");
  if (it == root.end() || it->is_null()) return true;
  if (!it->is_string() || UpperAscii(TrimText(it->get<std::string>())) != channel) {
    error = mismatch;
    return false;
  }
  return true;
}

bool PayloadArray(const nlohmann::json& root, const char* name, const nlohmann::json*& list, std::string& error) {
  static const nlohmann::json kEmpty = nlohmann::json::array();
  auto it = root.find(name);
  if (it == root.end() || it->is_null()) {
    // The list points into root or at this shared empty array; nothing is copied, so root must
    // outlive it.
    list = &kEmpty;
    return true;
  }
  if (!it->is_array()) {
    error = std::string(name) + " must be a list";
    return false;
  }
  list = &*it;
  return true;
}

// Object, name and error text are held by reference or pointer and must outlive the reader.
TPayloadFields::TPayloadFields(const nlohmann::json& object, const char* what, std::string& error)
    : FObject(object), FWhat(what), FError(error) {
  if (!object.is_object() && FError.empty()) FError = std::string("a ") + what + " entry is not an object";
}

const nlohmann::json* TPayloadFields::Member(const char* name) {
  // After a fault each member looks missing, so later reads return their defaults.
  if (!Ok() || !FObject.is_object()) return nullptr;
  auto it = FObject.find(name);
  return it == FObject.end() || it->is_null() ? nullptr : &*it;
}

void TPayloadFields::Fail(const char* name, const char* problem) {
  // Keeps the first fault; later ones are dropped.
  if (Ok()) FError = std::string(FWhat) + " " + name + " " + problem;
}

std::string TPayloadFields::Text(const char* name) {
  const nlohmann::json* v = Member(name);
  if (!v) return "";
  if (v->is_string()) return v->get<std::string>();
  // An id sent as 12345 becomes "12345"; fractions and booleans are refused.
  if (v->is_number_integer()) return v->dump();
  Fail(name, "must be text");
  return "";
}

std::string TPayloadFields::RequiredText(const char* name) {
  std::string text = TrimText(Text(name));
  // A wrong type has already set the error by now, so "is missing" does not replace it.
  if (text.empty()) Fail(name, "is missing");
  return text;
}

int64_t TPayloadFields::Integer(const char* name, int64_t min, int64_t max, int64_t fallback) {
  const nlohmann::json* v = Member(name);
  if (!v) return fallback;
  if (!v->is_number_integer()) {
    Fail(name, "must be a whole number");
    return fallback;
  }
  // Checked before the signed conversion, which would turn 18446744073709551615 into -1 and could
  // let it pass the range test.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(max)) {
    Fail(name, "is out of range");
    return fallback;
  }
  const int64_t n = v->get<int64_t>();
  if (n < min || n > max) {
    Fail(name, "is out of range");
    return fallback;
  }
  return n;
}

bool TPayloadFields::Flag(const char* name) {
  const nlohmann::json* v = Member(name);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  // 0 is false and any other whole number true; the text "true" is refused.
  if (v->is_number_integer()) return v->get<int64_t>() != 0;
  Fail(name, "must be true or false");
  return false;
}

}  // namespace varnel
