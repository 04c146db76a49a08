#pragma once
// The account tasks of the scraper (sign-in and collection) run in a channel
// adapter: a separate program that drives the delivery platform's site. It
// speaks JSON lines:
//   stdin, one line:  {"type": "request", "task": "authenticate" | "collect",
//                      "channel_code", "account_id", "password",
//                      "lookback_days", "start_date", "end_date", "review_lookback_days"}
//   stdout, lines:    {"type": "progress", "message"} (any number, ignored)
//                     {"type": "result", "success", "error_code", "message",
//                      "collection": {...}, "reviews": {...}}  (the last one counts)
// The password goes through stdin, never the argument vector.
#include <string>

#include "channels/ChannelScraperService.h"

namespace varnel {

class TWorkerToken;

// Task kinds the adapter runs.
bool IsChannelAdapterTask(const std::string& taskKind);
// Without an installed adapter: "adapter_not_installed".
TChannelScraperTaskResult RunChannelAdapterTask(const TChannelScraperTaskRequest& request, const TWorkerToken& token);
// The result line of an adapter's output; error "adapter_protocol_error" when there is none.
TChannelScraperTaskResult ParseChannelAdapterOutput(const std::string& output);

}  // namespace varnel
