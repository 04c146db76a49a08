#include "printing/PrinterCompat.h"

#include <cups/cups.h>

namespace varnel {

struct TCompatPrinter {
  cups_dest_t* Dest = nullptr;
  cups_dinfo_t* Info = nullptr;
  int JobId = 0;
  bool DocumentOpen = false;
};

namespace {

std::string DestName(const cups_dest_t& d) {
  std::string name = d.name ? d.name : "";
  if (d.instance && *d.instance) name += std::string("/") + d.instance;
  return name;
}

}  // namespace

bool CompatOpenPrinter(const std::string& printerName, TPrinterHandle& handle) {
  handle = nullptr;
  if (printerName.empty()) return false;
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
    cupsFreeDests(count, dests);
    return false;
  }
  auto* p = new TCompatPrinter;
  cupsCopyDest(found, 0, &p->Dest);
  cupsFreeDests(count, dests);
  if (!p->Dest) {
    delete p;
    return false;
  }
  p->Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, p->Dest);
  if (!p->Info) {
    cupsFreeDests(1, p->Dest);
    delete p;
    return false;
  }
  handle = p;
  return true;
}

int CompatStartDocPrinter(TPrinterHandle handle, const std::string& documentName) {
  if (!handle || handle->JobId != 0) return 0;
  int job = 0;
  const char* title = documentName.empty() ? "Varnel AI" : documentName.c_str();
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, &job, title, 0, nullptr) != IPP_STATUS_OK ||
      job <= 0)
    return 0;
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info, job, title, CUPS_FORMAT_RAW, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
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
  if (!handle || !handle->DocumentOpen || (!data && size > 0)) return false;
  if (size == 0) return true;
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE)
    return false;
  written = size;
  return true;
}

bool CompatEndPagePrinter(TPrinterHandle handle) { return handle && handle->DocumentOpen; }

bool CompatEndDocPrinter(TPrinterHandle handle) {
  if (!handle || !handle->DocumentOpen) return false;
  handle->DocumentOpen = false;
  bool ok = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, handle->Dest, handle->Info) == IPP_STATUS_OK;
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

}  // namespace varnel
