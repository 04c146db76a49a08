#pragma once
// The name of the system's time zone, for texts that tell the staff which
// zone the business day and the receipts follow.
#include <string>

namespace varnel {

// "Asia/Seoul": the zone of the TZ variable, else /etc/timezone, else the
// zone /etc/localtime links to; a TZ rule, or none of these, gives the
// zone's abbreviation now ("KST").
std::string LocalTimeZoneName();

}  // namespace varnel
