#include "printing/PrinterCompat.h"

#include <cups/cups.h>

#include <cstdlib>

namespace varnel {

struct TCompatPrinter {
  cups_dest_t* Dest = nullptr;
  cups_dinfo_t* Info = nullptr;
  int JobId = 0;
  bool DocumentOpen = false;
};

namespace {

thread_local int tLastStatus = 0;

// Records why the call failed, for CompatLastError.
bool Failed(int status) {
  tLastStatus = status != 0 ? status : static_cast<int>(IPP_STATUS_ERROR_INTERNAL);
  return false;
}

int CupsStatus() {
  const ipp_status_t status = cupsLastError();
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
  if (printerName.empty()) return Failed(IPP_STATUS_ERROR_NOT_FOUND);
  std::string name = printerName, instance;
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
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, &job, title, 0, nullptr) != IPP_STATUS_OK ||
      job <= 0) {
    Failed(CupsStatus());
    return 0;
  }
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, job, title, CUPS_FORMAT_RAW, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
    Failed(CupsStatus());
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, handle->Dest, job);
    return 0;
  }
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
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE)
    return Failed(CupsStatus());
  written = size;
  return true;
}

bool CompatEndPagePrinter(TPrinterHandle handle) { return handle && handle->DocumentOpen; }

bool CompatEndDocPrinter(TPrinterHandle handle) {
  if (!handle || !handle->DocumentOpen) return false;
  handle->DocumentOpen = false;
  bool ok = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info) == IPP_STATUS_OK;
  if (!ok) Failed(CupsStatus());
  handle->JobId = 0;
  return ok;
}

bool CompatClosePrinter(TPrinterHandle handle) {
  if (!handle) return false;
  if (handle->DocumentOpen) {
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

int CompatLastError() { return tLastStatus; }

uint32_t CompatPrinterStatus(TPrinterHandle handle) {
  if (!handle || !handle->Dest) return 0;
  const char* state = cupsGetOption("printer-state", handle->Dest->num_options, handle->Dest->options);
  const int value = state ? std::atoi(state) : 0;
  return value == IPP_PSTATE_STOPPED ? static_cast<uint32_t>(value) : 0;
}

}  // namespace varnel
