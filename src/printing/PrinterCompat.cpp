/*
 * Sends raw bytes to a CUPS queue as a one-document job and follows that job to its end. The calls
 * must run in order: open, start document, write, end document, wait, close; the handle carries
 * the job id and open flag between them, and a call out of order is turned down by checking these.
 * Document data is streamed over CUPS's default connection, which belongs to the calling thread,
 * and the failure status is kept per thread too, so a handle must stay on one thread.
 */
#include "printing/PrinterCompat.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/NetworkThreadGuard.h"

namespace varnel {

// JobId is non-zero only between a successful start and the end of the document; EndedJobId then
// takes the id over for CompatWaitForJob. A handle given to a caller has both Dest and Info set
// and owns them.
struct TCompatPrinter {
  cups_dest_t* Dest = nullptr;
  cups_dinfo_t* Info = nullptr;
  int JobId = 0;
  int EndedJobId = 0;  // the job the last CompatEndDocPrinter handed to the queue
  bool DocumentOpen = false;
};

namespace {

thread_local int tLastStatus = 0;

// Records why the call failed, for CompatLastError.
bool Failed(int status) {
  // A failure must not read as success in CompatLastError, so a status of 0 is stored as the
  // internal error.
  tLastStatus = status != 0 ? status : static_cast<int>(IPP_STATUS_ERROR_INTERNAL);
  return false;
}

int CupsStatus() {
  const ipp_status_t status = cupsLastError();
  // IPP has several success codes, the highest being events-complete, so all up to it become 0; a
  // not-found status is above it and stays as it is.
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 0 : static_cast<int>(status);
}

std::string DestName(const cups_dest_t& d) {
  std::string name = d.name ? d.name : "";
  if (d.instance && *d.instance) name += std::string("/") + d.instance;
  return name;
}

}  // namespace

bool CompatOpenPrinter(const std::string& printerName, TPrinterHandle& handle) {
  handle = nullptr;
  tLastStatus = 0;
  CheckTransferOffUiThread("PrinterSpooler", "PRINT", "cups:" + printerName);
  if (printerName.empty()) return Failed(IPP_STATUS_ERROR_NOT_FOUND);
  std::string name = printerName, instance;
  // The reverse of DestName: "Bar/draft" gives the queue "Bar" and the instance "draft", while
  // "Bar" leaves the instance empty and asks for the plain queue.
  size_t slash = name.find('/');
  if (slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name = name.substr(0, slash);
  }
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* found = cupsGetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(), count, dests);
  if (!found) {
    const int status = CupsStatus();
    cupsFreeDests(count, dests);
    return Failed(status != 0 ? status : IPP_STATUS_ERROR_NOT_FOUND);
  }
  auto* p = new TCompatPrinter;
  // The found entry points into the list, so it is copied before the list is freed.
  cupsCopyDest(found, 0, &p->Dest);
  cupsFreeDests(count, dests);
  if (!p->Dest) {
    delete p;
    return Failed(0);
  }
  p->Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, p->Dest);
  if (!p->Info) {
    const int status = CupsStatus();
    cupsFreeDests(1, p->Dest);
    delete p;
    return Failed(status);
  }
  handle = p;
  return true;
}

int CompatStartDocPrinter(TPrinterHandle handle, const std::string& documentName) {
  tLastStatus = 0;
  if (!handle || handle->JobId != 0) {
    Failed(IPP_STATUS_ERROR_BAD_REQUEST);
    return 0;
  }
  int job = 0;
  const char* title = documentName.empty() ? "Varnel AI" : documentName.c_str();
  // The job is created first and its data sent as a second step, so a failure in between leaves a
  // job to cancel.
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, &job, title, 0, nullptr) != IPP_STATUS_OK ||
      job <= 0) {
    Failed(CupsStatus());
    return 0;
  }
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, job, title, CUPS_FORMAT_RAW, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
    // The status is read before the cancel, which would replace CUPS's last error with its own
    // result.
    Failed(CupsStatus());
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, handle->Dest, job);
    return 0;
  }
  // Set only once the document is open, so a failed start leaves the handle ready for another try.
  handle->JobId = job;
  handle->DocumentOpen = true;
  return job;
}

bool CompatStartPagePrinter(TPrinterHandle handle) { return handle && handle->DocumentOpen; }

bool CompatWritePrinter(TPrinterHandle handle, const void* data, uint32_t size, uint32_t& written) {
  written = 0;
  tLastStatus = 0;
  if (!handle || !handle->DocumentOpen || (!data && size > 0)) return Failed(IPP_STATUS_ERROR_BAD_REQUEST);
  if (size == 0) return true;
  // All or nothing for the caller: written is either size or 0. After a failure the document stays
  // open, so that closing the handle cancels the job.
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE)
    return Failed(CupsStatus());
  written = size;
  return true;
}

bool CompatEndPagePrinter(TPrinterHandle handle) { return handle && handle->DocumentOpen; }

