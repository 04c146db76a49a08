/*
 * Reads and writes UTF-8 text files and converts between CSV text and rows of cells. Both readers
 * go through ReadLockedFile, which takes a shared lock, enforces a size limit and drops a leading
 * byte order mark; the writer puts that mark in front again. CsvQuoteField and CsvForEachRow are
 * the two directions of quoting. The formula guard stands apart: neither joining nor parsing
 * applies it, so callers do so on the bare cell text.
 */
#include "core/AppCsvUtils.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/PathUtils.h"
#include "core/WholeFile.h"

namespace varnel {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// Owns one descriptor and closes it on every way out, which also ends the lock taken on it.
// Copying is barred because two owners would close the same number twice.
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

// Takes the error number as an argument so that the caller captures errno before other calls can
// change it.
std::string LockedMessage(int err) {
  return err == EWOULDBLOCK ? std::string("The file is in use by another process") : std::string(std::strerror(err));
}

}  // namespace

bool HasUtf8Bom(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == kBom; }

namespace {

// The whole file behind fd, at most limit bytes; false when it holds more.
bool ReadLockedFile(int fd, const std::string& fileName, size_t limit, std::string& bytes) {
  // Other readers are welcome; a writer holding the exclusive lock is not.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + LockedMessage(errno));
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
    if (n == 0) break;
    // bytes never exceeds limit, so the subtraction cannot wrap; adding n to the size and
    // comparing could.
    if (static_cast<size_t>(n) > limit - bytes.size()) return false;
    bytes.append(buf, static_cast<size_t>(n));
  }
  // Removed after the limit check, so the mark counts towards it: with a limit of 10, a marked
  // file may hold 7 bytes of text.
  if (HasUtf8Bom(bytes)) bytes.erase(0, 3);
  return true;
}

}  // namespace

std::string ReadUtf8TextFile(const std::string& fileName) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::string bytes;
  // The limit is the largest size a string can have, so the result needs no check.
  ReadLockedFile(fd.Get(), fileName, std::string().max_size(), bytes);
  return bytes;
}

TTextFileRefusal ReadOutsideUtf8TextFile(const std::string& fileName, size_t maxBytes, std::string& text) {
  // Non-blocking, so that opening a pipe or a device cannot hang the reader.
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) {
    const int err = errno;
    if (err == ENOENT) return TTextFileRefusal::NotFound;
    // With O_NOFOLLOW a symbolic link as the last path component gives ELOOP; opening a socket
    // gives ENXIO.
    if (err == ELOOP || err == ENXIO) return TTextFileRefusal::NotRegularFile;
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(err));
  }
  struct stat st {};
  // Asks about the open descriptor, not the name, so the file checked is the one read even if the
  // name is replaced meanwhile.
  if (::fstat(fd.Get(), &st) != 0)
    throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return TTextFileRefusal::NotRegularFile;
  // Checked again while reading, in case the file grows meanwhile.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) return TTextFileRefusal::TooLarge;
  std::string bytes;
  if (!ReadLockedFile(fd.Get(), fileName, maxBytes, bytes)) return TTextFileRefusal::TooLarge;
  // Reached only on success; with a refusal or an exception the caller's text stays as it was.
  text = std::move(bytes);
  return TTextFileRefusal::None;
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
  // Quotes are added only where needed: a,b becomes "a,b" and a lone quote inside a cell is
  // doubled, while plain text passes unchanged.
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

namespace {

// Tells whether the first character is one that can make a spreadsheet take the cell as a formula;
// an empty cell is not.
bool StartsFormula(std::string_view cell) {
  if (cell.empty()) return false;
  switch (cell[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return cell.substr(0, 3) == "\xE2\x88\x92";  // U+2212 MINUS SIGN
  }
}

// "'" followed by a formula start or by another guarded cell.
bool IsGuarded(std::string_view cell) {
  // Any number of leading quotes counts, but only with a formula start behind them: '=1 and ''=1
  // are guarded, 'abc is not.
  size_t quotes = 0;
  while (quotes < cell.size() && cell[quotes] == '\'') ++quotes;
  return quotes > 0 && StartsFormula(cell.substr(quotes));
}

}  // namespace

// Already guarded text gets one more quote, so that unguarding restores the input exactly: =1
// becomes '=1, and a cell that really held '=1 becomes ''=1.
std::string CsvGuardFormula(std::string_view cell) {
  if (StartsFormula(cell) || IsGuarded(cell)) return "'" + std::string(cell);
  return std::string(cell);
}

std::string CsvUnguardFormula(std::string_view cell) {
  // Takes off a single quote, the one the guard added.
  if (IsGuarded(cell)) return std::string(cell.substr(1));
  return std::string(cell);
}

TCsvRows CsvParseText(std::string_view text) {
  TCsvRows rows;
  CsvForEachRow(text, std::string().max_size(), [&](TCsvRow& row) { rows.push_back(std::move(row)); });
  return rows;
}

// Rows are handed over as they are completed, so when a row exceeds maxCells and the answer is
// false, onRow has already seen the rows before it.
bool CsvForEachRow(std::string_view text, size_t maxCells, const std::function<void(TCsvRow&)>& onRow) {
  TCsvRow row;
  std::string field;
  bool inQuotes = false;
  const size_t n = text.size();
  // Ends the cell; false once the row would hold more than maxCells.
  auto endCell = [&]() {
    if (row.size() >= maxCells) return false;
    // The moved-from string has no defined content, hence the clear.
    row.push_back(std::move(field));
    field.clear();
    return true;
  };
  auto endRow = [&]() {
    // onRow may move the cells out of row; clearing it afterwards gives the next row a known empty
    // start.
    onRow(row);
    row.clear();
  };
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (inQuotes) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one character and the second is skipped; a
        // single one ends the quoted part. Commas and line breaks here are plain content.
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
        if (!endCell()) return false;
        break;
      case '\r':
      case '\n':
        // CR LF counts as one line end, as do a lone CR and a lone LF. An empty line gives a row
        // with one empty cell.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        if (!endCell()) return false;
        endRow();
        break;
      default:
        field.push_back(c);
    }
  }
  // Covers a last row without a line end: "a," still gives two cells, and an unclosed quote ends
  // with the text. After a final line end nothing is pending, so no extra row appears.
  if (!field.empty() || !row.empty() || inQuotes) {
    if (!endCell()) return false;
    endRow();
  }
  return true;
}

}  // namespace varnel
