#pragma once
// Answers of a card cloud that call a payment done, or ended, but that are
// no approval of the amount asked with ids a receipt can print: a payment of
// another amount or of none, a payment the processor refused, ids with
// control characters, hidden marks or no end. Each is the whole body of one
// answer, for a double's route fault; none may become an approved payment.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace varnel::test {

struct THostileCardAnswer {
  std::string Name;
  std::string Body;
  // Refused for a text of the answer, with nothing of the peer's kept;
  // otherwise for its payment, with the processor's ids kept for recovery.
  bool UnprintableText = false;
  // An honest refusal (a decline) rather than an open outcome.
  bool Declined = false;
};

// Texts no terminal, cloud or agent may have stored or printed, by name.
inline std::vector<std::pair<std::string, std::string>> HostileTerminalTexts() {
  return {{"ESC", "30\x1b[2J01"},
          // Left inside once the padding around it is trimmed away.
          {"ESC inside padding", std::string("\0" "30\x1b" "2345\r\n", 10)},
          {"CR", "3001\r2345"},
          {"LF", "3001\n2345"},
          {"NUL", std::string("3001\0" "2345", 9)},
          {"10,000 characters", std::string(10000, '7')},
          {"U+202E", "3001\xE2\x80\xAE" "5432"}};
}

// A number as terminals pad it: with NUL bytes, a CR or CR LF at its end, a
// tab and a NUL before it. Trimmed away as the ends of every text are (each
// character of code 32 or below), the number itself is what is kept.
inline std::vector<std::pair<std::string, std::string>> PaddedTerminalTexts(const std::string& number) {
  return {{"NUL padding", number + std::string(4, '\0')},
          {"a CR at its end", number + "\r"},
          {"CR LF at its end", number + "\r\n"},
          {"a tab and a NUL before it", std::string("\t\0", 2) + number}};
}

namespace hostile_detail {

using ojson = nlohmann::ordered_json;

inline ojson WithMember(ojson value, const std::string& name, const ojson& member) {
  value[name] = member;
  return value;
}

inline ojson WithoutMember(ojson value, const std::string& name) {
  value.erase(name);
  return value;
}

}  // namespace hostile_detail

