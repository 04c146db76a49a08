#pragma once
// The one way bytes reach a printer: a raw spooler job (CUPS), a raw TCP
// connection or a serial port, after an optional real-time status probe
// (DLE EOT) that refuses to print with the cover open or out of paper.
// Each printer prints one job at a time under its own lock, so a printer
// that does not answer holds only its own jobs; after a job the printer did
// not confirm, its next one waits until 500 ms have passed; a printer that
// does not answer the probe is not probed again for ten minutes. A document
// (check status on: receipts, tickets, slips, bills; not a drawer pulse)
// counts as printed only once the printer confirmed it: over TCP and serial
// the printer answers status requests sent after the job's bytes, a spooler
// queue reports the job completed, each within a deadline that grows with
// the job's size. What a TCP printer says as a connection opens answers
// nothing: the first status request of a connection, the probe's or the
// job's, leaves 100 ms after it opened at the earliest, once the printer has
// been quiet for 30 ms, and what came before is dropped; the job's bytes
// before that request go at once. The store's status check switch turns the probe off, never
// the confirmation. A TCP or serial printer marked as one that cannot report
// its status is neither probed nor asked: its document counts as sent once
// written whole, never as printed. Nothing raises: each
// operation returns success and leaves the reason of a failure in the calling
// thread's last error; a job that may have printed in part says so in the
// status detail.
//
// A print the UI thread asks for never waits there: it runs on a worker
// under the user's wait (core/UserWait.h) while the screen stays served, and
// its reason is the calling thread's as after a print of its own. Cancel
// stops the wait: what was not sent yet is dropped, what went out may still
// print, and the print fails with "print_wait_cancelled" and the detail of a
// print the printer did not confirm. Below this class, printer I/O on the UI
// thread is refused. A stop of the program (core/ProgramStop.h) ends such a
// wait at once as well; a document printed through PrintProfile is then
// listed among the failed prints with its bytes, its outcome unknown.
#include <cstdint>
#include <string>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

class TAppPrinterManager {
 public:
  // While one lives on the UI thread, a document the program's stop cuts
  // short is not listed again: the caller's own record lists it already.
  class TListedPrintScope {
   public:
    TListedPrintScope();
    ~TListedPrintScope();
    TListedPrintScope(const TListedPrintScope&) = delete;
    TListedPrintScope& operator=(const TListedPrintScope&) = delete;
  };

  // checkStatus: the job is a document: probed first (unless the store
  // switched that off) and counted only once the printer confirmed it.
  // error, when given, receives the reason of a failure (empty after success).
  static bool PrintProfile(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus,
                           std::string* error = nullptr);
  static bool PrintReceipt(const TPrinterSetting& setting, const TPrintBytes& bytes, bool checkStatus,
                           std::string* error = nullptr);
  static bool PrintViaWindowsPrinter(const std::string& printerName, const TPrintBytes& bytes,
                                     bool awaitCompletion = true);
  // cannotReportStatus: the printer answers no status request (the profile's mark).
  static bool PrintViaTcp(const std::string& host, int port, bool checkStatus, const TPrintBytes& bytes,
                          bool cannotReportStatus = false);
  static bool PrintViaCom(const std::string& portName, int baudRate, bool checkStatus, const TPrintBytes& bytes,
                          bool cannotReportStatus = false);

  // The reason the calling thread's last print failed; other threads' prints never change it.
  static std::string GetLastError();
  static void ClearLastError();
  // The status text of the calling thread's last probe that blocked a job.
  static std::string GetLastStatusDetail();
  // The calling thread's last print succeeded only as sent: a document
  // written whole to a printer that cannot report its status.
  static bool LastPrintWasSentOnly();
  static std::string ComposeErrorWithStatus(const std::string& message);
  static void SetStatusCheckEnabled(bool enabled);
  // Fails the serial write in progress and every later serial job (shutdown).
  static void CancelComWrites();

  // The rules, for the callers and tests that need them on their own.
  static std::string PrinterKey(const TPrinterSetting& setting);
  // Blocked only when all three replies are valid status bytes, the printer
  // reports offline and the cause is the cover or the paper.
  static bool InterpretStatusBytes(int replies, uint8_t status, uint8_t offline, uint8_t paper,
                                   std::string& statusText);
  static uint32_t ComWriteTimeoutMs(uint64_t byteCount, int baudRate);
  // From a job's first byte to the printer's confirmation: 3000 ms and 1 ms
  // a byte (a printer taking 1000 bytes a second, slower than a receipt
  // printer prints or a 9600-baud line carries), at most 30000 ms.
  static uint32_t ConfirmDeadlineMs(uint64_t byteCount);
  // A spooler queue starts its backend first: 10000 ms more.
  static uint32_t SpoolerConfirmDeadlineMs(uint64_t byteCount);

  // Back to the state of a new process (cancel flag, suppressions, last printer, deadlines).
  static void ResetForTests();
  // Every confirmation deadline becomes this many ms (0: the rules above).
  static void SetConfirmDeadlineForTests(uint32_t ms);
  // Whether a connection to the TCP printer now asks at once, the printer
  // having been heard saying nothing as a connection opened within the minute.
  static bool AsksAtOnceForTests(const std::string& host, int port);

 private:
  static bool ProbeTcpStatus(const std::string& host, int port, std::string& statusText);
};

}  // namespace varnel
