#pragma once
// Raw print jobs through CUPS, in the shape the printing code calls them:
// open a printer by name, start a document, write bytes, end it, close.
// The printer name goes to the CUPS API only, never to a command line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

struct TCompatPrinter;
using TPrinterHandle = TCompatPrinter*;

// False when CUPS does not know the destination. Refused on the UI thread
// (core/NetworkThreadGuard.h): a job waits on the scheduler and the printer.
bool CompatOpenPrinter(const std::string& printerName, TPrinterHandle& handle);
// Starts one raw job; the job id, or 0 on failure.
int CompatStartDocPrinter(TPrinterHandle handle, const std::string& documentName);
bool CompatStartPagePrinter(TPrinterHandle handle);
bool CompatWritePrinter(TPrinterHandle handle, const void* data, uint32_t size, uint32_t& written);
bool CompatEndPagePrinter(TPrinterHandle handle);
bool CompatEndDocPrinter(TPrinterHandle handle);
// Frees the handle (a started job that was not ended is cancelled).
bool CompatClosePrinter(TPrinterHandle handle);

// How the queue says a job ended.
enum class TCompatJobEnd {
  Completed,   // the queue handed every byte to the printer
  NotStarted,  // waiting on a stopped queue: cancelled, nothing went out
  Failed,      // aborted or cancelled, maybe after a part went out
  Unknown      // not ended at the time-out (cancelled then), or the queue cannot be asked
};
// An IPP job-state (and whether its queue's printer-state is stopped):
// whether the job ended, and how. False while it may still go on.
bool CompatJobEndOf(int jobState, bool printerStopped, TCompatJobEnd& end);
// Follows the job the handle ended last until the queue says it ended, or
// timeoutMs passes, or stop (when given) holds; a job not ended then is
// cancelled, so that it never prints after it was reported. jobState gets
// the last state read (0 when none).
TCompatJobEnd CompatWaitForJob(TPrinterHandle handle, int timeoutMs, int pollMs, int& jobId, int& jobState,
                               const std::function<bool()>& stop = {});
// The destinations CUPS offers (with instances as "name/instance").
std::vector<std::string> CompatEnumPrinters();
// Why the last failed call of this thread failed: an IPP status (0 after success).
int CompatLastError();
// 0 while the printer accepts work; otherwise its IPP printer-state (5 stopped).
uint32_t CompatPrinterStatus(TPrinterHandle handle);

}  // namespace varnel
