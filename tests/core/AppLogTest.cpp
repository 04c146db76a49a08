/*
 * Writes through the log's public calls and reads the files back, so the assertions are on bytes,
 * lines and file names and not on internal state. Tests that depend on time install a fake clock
 * first and then set its local time, which makes stamps, day files and repeat windows exact.
 * Repeat counts reach the file only when a window has ended and a later call writes them, or at
 * CloseLogStream, so the order of advancing the clock, logging and reading decides what a test
 * sees. NonEmptyLines and LogFileNames turn the text and the folder into lists that are compared
 * by index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class AppLogTest : public DataDirTest {};

TEST_F(AppLogTest, LinesHaveTheStampFormatUtf8AndCrLf) {
  LogLine("ServerSessionService: reset non-official server endpoint and cleared session");
  LogLine("");
  LogLine("한글 메시지");
  LogLine("first\r\nsecond");
  std::string log = ReadLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  std::vector<std::string> lines;
  size_t start = 0;
  // start steps past each CR LF found, so after the loop it equals the file size only if nothing
  // follows the last line end. A lone CR or LF does not split here, which is what lets the fourth
  // message be checked as one line.
  for (size_t pos; (pos = log.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(log.substr(start, pos - start));
  EXPECT_EQ(start, log.size()) << "every line ends with CR LF";
  ASSERT_EQ(lines.size(), 4u);
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
  EXPECT_TRUE(std::regex_search(lines[0], stamp));
  EXPECT_TRUE(EndsWith(lines[0], " ServerSessionService: reset non-official server endpoint and cleared session"));
  EXPECT_EQ(lines[1].size(), 24u) << "an empty message leaves the stamp and one blank";
  EXPECT_TRUE(EndsWith(lines[2], " \xED\x95\x9C\xEA\xB8\x80 \xEB\xA9\x94\xEC\x8B\x9C\xEC\xA7\x80"));
  EXPECT_TRUE(EndsWith(lines[3], " first\\r\\nsecond")) << "one call, one line: " << lines[3];
}

// Whatever a message carries, outside text above all, the file holds one
// line per call that starts with its stamp, and shows what was hidden.
TEST_F(AppLogTest, OutsideTextCanNeitherStartALineNorHideWhatItHolds) {
  const struct {
    const char* name;
    std::string text;
    std::string written;
  } cases[] = {
      {"a forged line", "table=t-1\n2026-12-29 06:00:00.000 LocalHubHttpServer: FORGED",
       "table=t-1\\n2026-12-29 06:00:00.000 LocalHubHttpServer: FORGED"},
      {"CR alone", "a\rb", "a\\rb"},
      {"a tab", "a\tb", "a\\tb"},
      {"BEL and ESC", "a\x07\x1b[2Jb", "a\\x07\\x1B[2Jb"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"NEL, a C1 line break", "a\xC2\x85" "b", "a\\u0085b"},
      {"a right-to-left override", "id\xE2\x80\xAE" "cba", "id\\u202Ecba"},
      {"a line separator", "a\xE2\x80\xA8" "b", "a\\u2028b"},
      {"a soft hyphen", "Cof\xC2\xAD" "fee", "Cof\\u00ADfee"},
      {"a tag character", "Tea\xF3\xA0\x81\x81", "Tea\\U000E0041"},
      {"a byte that is no UTF-8", "bad \xC3( and \xFF", "bad \\xC3( and \\xFF"},
      {"Korean, an accent and a backslash stay", "주문 caf\xC3\xA9 C:\\x", "주문 caf\xC3\xA9 C:\\x"},
  };
  // The case name in brackets ties a written line to its row: the stamp pattern below wants "["
  // right after the stamp, and the ending check starts at "] ".
  for (const auto& c : cases) LogLine(std::string("[") + c.name + "] " + c.text);
  const std::vector<std::string> lines = SplitLines(ReadLog());
  std::vector<std::string> written;
  for (const std::string& line : lines)
    if (!line.empty()) written.push_back(line);
  // Must stop the test on a mismatch, because the loop below indexes cases by the position in
  // written; one forged extra line would read past the array.
  ASSERT_EQ(written.size(), std::size(cases)) << ReadLog();
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[)");
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(std::regex_search(written[i], stamp)) << written[i];
    EXPECT_TRUE(EndsWith(written[i], std::string("] ") + cases[i].written)) << written[i];
  }
  EXPECT_TRUE(IsValidUtf8(ReadLog()));
}

TEST_F(AppLogTest, ALineAndAnOutsideValueAreBounded) {
  const std::string huge(1u << 20, 'x');
  // The message is 1,048,576 bytes plus its prefix. The second one is 65,536 newlines, which grow
  // to 131,072 bytes once each is written as a backslash and an n.
  LogLine("LocalHubHttpServer: id=" + huge);
  // Escapes make a message longer: the bound holds after them.
  LogLine("ids=" + std::string(1u << 16, '\n'));
  LogLine("id=" + LogValue(huge) + " after");
  // The limit of 3 counts characters, while the marker counts bytes. Two Korean syllables and the
  // blank are kept, 3 + 3 + 1 bytes; the two syllables left out are 3 bytes each, hence "+6
  // bytes". A limit applied to bytes would keep only the first syllable.
  LogLine("name=" + LogValue("\xEC\xB9\xB4\xED\x8E\x98 \xEB\x9D\xBC\xED\x85\x8C", 3) + " after");
  LogLine("short=" + LogValue("t-1") + " after");
  const std::vector<std::string> lines = SplitLines(ReadLog());
  ASSERT_GE(lines.size(), 5u);
  // Date 10, blank 1, time with milliseconds 12, blank 1: 24 bytes ahead of each message.
  const size_t stampBytes = 24;
  const size_t marker = std::string(" …(+1048576 bytes)").size();
  // The message bound covers the text that is kept; the stamp and the marker come on top of it.
  // The marker is sized with a seven-digit count, as long as any count these messages can give.
  EXPECT_LE(lines[0].size(), stampBytes + kMaxLogMessageBytes + marker);
  EXPECT_NE(lines[0].find("…(+"), std::string::npos) << "says how much was left out";
  EXPECT_TRUE(EndsWith(lines[0], " bytes)"));
  EXPECT_LE(lines[1].size(), stampBytes + kMaxLogMessageBytes + marker);
  EXPECT_TRUE(EndsWith(lines[1], " bytes)"));
  // Only the value is cut, so " after" still follows it. Each x is one byte, so here the bytes
  // left out are simply the total less the character limit.
  EXPECT_TRUE(EndsWith(lines[2], "id=" + std::string(kLogValueChars, 'x') + "…(+" +
                                     std::to_string((1u << 20) - kLogValueChars) + " bytes) after"))
      << lines[2].substr(0, 100);
  // Cut at a whole character, never inside one.
  EXPECT_TRUE(EndsWith(lines[3], "name=\xEC\xB9\xB4\xED\x8E\x98 …(+6 bytes) after")) << lines[3];
  EXPECT_TRUE(EndsWith(lines[4], "short=t-1 after"));
  EXPECT_TRUE(IsValidUtf8(ReadLog()));
}

TEST_F(AppLogTest, NewDayGoesToTheNextFileAndElapsedUsesTheTick) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  // 100 ms before midnight; the 200 ms step below lands on 00:00:00.100 of the next day, so the
  // two lines belong in different files.
  clock.SetLocal(2025, 3, 14, 23, 59, 59, 900);
  LogLine("before midnight");
  clock.AdvanceMs(200);
  // The second argument is the tick at which the work began. Nothing advances the clock between
  // reading it and the call, so exactly 12 ms are reported.
  LogElapsed("Main.ShowTablesScreen: done", clock.TickMs() - 12);
  std::string dir = DataDir() + "/logs/";
  std::string day1 = ReadFileBytes(dir + "varnel-ai-20250314.log");
  std::string day2 = ReadFileBytes(dir + "varnel-ai-20250315.log");
  EXPECT_EQ(day1, "2025-03-14 23:59:59.900 before midnight\r\n");
  EXPECT_EQ(day2, "2025-03-15 00:00:00.100 Main.ShowTablesScreen: done (12 ms)\r\n");
}

TEST_F(AppLogTest, FailedWriteSwitchesToThePerProcessFileForGood) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetLocal(2025, 3, 14, 9, 5, 27, 31);
  std::string dir = DataDir() + "/logs/";
  // A folder where the day's file should be makes every open of it fail.
  std::filesystem::create_directories(dir + "varnel-ai-20250314.log");
  // The line that meets the failure is not lost: the final comparison expects "one" as the first
  // line of the fallback file.
  LogLine("one");
  EXPECT_TRUE(IsLogFallbackActive());
  std::string fallback = dir + "varnel-ai-20250314-" + std::to_string(::getpid()) + ".log";
  EXPECT_EQ(GetLogFilePath(), fallback);
  // With the folder gone the day's file could be opened again. The next line must still go to the
  // per-process file, so that one run's lines stay together, and the last check proves that the
  // day's file was not even created.
  std::filesystem::remove(dir + "varnel-ai-20250314.log");
  LogLine("two");
  EXPECT_EQ(ReadFileBytes(fallback), "2025-03-14 09:05:27.031 one\r\n2025-03-14 09:05:27.031 two\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "varnel-ai-20250314.log"));
}

TEST_F(AppLogTest, FolderFollowsTheEnvironmentOnEveryCall) {
  // A null pointer means the variable is unset and "" means it is set but empty; both must fall
  // through to the next one. The order is LOCALAPPDATA, USERPROFILE, XDG_DATA_HOME, then HOME with
  // .local/share. In the second row the empty first variable is passed over, so "b" wins although
  // "c" is set too.
  struct Case {
    const char* local;
    const char* profile;
    const char* xdg;
    const char* expectBase;  // relative to the temp folder
  } cases[] = {
      {"a", "b", "c", "a"},
      {"", "b", "c", "b"},
      {nullptr, nullptr, "c", "c"},
      {nullptr, nullptr, nullptr, "home/.local/share"},
  };
  const std::string base = temp_->Path();
  for (const auto& c : cases) {
    auto set = [&](const char* name, const char* v) {
      if (v)
        ::setenv(name, *v ? (base + "/" + v).c_str() : "", 1);
      else
        ::unsetenv(name);
    };
    set("LOCALAPPDATA", c.local);
    set("USERPROFILE", c.profile);
    set("XDG_DATA_HOME", c.xdg);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    // No reset stands between the rows, so a folder remembered from the first call would fail from
    // the second row on.
    EXPECT_EQ(GetLogDirectory(), base + "/" + c.expectBase + "/VarnelAI/logs") << c.expectBase;
  }
}

// Drops empty pieces, such as one after the last line end, so sizes can be compared with the
// number of lines logged. A blank line in the file would therefore go unnoticed by the tests that
// use this.
std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : SplitLines(text))
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Directory iteration has no fixed order, so the names are sorted by byte value. That puts the
// capital V first and ".1.log" ahead of ".log", the order the expected list is written in.
std::vector<std::string> LogFileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A full file becomes a numbered part and nothing written is lost; the
// folder keeps a bounded number of files, the oldest going first.
TEST_F(AppLogTest, AFullFileBecomesAPartAndTheFolderKeepsABoundedNumber) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetLocal(2025, 3, 14, 9, 0, 0, 0);
  const std::string dir = DataDir() + "/logs/";
  std::filesystem::create_directories(dir);
  // Two older days and a file that is not the program's.
  WriteFileBytes(dir + "varnel-ai-20250312.log", "old\r\n");
  WriteFileBytes(dir + "varnel-ai-20250313.log", "older\r\n");
  WriteFileBytes(dir + "Varnel-table-move-magnet.log", "magnet\r\n");
  // File times come from the real file clock and not from the fake one, so the ages are set by
  // hand. They agree with the dates in the names: 20250312 is the older by both.
  std::filesystem::last_write_time(dir + "varnel-ai-20250312.log", std::filesystem::file_time_type::clock::now() -
                                                                       std::chrono::hours(48));
  std::filesystem::last_write_time(dir + "varnel-ai-20250313.log", std::filesystem::file_time_type::clock::now() -
                                                                       std::chrono::hours(24));
  SetLogFileLimitsForTests(1000, 4);
  // 40 lines of 100 bytes: 4,000 bytes, four files' worth.
  for (int i = 0; i < 40; ++i) LogLine("line " + std::to_string(100 + i) + " " + std::string(65, 'x'));
  const std::vector<std::string> names = LogFileNames(dir);
  // The two older days have made room for the parts. The foreign file stays and does not count
  // towards the four.
  EXPECT_EQ(names, (std::vector<std::string>{"Varnel-table-move-magnet.log", "varnel-ai-20250314.1.log",
                                             "varnel-ai-20250314.2.log", "varnel-ai-20250314.3.log",
                                             "varnel-ai-20250314.log"}));
  std::string all;
  for (const char* part : {"varnel-ai-20250314.1.log", "varnel-ai-20250314.2.log", "varnel-ai-20250314.3.log",
                           "varnel-ai-20250314.log"}) {
    const std::string bytes = ReadFileBytes(dir + part);
    EXPECT_LE(bytes.size(), 1000u) << part;
    all += bytes;
  }
  const std::vector<std::string> lines = NonEmptyLines(all);
  ASSERT_EQ(lines.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_NE(lines[i].find("line " + std::to_string(100 + i) + " "), std::string::npos) << i;
}

// A line another device can have written as often as it likes is written
// once a window for its kind, then once with the count of the others.
TEST_F(AppLogTest, ARepeatedLineIsWrittenOnceAWindowWithItsCount) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetLocal(2025, 3, 14, 9, 0, 0, 0);
  // The first argument is the kind that is counted, the second the text. The texts all differ
  // here, yet only #1 is written and 999 are counted.
  for (int i = 1; i <= 1000; ++i) LogRepeatedLine("Hub refused invalid_json", "Hub refused invalid_json from 10.0.0.7 #" + std::to_string(i));
  LogRepeatedLine("Hub refused edit-lock", "Hub refused edit-lock from 10.0.0.8");
  EXPECT_EQ(NonEmptyLines(ReadLog()).size(), 2u) << ReadLog();
  // One second past the end of the window, at 09:01:01. The next line of the kind first brings the
  // count of the ended window, then is written itself and opens a new window at that time.
  clock.AdvanceMs(kLogRepeatWindowMs + 1000);
  LogRepeatedLine("Hub refused invalid_json", "Hub refused invalid_json from 10.0.0.7 #1001");
  std::vector<std::string> lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), 4u) << ReadLog();
  EXPECT_TRUE(EndsWith(lines[0], " Hub refused invalid_json from 10.0.0.7 #1"));
  EXPECT_TRUE(EndsWith(lines[1], " Hub refused edit-lock from 10.0.0.8"));
  EXPECT_TRUE(EndsWith(lines[2], " Hub refused invalid_json: 999 more like this between 09:00:00 and 09:01:00; the "
                                 "last: Hub refused invalid_json from 10.0.0.7 #1000"))
      << lines[2];
  EXPECT_TRUE(EndsWith(lines[3], " Hub refused invalid_json from 10.0.0.7 #1001"));
  // Kinds without end share one count once the table is full.
  for (size_t i = 0; i < 3 * kMaxLogRepeatKinds; ++i) LogRepeatedLine("kind " + std::to_string(i), "kind " + std::to_string(i));
  // The invalid_json window is still open and holds one place in the table, while edit-lock's has
  // ended and holds none. So the first kMaxLogRepeatKinds - 1 new kinds are each written; the
  // remaining 2 * kMaxLogRepeatKinds + 1 share one count, of which the first is written and the
  // others counted.
  lines = NonEmptyLines(ReadLog());
  EXPECT_EQ(lines.size(), 4u + kMaxLogRepeatKinds - 1 + 1) << "one table of kinds, one line for the rest";
  // What is still counted is written at the end.
  LogRepeatedLine("Hub refused invalid_json", "Hub refused invalid_json from 10.0.0.7 #1002");
  // Writes open counts without waiting for their windows to end. The clock has stood still since
  // 09:01:01, so the range named starts and ends there and does not run on to the window's end.
  CloseLogStream();
  const std::string log = ReadLog();
  EXPECT_NE(log.find(" Hub refused invalid_json: 1 more like this between 09:01:01 and 09:01:01; the last: Hub "
                     "refused invalid_json from 10.0.0.7 #1002"),
            std::string::npos);
  EXPECT_NE(log.find(" (other kinds): " + std::to_string(2 * kMaxLogRepeatKinds) + " more like this"),
            std::string::npos);
}

// The count is written as its minute ends, though no line of its kind comes
// (the one-second timer asks), and names that minute alone however late it
// is written; the next line of any kind writes an ended count first.
TEST_F(AppLogTest, ARepeatCountIsWrittenAsItsMinuteEndsAndNamesThatMinuteAlone) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetLocal(2025, 3, 14, 9, 0, 0, 0);
  for (int i = 1; i <= 10; ++i) LogRepeatedLine("Hub refused", "Hub refused #" + std::to_string(i));
  // 59 seconds in, the call must write nothing; the further second below reaches the window's end
  // exactly, and that already counts as ended.
  clock.AdvanceMs(kLogRepeatWindowMs - 1000);
  WriteDueLogRepeats();
  EXPECT_EQ(NonEmptyLines(ReadLog()).size(), 1u) << ReadLog();
  clock.AdvanceMs(1000);
  WriteDueLogRepeats();
  std::vector<std::string> lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), 2u) << ReadLog();
  EXPECT_EQ(lines[1], "2025-03-14 09:01:00.000 Hub refused: 9 more like this between 09:00:00 and 09:01:00; the "
                      "last: Hub refused #10");
  WriteDueLogRepeats();
  EXPECT_EQ(NonEmptyLines(ReadLog()).size(), 2u) << "written once";

  // A second burst, then an hour without a timer: the next line brings the count.
  for (int i = 11; i <= 15; ++i) LogRepeatedLine("Hub refused", "Hub refused #" + std::to_string(i));
  clock.AdvanceMs(3600 * 1000);
  // #11 opened a window at 09:01:00 and #12 to #15 were counted in it. It is now 10:01:00 and a
  // line of no kind arrives: the count goes out ahead of it, and its range comes from the window
  // and not from the time of writing.
  LogLine("Main: a later line");
  lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), 5u) << ReadLog();
  EXPECT_TRUE(EndsWith(lines[2], " Hub refused #11")) << lines[2];
  EXPECT_TRUE(EndsWith(lines[3], " Hub refused: 4 more like this between 09:01:00 and 09:02:00; the last: Hub "
                                 "refused #15"))
      << "the minute of the repeats, not the quiet hour after: " << lines[3];
  EXPECT_TRUE(EndsWith(lines[4], " Main: a later line")) << lines[4];
}

// One device's flood hides no other device's line of the same kind; the
// devices followed are bounded, the rest share one count; a line the
// store's own work makes too is bounded only while a device is served.
TEST_F(AppLogTest, TheRepeatBoundHoldsPerDeviceAndPerKind) {
  TFakeClock clock;
  SetAppClockSource(&clock);
  clock.SetLocal(2025, 3, 14, 9, 0, 0, 0);
  {
    // The scope sets the device for the lines logged while it lives. Its end puts back the one
    // before it, so the nested scope below returns to sub-1 and the outermost one to the empty
    // name.
    const TLogDeviceScope device("sub-1");
    EXPECT_EQ(CurrentLogDevice(), "sub-1");
    for (int i = 1; i <= 100; ++i) LogRepeatedLine("Hub refused", "Hub refused sub-1 #" + std::to_string(i));
    {
      const TLogDeviceScope other("sub-2");
      LogRepeatedLine("Hub refused", "Hub refused sub-2 #1");
    }
    EXPECT_EQ(CurrentLogDevice(), "sub-1");
    LogRepeatedLine("Hub busy", "Hub busy sub-1 #1");
  }
  EXPECT_EQ(CurrentLogDevice(), "");
  // With no device in scope the line has a count of its own, so sub-1's open window does not hold
  // it back.
  LogRepeatedLine("Hub refused", "Hub refused here #1");
  std::vector<std::string> lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), 4u) << ReadLog();
  EXPECT_TRUE(EndsWith(lines[0], " Hub refused sub-1 #1"));
  EXPECT_TRUE(EndsWith(lines[1], " Hub refused sub-2 #1"));
  EXPECT_TRUE(EndsWith(lines[2], " Hub busy sub-1 #1"));
  EXPECT_TRUE(EndsWith(lines[3], " Hub refused here #1"));
  // All four windows end together, but only sub-1's "Hub refused" had repeats. A window without
  // any leaves no summary, hence five lines and not eight.
  clock.AdvanceMs(kLogRepeatWindowMs);
  WriteDueLogRepeats();
  lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), 5u) << ReadLog();
  EXPECT_TRUE(EndsWith(lines[4], " Hub refused from sub-1: 99 more like this between 09:00:00 and 09:01:00; the "
                                 "last: Hub refused sub-1 #100"))
      << lines[4];

  // Devices without end: the first ones followed, the rest share one count.
  for (size_t i = 0; i < 2 * kMaxLogRepeatDevices; ++i) {
    const TLogDeviceScope device("10.0.0." + std::to_string(i));
    LogRepeatedLine("Hub refused", "Hub refused from 10.0.0." + std::to_string(i));
  }
  // Twice the bound in devices: the first half are each followed and written. The second half
  // share one count, whose first line is written and whose other kMaxLogRepeatDevices - 1 appear
  // in the summary after closing.
  lines = NonEmptyLines(ReadLog());
  EXPECT_EQ(lines.size(), 5u + kMaxLogRepeatDevices + 1) << "one line a device followed, one for the rest";
  CloseLogStream();
  EXPECT_NE(ReadLog().find(" Hub refused from (other devices): " + std::to_string(kMaxLogRepeatDevices - 1) +
                           " more like this between 09:01:00 and 09:01:00; the last: Hub refused from 10.0.0." +
                           std::to_string(2 * kMaxLogRepeatDevices - 1)),
            std::string::npos)
      << ReadLog();

  // The store's own work writes each of its lines; a device's request is bounded.
  const size_t before = NonEmptyLines(ReadLog()).size();
  // Logging goes on after CloseLogStream. With no device in scope all three lines are written;
  // inside the scope only the first is, which makes the four checked below.
  for (int i = 0; i < 3; ++i) LogDeviceLine("[Restore]", "[Restore] here " + std::to_string(i));
  {
    const TLogDeviceScope device("sub-1");
    // Passing the present tick as the start gives an elapsed time of 0 ms.
    for (int i = 0; i < 3; ++i) LogDeviceElapsed("[Restore]", "[Restore] sub-1 " + std::to_string(i), GetTickCount64());
  }
  lines = NonEmptyLines(ReadLog());
  ASSERT_EQ(lines.size(), before + 4) << ReadLog();
  EXPECT_TRUE(EndsWith(lines.back(), " [Restore] sub-1 0 (0 ms)")) << lines.back();
}

TEST_F(AppLogTest, ConcurrentLinesArriveWhole) {
  const int threads = 8, perThread = 200;
  std::vector<std::thread> pool;
  // t is captured by value because the loop changes it while the threads run.
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) LogLine("[T" + std::to_string(t) + "] line " + std::to_string(i) + " end");
    });
  for (auto& th : pool) th.join();
  std::string log = ReadLog();
  // The pattern must match the whole line, so two lines run together or one torn apart fail. Order
  // between threads is not checked. It allows a single digit after T, enough for up to ten
  // threads.
  const std::regex whole(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[T\d\] line \d+ end$)");
  int count = 0;
  for (const auto& line : SplitLines(log)) {
    if (line.empty()) continue;
    ++count;
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, threads * perThread);
}

}  // namespace
}  // namespace varnel::test