bool CompatEndDocPrinter(TPrinterHandle handle) {
  if (!handle || !handle->DocumentOpen) return false;
  // Cleared before the result is known, so that CompatClosePrinter does not finish the same
  // document again.
  handle->DocumentOpen = false;
  bool ok = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info) == IPP_STATUS_OK;
  if (!ok) Failed(CupsStatus());
  handle->EndedJobId = ok ? handle->JobId : 0;
  handle->JobId = 0;
  return ok;
}

bool CompatClosePrinter(TPrinterHandle handle) {
  if (!handle) return false;
  if (handle->DocumentOpen) {
    // The open document request has to be finished before the connection can carry the cancel.
    // Neither result is recorded, so CompatLastError still tells the earlier failure.
    cupsFinishDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info);
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, handle->Dest, handle->JobId);
  }
  cupsFreeDestInfo(handle->Info);
  cupsFreeDests(1, handle->Dest);
  delete handle;
  return true;
}

std::vector<std::string> CompatEnumPrinters() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(DestName(dests[i]));
  cupsFreeDests(count, dests);
  return names;
}

bool CompatJobEndOf(int jobState, bool printerStopped, TCompatJobEnd& end) {
  switch (jobState) {
    case IPP_JSTATE_COMPLETED:
      end = TCompatJobEnd::Completed;
      return true;
    case IPP_JSTATE_ABORTED:
    case IPP_JSTATE_CANCELED:
      end = TCompatJobEnd::Failed;
      return true;
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
      // A stopped queue starts nothing until someone resumes it.
      if (!printerStopped) return false;
      end = TCompatJobEnd::NotStarted;
      return true;
    // A job that is processing or itself stopped may still go on, so end is left untouched.
    default:
      return false;
  }
}

namespace {

std::string PrinterUriOf(const cups_dest_t& dest) {
  if (const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options)) return uri;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                   dest.name ? dest.name : "");
  return uri;
}

// The IPP response to one request about the printer or the job, or null.
ipp_t* AskQueue(ipp_op_t op, const cups_dest_t& dest, int jobId, const char* attribute) {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUriOf(dest).c_str());
  // A question about the printer passes 0 and carries no job id.
  if (jobId > 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
  return cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
}

// An enum attribute of the answer; 0 when the queue cannot be asked.
int AskQueueEnum(ipp_op_t op, const cups_dest_t& dest, int jobId, const char* attribute) {
  ipp_t* response = AskQueue(op, dest, jobId, attribute);
  // An error answer without the attribute also gives 0, which is free to mean "no answer" because
  // IPP job and printer states start at 3.
  if (!response) return 0;
  ipp_attribute_t* a = ippFindAttribute(response, attribute, IPP_TAG_ENUM);
  const int value = a ? ippGetInteger(a, 0) : 0;
  ippDelete(response);
  return value;
}

}  // namespace

TCompatJobEnd CompatWaitForJob(TPrinterHandle handle, int timeoutMs, int pollMs, int& jobId, int& jobState,
                               const std::function<bool()>& stop) {
  jobState = 0;
  jobId = handle ? handle->EndedJobId : 0;
  if (!handle || !handle->Dest || jobId <= 0) return TCompatJobEnd::Unknown;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The queue is asked before the deadline and stop are checked, so even a time-out of 0 asks
    // once, and a job that has ended is reported as such though stop holds. With 1000 ms and a
    // poll of 300 ms, the last question comes at about 1200 ms. A state of 0 is retried and keeps
    // the last jobState read.
    const int state = AskQueueEnum(IPP_OP_GET_JOB_ATTRIBUTES, *handle->Dest, jobId, "job-state");
    if (state != 0) {
      jobState = state;
      // A waiting job asks whether its queue is stopped.
      const bool stopped =
          (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD) &&
          AskQueueEnum(IPP_OP_GET_PRINTER_ATTRIBUTES, *handle->Dest, 0, "printer-state") == IPP_PSTATE_STOPPED;
      TCompatJobEnd ended = TCompatJobEnd::Unknown;
      if (CompatJobEndOf(state, stopped, ended)) {
        // Left in the queue, the job would print once the printer is resumed, after it was
        // reported as not started.
        if (ended == TCompatJobEnd::NotStarted) cupsCancelDestJob(CUPS_HTTP_DEFAULT, handle->Dest, jobId);
        return ended;
      }
    }
    if (std::chrono::steady_clock::now() >= end || (stop && stop())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  // Reported now, so it must not print later; it may have started meanwhile, so its outcome stays open.
  cupsCancelDestJob(CUPS_HTTP_DEFAULT, handle->Dest, jobId);
  return TCompatJobEnd::Unknown;
}

int CompatLastError() { return tLastStatus; }

uint32_t CompatPrinterStatus(TPrinterHandle handle) {
  if (!handle || !handle->Dest) return 0;
  // Read from the options copied when the printer was opened, so a later stop does not show here;
  // CompatWaitForJob asks the queue anew.
  const char* state = cupsGetOption("printer-state", handle->Dest->num_options, handle->Dest->options);
  const int value = state ? std::atoi(state) : 0;
  return value == IPP_PSTATE_STOPPED ? static_cast<uint32_t>(value) : 0;
}

}  // namespace varnel
