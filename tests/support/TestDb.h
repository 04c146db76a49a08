#pragma once
// The shared statement helpers of the tests: run a statement with text
// parameters in its own write, read one value, a count or a column back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnel::test {

using TTextParams = std::vector<std::pair<std::string, std::string>>;

// One statement in its own write transaction (joins an open one).
void Exec(const std::string& sql, const TTextParams& params = {});
// The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
std::string Text(const std::string& sql, const TTextParams& params = {});
// The first column of the first row as a number; 0 without a row.
int64_t Count(const std::string& sql, const TTextParams& params = {});
// The first column of every row, joined with ";" ("null" for NULL).
std::string Column(const std::string& sql, const TTextParams& params = {});

// Another connection to the file takes its write lock with no busy wait
// ("BEGIN IMMEDIATE"; exclusive: the lock a commit takes, which waits for
// every reader, "BEGIN EXCLUSIVE") and lets it go: empty when it got the
// lock at once, else SQLite's words for the refusal.
std::string WriteLockRefusal(const std::string& dbPath, bool exclusive = false);
// Another connection runs the statement and commits it with no busy wait:
// empty when it is in the file, else SQLite's words for the refusal.
std::string CommitRefusal(const std::string& dbPath, const std::string& sql);

}  // namespace varnel::test
