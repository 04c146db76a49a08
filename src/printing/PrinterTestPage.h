#pragma once
// What the printer connection dialog needs below the screen: the serial ports
// worth offering, the installed printers, and the short test page sent
// straight to a printer over one transport without storing anything.
#include <string>
#include <vector>

#include "printing/AppEscPosBuilder.h"

namespace varnel {

enum class TPrinterTestTransport { Com, Tcp, Windows };

class TPrinterTestPage {
 public:
  // Serial ports under the printing rule (real tty devices only): the stable
  // names of /dev/serial/by-id first, then the ttyS, ttyUSB and ttyACM ports
  // of the tty class that have hardware behind them and no stable name yet;
  // "COM1" when there is none. The folders are parameters for tests.
  static std::vector<std::string> ListSerialPorts(const std::string& byIdDir = "/dev/serial/by-id",
                                                  const std::string& ttyClassDir = "/sys/class/tty",
                                                  const std::string& devDir = "/dev");
  // The printer names CUPS offers that are not blank, in its order.
  static std::vector<std::string> ListInstalledPrinters();

  // The test page of a card: its type label and the values as typed. The
  // page of a TCP or serial printer that cannot report its status says it
  // was sent, not that it was confirmed.
  static TPrintBytes BuildTestPage(TPrinterTestTransport transport, const std::string& value1,
                                   const std::string& value2, bool cannotReportStatus = false);
  // Builds the test page and sends it with the status check on; the text to
  // show the user (success or why it failed). To a TCP or serial printer that
  // cannot report its status the page only goes out, and the text says it
  // was sent, not confirmed. Never raises.
  static bool SendTestPage(TPrinterTestTransport transport, const std::string& value1, const std::string& value2,
                           std::string& message, bool cannotReportStatus = false);
};

}  // namespace varnel
