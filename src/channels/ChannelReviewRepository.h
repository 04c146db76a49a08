#pragma once
// Collected delivery-platform reviews (channel_reviews): the counts the
// settings show, and the import of a collection's reviews payload.
//
// Reviews payload (our own shape):
//   {"channel_code", "reviews": [{"channel_review_id", "shop_id", "shop_name",
//     "channel_order_no", "platform_created_at", "rating" (0-5), "contents",
//     "member_nickname", "menu_text", "has_reply", "is_deleted", "is_ceo_only",
//     "reply_content", "reply_at"}]}
#include <string>

namespace varnel {

class TChannelReviewRepository {
 public:
  bool HasAnyReviews(const std::string& channelCode);
  // Not replied and not deleted.
  int CountUnreplied(const std::string& channelCode);
};

// Stores the reviews (new ones added, known ones updated), the sync time
// under ReviewLastSyncKey and starts the review upload. False with an
// error text when the payload is refused; nothing is stored then.
bool ImportChannelReviewsPayload(const std::string& channelCode, const std::string& payloadJson, int& count,
                                 std::string& error);

}  // namespace varnel
