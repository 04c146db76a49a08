/*
 * Checks clock stamps, timestamp parsing, zone naming, id generation and the rule that blank text
 * is stored as NULL. The clock tests fix the time zone first and, where the current instant
 * matters, install a fake clock through SetAppClockSource, which has to be cleared before the fake
 * goes out of scope. Parsing cases need only the zone, since the instant comes from the text
 * itself. The database test writes its rows inside DbWrite, then queries them back to see what was
 * really stored.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/AppClock.h"
#include "core/TimeZoneName.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Turns a refusal into the ordinary string "<unread>", so a table of cases can hold good and bad
// input side by side. The default pattern has no fraction field, which is why "09:05:27.870" is
// expected as "09:05:27". In these patterns "nn" stands for minutes, as "mm" is the month.
std::string ReadAs(const std::string& text, const std::string& pattern = "yyyy-mm-dd hh:nn:ss") {
  TDateTime v = 0;
  if (!TAppClock::TryParseTimestamp(text, v)) return "<unread>";
  return FormatDateTime(pattern, v);
}

TEST(AppClockTest, StampsOfTheClock) {
  // POSIX zone strings count hours west of Greenwich as positive, so "KST-9" means nine hours
  // ahead of UTC.
  TScopedTimeZone tz("KST-9");
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetUnixMs(1741910727000LL);  // 2025-03-14 00:05:27 UTC
  EXPECT_EQ(TAppClock::NowIso(), "2025-03-14T09:05:27");
  EXPECT_EQ(TAppClock::NowUtcIso(), "2025-03-14T00:05:27Z");
  EXPECT_EQ(TAppClock::UtcOffsetMinutes(), 540);
  EXPECT_EQ(TAppClock::NowLocalWithOffsetText(), "2025-03-14 09:05:27 (UTC+09:00)");
  // The fake is a local of this test, so the global source must let go of it before the function
  // returns.
  SetAppClockSource(nullptr);
}

TEST(AppClockTest, ReadsStoredAndServerStampsIntoLocalTime) {
  TScopedTimeZone tz("KST-9");
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"2025-03-14T09:05:27", "2025-03-14 09:05:27"},
      {"2025-03-14 09:05:27", "2025-03-14 09:05:27"},
      {"2025-03-14 09:05:27.870", "2025-03-14 09:05:27"},
      {"  2025-03-14 09:05:27 \t", "2025-03-14 09:05:27"},
      {"2025-03-14T00:05:27Z", "2025-03-14 09:05:27"},
      {"2025-03-14T09:05:27+09:00", "2025-03-14 09:05:27"},
      {"2025-03-14T02:05:27+0200", "2025-03-14 09:05:27"},
      {"2025-03-13T19:05:27-05", "2025-03-14 09:05:27"},
      // The offset after a fraction is applied, not dropped.
      {"2025-03-14T09:05:27.870+09:00", "2025-03-14 09:05:27"},
      {"2025-03-14T00:05:27.5Z", "2025-03-14 09:05:27"},
      {"2025-03-14T09:05", "2025-03-14 09:05:00"},
      {"20250314T090527", "2025-03-14 09:05:27"},
      {"2025/03/14 09:05:27", "2025-03-14 09:05:27"},
      {"2025-02-30 10:00:00", "<unread>"},
      {"2025-03-14t09:05:27", "<unread>"},
      {"", "<unread>"},
      {"   ", "<unread>"},
      {"yesterday", "<unread>"},
  };
  // The cases with an offset or a Z name the same second in different ways.
  // "2025-03-13T19:05:27-05" is 00:05:27 UTC on the 14th, which nine hours later reads 09:05:27,
  // so the date has to roll over too. Text without an offset is taken as local time already.
  for (const auto& c : cases) EXPECT_EQ(ReadAs(c.text), c.expect) << c.text;
}

TEST(AppClockTest, ConversionUsesTheZoneRulesOfThatInstant) {
  // New York: daylight saving in July, standard time in January.
  TScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(ReadAs("2025-07-01T12:00:00Z"), "2025-07-01 08:00:00");
  EXPECT_EQ(ReadAs("2025-01-15T12:00:00Z"), "2025-01-15 07:00:00");
  // 12:00 at +02:00 is 10:00 UTC, and July in New York is four hours behind that, hence 06:00.
  EXPECT_EQ(ReadAs("2025-07-01T12:00:00+02:00"), "2025-07-01 06:00:00");
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetUnixMs(1751371200000LL);  // 2025-07-01 12:00 UTC
  // The offset follows the instant the clock reports, not the date on which the test runs: -240
  // minutes in July, -300 in January.
  EXPECT_EQ(TAppClock::UtcOffsetMinutes(), -240);
  clock.SetUnixMs(1736942400000LL);  // 2025-01-15 12:00 UTC
  EXPECT_EQ(TAppClock::UtcOffsetMinutes(), -300);
  SetAppClockSource(nullptr);
}

TEST(AppClockTest, FormatsOffsetsAndReformatsText) {
  struct Case {
    int minutes;
    const char* text;
  } cases[] = {{540, "UTC+09:00"}, {-210, "UTC-03:30"}, {0, "UTC+00:00"}, {330, "UTC+05:30"}, {-480, "UTC-08:00"}};
  // The sign belongs to the whole offset: -210 is minus 3 hours 30 minutes and prints as "-03:30".
  // Zero takes a plus sign.
  for (const auto& c : cases) EXPECT_EQ(TAppClock::FormatUtcOffset(c.minutes), c.text);

  TScopedTimeZone tz("KST-9");
  EXPECT_EQ(TAppClock::FormatTimestampText("2025-03-14T00:05:27Z", "mm/dd hh:nn"), "03/14 09:05");
  // Text that cannot be read as a time comes back trimmed instead of raising an error, so blank
  // text gives an empty string.
  EXPECT_EQ(TAppClock::FormatTimestampText("  not a time  ", "yyyy"), "not a time");
  EXPECT_EQ(TAppClock::FormatTimestampText("   ", "yyyy"), "");
  EXPECT_EQ(FormatDateTime("yyyymmdd\"T\"hh:nn:ss.zzz", EncodeDateTime({2025, 3, 4, 5, 6, 7, 8})),
            "20250304T05:06:07.008");
}

TEST(AppClockTest, NamesTheSystemsTimeZone) {
  struct Case {
    const char* tz;
    const char* name;
  } cases[] = {{":Asia/Seoul", "Asia/Seoul"},
               {"Europe/Berlin", "Europe/Berlin"},
               {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
               {"KST-9", "KST"},
               {"EST5EDT,M3.2.0,M11.1.0", nullptr}};
  for (const auto& c : cases) {
    TScopedTimeZone tz(c.tz);
    const std::string name = LocalTimeZoneName();
    // The last zone has two abbreviations, and which one applies depends on the day the test runs,
    // so either is accepted.
    if (c.name)
      EXPECT_EQ(name, c.name) << c.tz;
    else
      EXPECT_TRUE(name == "EST" || name == "EDT") << c.tz << ": " << name;
  }
}

TEST(AppClockTest, NewIdsAreLowerCaseGuids) {
  // The fixed 4 is the version digit of a random UUID, and [89ab] holds its variant bits.
  const std::regex guid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    std::string id = TAppId::NewId();
    ASSERT_TRUE(std::regex_match(id, guid)) << id;
    seen.insert(id);
  }
  // The set drops repeats, so a full count means that no id came twice.
  EXPECT_EQ(seen.size(), 2000u);
}

class AppDbUtilsTest : public DatabaseTest {};

TEST_F(AppDbUtilsTest, TextOrNullKeepsTextUntrimmedAndBlankBecomesNull) {
  DbWrite([] { ExecSqlDirect(dmDatabase->Connection(), "CREATE TABLE t (id INTEGER, v TEXT, n INTEGER)"); });
  struct Case {
    int id;
    const char* text;
    bool isNull;
  } cases[] = {{1, "   ", true}, {2, " A1 ", false}, {3, "", true}, {4, "\t\r\n", true}};
  DbWrite([&] {
    for (const auto& c : cases) {
      auto q = dmDatabase->NewQuery();
      q->SetSql("INSERT INTO t (id, v, n) VALUES (:id, :v, :n)");
      q->ParamByName("id").SetAsInteger(c.id);
      TAppDbUtils::SetParamTextOrNull(q->ParamByName("v"), c.text);
      TAppDbUtils::SetParamNull(q->ParamByName("n"), TFieldType::ftLargeint);
      q->ExecSQL();
    }
  });
  for (const auto& c : cases) {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT v, n FROM t WHERE id = :id");
    q->ParamByName("id").SetAsInteger(c.id);
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("v").IsNull(), c.isNull) << c.id;
    // A blank value has no text to compare. For " A1 " the outer spaces must survive, as blankness
    // decides only between NULL and text.
    if (!c.isNull) {
      EXPECT_EQ(q->FieldByName("v").AsString(), c.text);
    }
    EXPECT_TRUE(q->FieldByName("n").IsNull());
  }
  dmDatabase->ResetToIdle();
}

}  // namespace
}  // namespace varnel::test
