#include "support/FakeClock.h"

#include <cstdlib>
#include <ctime>

namespace varnel::test {

TScopedTimeZone::TScopedTimeZone(const char* tz) {
  if (const char* o = std::getenv("TZ")) {
    old_ = o;
    had_ = true;
  }
  ::setenv("TZ", tz, 1);
  ::tzset();
}

TScopedTimeZone::~TScopedTimeZone() {
  if (had_)
    ::setenv("TZ", old_.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace varnel::test
