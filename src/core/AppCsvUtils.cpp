#include "core/AppCsvUtils.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/PathUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string LockedMessage(int err) {
  return err == EWOULDBLOCK ? std::string("The file is in use by another process") : std::string(std::strerror(err));
}

}  // namespace

bool HasUtf8Bom(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == kBom; }

std::string ReadUtf8TextFile(const std::string& fileName) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  // Other readers are welcome; a writer holding the exclusive lock is not.
  if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + LockedMessage(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  if (HasUtf8Bom(bytes)) bytes.erase(0, 3);
  return bytes;
}

void WriteUtf8BomTextFile(const std::string& fileName, std::string_view text) {
  std::string dir = ExtractFileDir(fileName);
  if (!dir.empty() && !DirectoryExists(dir)) {
    try {
      ForceDirectories(dir);
    } catch (const std::exception&) {
      // The create below reports it.
    }
  }
  std::string bytes;
  bytes.reserve(text.size() + 3);
  bytes.append(kBom, 3);
  bytes.append(text);
  // Written whole: a reader holding the old file keeps reading it, and a
  // power cut leaves the old file or the new one, never half of it.
  WriteFileWhole(fileName, bytes);
}

std::string CsvQuoteField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size() + 2);
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string CsvJoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += CsvQuoteField(fields[i]);
  }
  return out;
}

TCsvRows CsvParseText(std::string_view text) {
  TCsvRows rows;
  TCsvRow row;
  std::string field;
  bool inQuotes = false;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c == '"') {
        if (i + 1 < n && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    switch (c) {
      case '"':
        inQuotes = true;
        break;
      case ',':
        row.push_back(std::move(field));
        field.clear();
        break;
      case '\r':
      case '\n':
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        row.push_back(std::move(field));
        field.clear();
        rows.push_back(std::move(row));
        row.clear();
        break;
      default:
        field.push_back(c);
    }
  }
  if (!field.empty() || !row.empty() || inQuotes) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace varnel
