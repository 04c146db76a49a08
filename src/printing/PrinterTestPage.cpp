/*
 * Scans device folders for serial ports and turns a connection typed into the dialog into a
 * printed page. SendTestPage builds the bytes with BuildTestPage, hands them to the
 * TAppPrinterManager call for the chosen transport and turns the outcome into one message for the
 * user. The values come in as text and nothing is written to the settings. Port listing relies on
 * TPrinterSerialPort::ResolveDevicePath, so what is offered follows the same rule as what can be
 * opened.
 */
#include "printing/PrinterTestPage.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterCompat.h"
#include "printing/PrinterSerialPort.h"

namespace varnel {

namespace {

// A folder that cannot be opened gives an empty list, so a machine without /dev/serial/by-id
// simply offers no stable names. Sorting is needed because readdir returns entries in no fixed
// order.
std::vector<std::string> SortedEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Needs a known prefix followed by digits only: "ttyS0" and "ttyUSB12" pass, while "ttyS",
// "ttyS1a" and "tty1" do not.
bool IsSerialClassName(const std::string& name) {
  for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    const std::string_view p(prefix);
    // A bare prefix is skipped here because all_of on an empty range is true and would accept it.
    if (!StartsWith(name, p) || name.size() == p.size()) continue;
    if (std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p.size()), name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

// A tty class entry with a device behind it; a legacy ttyS slot without a
// UART reports type 0 and is left out.
bool HasHardware(const std::string& classEntry, const std::string& name) {
  struct stat st {};
  if (::stat((classEntry + "/device").c_str(), &st) != 0) return false;
  // Only ttyS entries need the type check below; for USB and ACM ports the device entry is enough.
  if (!StartsWith(name, "ttyS")) return true;
  std::ifstream type(classEntry + "/type");
  int value = 0;
  // A type that is missing or unreadable counts as no hardware, just like 0.
  return static_cast<bool>(type >> value) && value != 0;
}

// The fallback covers only text that does not parse; a number that does is passed on without a
// range check.
int PortOr(const std::string& text, int fallback) {
  const auto n = TryStrToInt(TrimText(text));
  return n ? *n : fallback;
}

// The wording of one connection card, so that the page is built the same way for each transport.
struct TCardTexts {
  std::string TypeLabel;
  std::string FirstLabel;
  std::string SecondLabel;  // empty: the card has no second value
};

TCardTexts TextsOf(TPrinterTestTransport transport) {
  switch (transport) {
    case TPrinterTestTransport::Com:
      return {UiText("COM (시리얼)", "COM (Serial)"), UiText("포트", "Port"), "Baud Rate"};
    case TPrinterTestTransport::Tcp:
      return {"TCP/IP", "IP", UiText("포트", "Port")};
    case TPrinterTestTransport::Windows:
      break;
  }
  // Reached by Windows through the break; standing after the switch, it also gives every path a
  // return value.
  return {UiText("시스템 프린터", "System printer"), UiText("프린터", "Printer"), ""};
}

}  // namespace

// Two passes share one set of resolved devices. If a by-id name links to /dev/ttyUSB0, that long
// name is listed and the class entry ttyUSB0 is then skipped, so one adapter is not offered twice.
std::vector<std::string> TPrinterTestPage::ListSerialPorts(const std::string& byIdDir,
                                                                 const std::string& ttyClassDir,
                                                                 const std::string& devDir) {
  std::vector<std::string> ports;
  std::set<std::string> devices;  // resolved devices already offered
  for (const auto& name : SortedEntries(byIdDir)) {
    const std::string path = byIdDir + "/" + name;
    const std::string device = TPrinterSerialPort::ResolveDevicePath(path);
    // An empty result means the name leads to no accepted terminal. The test must come before the
    // insert, or the empty string would enter the set as a device.
    if (device.empty() || !devices.insert(device).second) continue;
    // Offers the by-id path rather than the resolved device, because the kernel may number a USB
    // adapter differently after it is plugged in again.
    ports.push_back(path);
  }
  for (const auto& name : SortedEntries(ttyClassDir)) {
    if (!IsSerialClassName(name) || !HasHardware(ttyClassDir + "/" + name, name)) continue;
    // The class folder only describes the port; the node that can be opened has the same name
    // under the device folder.
    const std::string path = devDir + "/" + name;
    const std::string device = TPrinterSerialPort::ResolveDevicePath(path);
    if (device.empty() || !devices.insert(device).second) continue;
    ports.push_back(path);
  }
  // Keeps the list from ever being empty, so a caller can take the first entry; COM1 stands for
  // /dev/ttyS0 and is not checked here.
  if (ports.empty()) ports.push_back("COM1");
  return ports;
}

std::vector<std::string> TPrinterTestPage::ListInstalledPrinters() {
  std::vector<std::string> out;
  for (const auto& name : CompatEnumPrinters())
    if (!IsBlank(name)) out.push_back(name);
  return out;
}

// Only builds bytes and contacts no printer. The wording about the outcome is therefore fixed
// before the send and rests on the flag and the transport alone.
TPrintBytes TPrinterTestPage::BuildTestPage(TPrinterTestTransport transport, const std::string& value1,
                                                 const std::string& value2, bool cannotReportStatus) {
  // A spooler queue reports its jobs whatever its printer can tell.
  const bool sentOnly = cannotReportStatus && transport != TPrinterTestTransport::Windows;
  const TCardTexts texts = TextsOf(transport);
  TAppEscPosBuilder b(0, "");
  b.Initialize();
  b.FeedLines(3);
  b.SetAlign(1);
  b.SetBold(true);
  b.WriteLine(UiText("[ 인쇄 테스트 ]", "[ Test Print ]"));
  b.SetBold(false);
  b.WriteLine(sentOnly ? UiText("테스트 인쇄를 보냈습니다. 상태를 알려 주지 않는 프린터라 확인되지 않았습니다.",
                                 "Test print sent; this printer cannot report its status, so it is not confirmed.")
                       : UiText("테스트 인쇄가 정상적으로 완료되었습니다.", "Test print completed successfully."));
  b.WriteLine(UiText("연결 방식", "Connection Type") + ": " + texts.TypeLabel);
  b.WriteLine(texts.FirstLabel + ": " + value1);
  // A system printer has no second label, so its second value is left off the page.
  if (!texts.SecondLabel.empty()) b.WriteLine(texts.SecondLabel + ": " + value2);
  b.WriteLine(FormatDateTime("yyyy-mm-dd hh:nn:ss", NowLocal()));
  b.FeedLines(3);
  b.FeedAndCut();
  return b.GetBytes();
}

// Message is set on every path: each transport gives its own text for a failure, the catch a
// general one, and success is worded at the end.
bool TPrinterTestPage::SendTestPage(TPrinterTestTransport transport, const std::string& value1,
                                          const std::string& value2, std::string& message, bool cannotReportStatus) {
  bool ok = false;
  try {
    // Built inside the try, so a failure while making the page also ends as a message.
    const TPrintBytes bytes = BuildTestPage(transport, value1, value2, cannotReportStatus);
    switch (transport) {
      case TPrinterTestTransport::Com:
        // An unreadable baud rate falls back to 9600, yet the page still shows the value as typed.
        ok = TAppPrinterManager::PrintViaCom(value1, PortOr(value2, 9600), true, bytes, cannotReportStatus);
        if (!ok)
          message = UiText("COM 시리얼 인쇄에 실패했습니다. 설정을 확인해 주세요.",
                           "COM serial printing failed. Please check the settings.");
        break;
      case TPrinterTestTransport::Tcp:
        ok = TAppPrinterManager::PrintViaTcp(value1, PortOr(value2, 9100), true, bytes, cannotReportStatus);
        if (!ok) {
          // The manager's own detail is preferred because it can name the cause; the general text
          // only fills in when that is blank.
          message = TAppPrinterManager::GetLastStatusDetail();
          if (IsBlank(message))
            message = UiText("TCP/IP 인쇄에 실패했습니다. IP와 포트를 확인해 주세요.",
                             "TCP/IP printing failed. Please check the IP and port.");
        }
        break;
      case TPrinterTestTransport::Windows:
        ok = TAppPrinterManager::PrintViaWindowsPrinter(value1, bytes);
        if (!ok)
          message = UiText("시스템 프린터 인쇄에 실패했습니다. 프린터 설정을 확인해 주세요.",
                           "System printer printing failed. Please check the printer settings.");
        break;
    }
  } catch (const std::exception& e) {
    // The exception text goes to the log only, and the user sees the general message.
    LogLine(std::string("PrinterTestPage: test print failed: ") + e.what());
    ok = false;
    message = UiText("테스트 인쇄에 실패했습니다.", "Test print failed.");
  }
  // Asks the manager how the job just sent ended instead of trusting the flag passed in, so it
  // must run before another print changes that answer.
  if (ok)
    message = TAppPrinterManager::LastPrintWasSentOnly()
                  ? UiText("테스트 인쇄를 보냈습니다. 이 프린터는 상태를 알려 주지 않아 인쇄를 확인할 수 없으니, 용지가 "
                           "나왔는지 직접 확인하세요.",
                           "Test print sent. This printer cannot report its status, so the print is not confirmed: "
                           "check that the page came out.")
                  : UiText("테스트 인쇄 명령을 전송했습니다.", "Test print command sent.");
  return ok;
}

}  // namespace varnel
