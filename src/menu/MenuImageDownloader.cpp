/*
 * Downloads menu pictures over HTTP(S) into files, treating the address, the server and the body
 * as outside input. A batch goes one address at a time through Download, which sets up one curl
 * transfer, gathers the body in memory and writes the file after the last check. Two callbacks do
 * the guarding during the transfer: one judges the peer before a socket exists, the other caps the
 * bytes. A caller makes the temporary folder first and removes it once the files are no longer
 * needed.
 */
#include "menu/MenuImageDownloader.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "core/CurlIdleWatch.h"
#include "core/NetworkThreadGuard.h"
#include "core/PathUtils.h"
#include "core/StrUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

// Zero means no loopback exception and the normal deadline. Both are atomic because a transfer may
// read them on another thread than the one that set them.
std::atomic<int> gLoopbackTestPort{0};
std::atomic<int> gDeadlineTestMs{0};

bool IsRefusedV4(uint32_t hostOrder) {
  const uint8_t a = hostOrder >> 24, b = (hostOrder >> 16) & 0xFF;
  return a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
         (a == 192 && b == 168) || (a == 100 && b >= 64 && b <= 127) || a >= 224;
}

bool IsLoopbackV4(uint32_t hostOrder) { return (hostOrder >> 24) == 127; }

// Loopback, private, link-local, unspecified and multicast peers are refused.
bool IsRefusedPeer(const sockaddr* sa, bool& loopback, int& port) {
  // Cleared first, so an unknown address family, refused at the end, can never claim the loopback
  // exception.
  loopback = false;
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const uint32_t host = ntohl(in->sin_addr.s_addr);
    port = ntohs(in->sin_port);
    loopback = IsLoopbackV4(host);
    return IsRefusedV4(host);
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const uint8_t* b = in6->sin6_addr.s6_addr;
    port = ntohs(in6->sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) || IN6_IS_ADDR_V4COMPAT(&in6->sin6_addr)) {
      const uint32_t host = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
      loopback = IsLoopbackV4(host);
      return IsRefusedV4(host) || IN6_IS_ADDR_V4COMPAT(&in6->sin6_addr);
    }
    loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    return loopback || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) ||
           IN6_IS_ADDR_SITELOCAL(&in6->sin6_addr) || IN6_IS_ADDR_MULTICAST(&in6->sin6_addr) ||
           (b[0] & 0xFE) == 0xFC;  // unique local
  }
  return true;
}

// An address of one of this machine's own interfaces: a server here (the
// hub listens on every address) is this machine, whatever range it is in.
bool IsOwnInterfaceAddress(const sockaddr* sa) {
  in_addr v4{};
  const in6_addr* v6 = nullptr;
  bool isV4 = sa->sa_family == AF_INET;
  if (isV4) {
    v4 = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
  } else if (sa->sa_family == AF_INET6) {
    v6 = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(v6)) {
      // Both sides are in network byte order, so the bytes are copied without conversion and
      // compare directly with an interface's s_addr.
      std::memcpy(&v4.s_addr, v6->s6_addr + 12, 4);
      isV4 = true;
    }
  } else {
    // Neither IPv4 nor IPv6: reported as our own, which makes the caller refuse it.
    return true;
  }
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return true;  // cannot tell: refused
  bool own = false;
  for (const ifaddrs* i = list; i && !own; i = i->ifa_next) {
    // getifaddrs may list an interface without an address; its family must not be read.
    if (!i->ifa_addr) continue;
    if (isV4 && i->ifa_addr->sa_family == AF_INET)
      own = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == v4.s_addr;
    else if (!isV4 && i->ifa_addr->sa_family == AF_INET6)
      own = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, v6, sizeof(in6_addr)) == 0;
  }
  ::freeifaddrs(list);
  return own;
}

// libcurl calls this with the resolved address before it opens a connection, so a redirect to a
// new host is judged like the first one. Returning CURL_SOCKET_BAD makes that connection fail.
curl_socket_t OpenCheckedSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  bool loopback = false;
  int port = 0;
  if (IsRefusedPeer(&address->addr, loopback, port)) {
    const int allowed = gLoopbackTestPort.load();
    if (!(loopback && allowed != 0 && port == allowed)) return CURL_SOCKET_BAD;
  } else if (IsOwnInterfaceAddress(&address->addr)) {
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct TBody {
  std::string Bytes;
  bool TooBig = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<TBody*>(user);
  const size_t n = size * count;
  // Counted as it arrives: a lying or missing length cannot make us hold more.
  if (body->Bytes.size() + n > static_cast<size_t>(TMenuImageDownloader::kMaxBytes)) {
    // Returning less than was offered makes libcurl end the transfer with a write error, and the
    // flag records why. A body of exactly kMaxBytes still passes.
    body->TooBig = true;
    return 0;
  }
  body->Bytes.append(data, n);
  return n;
}

// Judges the content by its leading bytes, not by the address's extension, so an error page sent
// with status 200 is turned away. The size tests come first so that a short body is not read past
// its end.
bool HasPictureSignature(const std::string& b) {
  static const char kPng[] = "\x89PNG\r\n\x1A\n";
  if (b.size() >= 8 && b.compare(0, 8, kPng, 8) == 0) return true;
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return true;
  return b.size() >= 2 && b[0] == 'B' && b[1] == 'M';
}

}  // namespace

