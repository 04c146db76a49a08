#pragma once
// The back office's multi-terminal calls report failures in their records,
// except an answer that claims to be JSON and is not, which raises in the
// client. Here such an answer counts as a failed call with the reader's text.
#include <exception>
#include <utility>

namespace varnel {

template <typename TResult, typename TCall>
TResult GuardedServerCall(TCall&& call) {
  try {
    return std::forward<TCall>(call)();
  } catch (const std::exception& e) {
    TResult result{};
    result.ErrorMessage = e.what();
    return result;
  }
}

}  // namespace varnel
