/*
 * Checks the conversions between text and the role and device status enums, in both directions.
 * Parsing ignores letter case and surrounding blanks, and a word it doesn't know gives Standalone
 * or None instead of an error.
 */
#include <gtest/gtest.h>

#include "hub/types/MultiPosTypes.h"

namespace varnel {
namespace {

TEST(MultiPosTypes, RoleAndStatusTextsRoundTripAndUnknownWordsFallBack) {
  // The whole word has to match: "subs" begins with a known word but still gives Standalone.
  const std::pair<const char*, TMultiPosRole> roles[] = {
      {"main", TMultiPosRole::Main},  {" MAIN ", TMultiPosRole::Main},        {"Sub\t", TMultiPosRole::Sub},
      {"", TMultiPosRole::Standalone}, {"hub", TMultiPosRole::Standalone}, {"subs", TMultiPosRole::Standalone}};
  for (const auto& [text, role] : roles) EXPECT_EQ(TextToMultiPosRole(text), role) << '"' << text << '"';
  EXPECT_EQ(MultiPosRoleToText(TMultiPosRole::Main), "main");
  EXPECT_EQ(MultiPosRoleToText(TMultiPosRole::Sub), "sub");
  // A number cast into the enum still yields a word, so writing a role has no failing case.
  EXPECT_EQ(MultiPosRoleToText(static_cast<TMultiPosRole>(9)), "standalone");

  const std::pair<const char*, TMultiPosDeviceStatus> statuses[] = {
      {"pending", TMultiPosDeviceStatus::Pending},   {"APPROVED ", TMultiPosDeviceStatus::Approved},
      {" Rejected", TMultiPosDeviceStatus::Rejected}, {"revoked", TMultiPosDeviceStatus::Revoked},
      {"none", TMultiPosDeviceStatus::None},         {"approve", TMultiPosDeviceStatus::None},
      {"cancelled", TMultiPosDeviceStatus::None},    {"", TMultiPosDeviceStatus::None}};
  for (const auto& [text, status] : statuses)
    EXPECT_EQ(TextToMultiPosDeviceStatus(text), status) << '"' << text << '"';
  // The parser has to accept each word the writer produces for these five statuses.
  for (auto s : {TMultiPosDeviceStatus::None, TMultiPosDeviceStatus::Pending, TMultiPosDeviceStatus::Approved,
                 TMultiPosDeviceStatus::Rejected, TMultiPosDeviceStatus::Revoked})
    EXPECT_EQ(TextToMultiPosDeviceStatus(MultiPosDeviceStatusToText(s)), s);
  EXPECT_EQ(MultiPosDeviceStatusToText(static_cast<TMultiPosDeviceStatus>(7)), "none");
}

}  // namespace
}  // namespace varnel