void TMenuImageDownloader::AllowLoopbackPortForTests(int port) { gLoopbackTestPort.store(port); }

void TMenuImageDownloader::SetTransferDeadlineForTests(int ms) { gDeadlineTestMs.store(ms > 0 ? ms : 0); }

std::string TMenuImageDownloader::ExtensionFromUrl(const std::string& url) {
  const std::string u = TrimText(url);
  const size_t slash = u.find_last_of("/\\");
  const size_t dot = u.rfind('.');
  // A dot before the last slash belongs to the host or a folder, not to a file name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".jpg";
  // "a/Pic.PNG?v=2" gives ".png?v=2" here, and cutting at the question mark leaves ".png".
  std::string ext = LowerAscii(u.substr(dot));
  const size_t query = ext.find('?');
  if (query != std::string::npos) ext.resize(query);
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") return ext;
  return ".jpg";
}

bool TMenuImageDownloader::Download(const std::string& url, const std::string& targetFile,
                                    const std::atomic<bool>* cancel) {
  const std::string u = TrimText(url);
  if (!StartsWith(LowerAscii(u), "http://") && !StartsWith(LowerAscii(u), "https://")) return false;
  try {
    // Throws when the transfer may not run on this thread; callers of Download see a plain false
    // instead.
    CheckTransferOffUiThread("MenuImageDownloader", "GET", u);
  } catch (const std::exception&) {
    return false;
  }
  CURL* h = curl_easy_init();
  if (!h) return false;
  TBody body;
  TCurlIdleWatch idle;
  curl_easy_setopt(h, CURLOPT_URL, u.c_str());
  // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A proxy would be the peer we check, not the picture's host.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects get the same scheme limit, or a server could send the transfer on to another
  // protocol.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
  // The whole transfer, not only the gaps between bytes: a server that
  // trickles one byte every few seconds is cut off as well.
  const int deadline = gDeadlineTestMs.load();
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline > 0 ? deadline : kTransferDeadlineMs));
  // Ends the transfer early when the server announces too large a size; OnBody covers the case
  // where it announces none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OpenCheckedSocket);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  // curl keeps this bare pointer, so body must live until the handle is cleaned up.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  idle.SetCancelFlag(cancel);
  idle.Install(h, kIoTimeoutMs);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  // The cancel flag is read once more, because it may be set just as the transfer completes; the
  // file is then not written.
  if (rc != CURLE_OK || body.TooBig || status < 200 || status > 299 || (cancel && cancel->load())) return false;
  if (body.Bytes.empty() || !HasPictureSignature(body.Bytes)) return false;
  try {
    return WriteFileWhole(targetFile, body.Bytes);
  } catch (const std::exception&) {
    return false;
  }
}

std::map<std::string, std::string> TMenuImageDownloader::DownloadAll(const std::vector<TAddress>& addresses,
                                                                     const std::string& folder,
                                                                     const std::atomic<bool>* cancel,
                                                                     std::atomic<int>* done) {
  std::map<std::string, std::string> files;
  for (const TAddress& a : addresses) {
    if (cancel && cancel->load()) break;
    // The file is named by the row's number, not by the menu code, so outside text cannot shape
    // the path: index 3 with a PNG address gives "3.png". Indexes must differ, or one picture
    // would overwrite another.
    const std::string file = CombinePath(folder, std::to_string(a.Index) + ExtensionFromUrl(a.Url));
    // When a menu code occurs twice, the later successful download takes its entry.
    if (Download(a.Url, file, cancel)) files[TrimText(a.MenuCode)] = file;
    // Failed downloads count too, so progress reaches the full number unless cancelled.
    if (done) ++*done;
  }
  return files;
}

std::string TMenuImageDownloader::MakeTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = CombinePath(base, "Varnel-dlv-img-XXXXXX");
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a closing
  // zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw std::runtime_error("Cannot create a temporary folder: " + std::string(std::strerror(errno)));
  return std::string(buf.data());
}

void TMenuImageDownloader::RemoveTempFolder(const std::string& folder) {
  // An empty name would otherwise turn the paths below into ones outside any temporary folder.
  if (folder.empty()) return;
  if (DIR* d = ::opendir(folder.c_str())) {
    // Not recursive: unlink does not remove a subfolder, and rmdir then leaves the folder in
    // place. Failures are ignored.
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      ::unlink(CombinePath(folder, name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
}

}  // namespace varnel