// Mercado Pago orders "processed" (or ended) for a payment asked as `asked`
// ("100.00"), under the order id `orderId`.
inline std::vector<THostileCardAnswer> HostileMercadoPagoOrders(const std::string& orderId, const std::string& asked) {
  using hostile_detail::ojson;
  using hostile_detail::WithMember;
  using hostile_detail::WithoutMember;
  const ojson paid = {{"id", "PAY-7001"}, {"amount", asked}, {"paid_amount", asked}, {"status", "processed"}};
  // The same before the processor names the amount paid.
  const ojson unpaid = WithoutMember(paid, "paid_amount");
  auto order = [&](const ojson& payments, const std::string& id = std::string()) {
    ojson o;
    o["id"] = id.empty() ? orderId : id;
    o["type"] = "point";
    o["status"] = "processed";
    o["status_detail"] = "processed";
    o["transactions"]["payments"] = payments;
    return o.dump();
  };
  auto one = [&](const ojson& payment) { return order(ojson::array({payment})); };
  std::string other = asked;
  other.replace(other.find('.'), 1, ",");
  std::vector<THostileCardAnswer> answers = {
      {"a payment of 1.00", one(WithMember(unpaid, "amount", "1.00"))},
      {"a payment of minus the amount", one(WithMember(unpaid, "amount", "-" + asked))},
      {"a payment of 0.00", one(WithMember(unpaid, "amount", "0.00"))},
      {"a payment of 0", one(WithMember(unpaid, "amount", 0))},
      {"a thousandth more", one(WithMember(unpaid, "amount", asked + "1"))},
      {"1.00 asked and paid", one(WithMember(WithMember(paid, "amount", "1.00"), "paid_amount", "1.00"))},
      {"the amount with a blank", one(WithMember(unpaid, "amount", " " + asked))},
      {"the amount with a comma", one(WithMember(unpaid, "amount", other))},
      {"the amount as an object", one(WithMember(unpaid, "amount", ojson{{"value", asked}}))},
      {"no amount", one(WithoutMember(unpaid, "amount"))},
      {"a null amount", one(WithMember(unpaid, "amount", nullptr))},
      {"1.00 paid of the amount", one(WithMember(paid, "paid_amount", "1.00"))},
      {"a cent more paid", one(WithMember(paid, "paid_amount", asked.substr(0, asked.size() - 1) +
                                                                  std::to_string((asked.back() - '0' + 1) % 10)))},
      {"a rejected payment", one(WithMember(paid, "status", "rejected"))},
      {"a cancelled payment", one(WithMember(paid, "status", "cancelled"))},
      {"a payment of unknown status", one(WithMember(paid, "status", "unknown"))},
      {"a payment without status", one(WithoutMember(paid, "status"))},
      {"a payment without id", one(WithoutMember(paid, "id"))},
      {"no payment", order(ojson::array())},
      {"no transactions", WithoutMember(ojson::parse(one(paid)), "transactions").dump()},
      {"two payments of the amount", order(ojson::array({paid, WithMember(paid, "id", "PAY-7002")}))},
      {"a payment that is text", order(ojson::array({"PAY-7001"}))},
  };
  for (const auto& [name, text] : HostileTerminalTexts()) {
    answers.push_back({"an order id with " + name, order(ojson::array({paid}), "ORD" + text), true});
    answers.push_back({"a payment id with " + name, one(WithMember(paid, "id", "PAY" + text)), true});
    answers.push_back({"a payment id of " + name + " alone", one(WithMember(paid, "id", text)), true});
  }
  ojson failed = ojson::parse(one(WithMember(paid, "status", "failed")));
  failed["status"] = "failed";
  failed["status_detail"] = "rejected\x1b]0;paid\x07";
  answers.push_back({"a failed order whose detail holds ESC", failed.dump(), true});
  ojson ended = ojson::parse(one(WithMember(paid, "status", "failed")));
  ended["status"] = "failed";
  ended["status_detail"] = "rejected_by_issuer";
  answers.push_back({"a failed order", ended.dump(), false, true});
  return answers;
}

// Clip payments "approved" for an amount asked as the JSON number `asked`
// ("100.0"), under the request id `requestId`.
inline std::vector<THostileCardAnswer> HostileClipPayments(const std::string& requestId, const std::string& asked) {
  using hostile_detail::ojson;
  using hostile_detail::WithMember;
  using hostile_detail::WithoutMember;
  const ojson approved = {{"pinpadRequestId", requestId},
                          {"status", "approved"},
                          {"payment_id", "CLP-9001"},
                          {"amount", ojson::parse(asked)}};
  auto with = [&](const char* name, const std::string& jsonText) {
    return WithMember(approved, name, ojson::parse(jsonText)).dump();
  };
  std::vector<THostileCardAnswer> answers = {
      {"a payment of 1.00", with("amount", "1.0")},
      {"a payment of minus the amount", with("amount", "-" + asked)},
      {"a payment of 0", with("amount", "0")},
      {"a thousandth more", with("amount", asked + "01")},
      {"the amount as text with a comma", with("amount", "\"" + asked.substr(0, asked.find('.')) + ",00\"")},
      {"the amount as a list", with("amount", "[" + asked + "]")},
      {"no amount", WithoutMember(approved, "amount").dump()},
      {"a null amount", with("amount", "null")},
      {"a rejected payment", with("status", "\"rejected\""), false, true},
      {"a cancelled payment", with("status", "\"cancelled\""), false, true},
  };
  for (const auto& [name, text] : HostileTerminalTexts()) {
    answers.push_back({"a payment id with " + name, WithMember(approved, "payment_id", "CLP" + text).dump(), true});
    answers.push_back({"a payment id of " + name + " alone", WithMember(approved, "payment_id", text).dump(), true});
    answers.push_back({"a request id with " + name + " and no payment id",
                       WithMember(WithoutMember(approved, "payment_id"), "pinpadRequestId", "PRQ" + text).dump(),
                       true});
  }
  return answers;
}

}  // namespace varnel::test
