/*
 * Imports a channel's collected reviews and answers counts over them. The payload is first read
 * completely into memory, so one bad entry refuses it all before anything is written. The rows are
 * then upserted in a single DbWrite, keyed by channel and platform review id. Only after that
 * write are the sync time stored and an upload started; an exception from the write skips both.
 */
#include "channels/ChannelReviewRepository.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "channels/ChannelCollectRules.h"
#include "channels/ChannelPayloadFields.h"
#include "channels/ChannelReviewUploadService.h"
#include "channels/DeliveryMenuNormalizer.h"
#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// One checked payload entry, held until the whole list has passed.
struct TReviewRow {
  std::string ReviewId, ShopId, ShopName, OrderNo, CreatedAt, Contents, Nickname, MenuText, ReplyContent, ReplyAt,
      Raw;
  int64_t Rating = 0;
  bool HasReply = false, Deleted = false, CeoOnly = false;
};

// The condition is joined onto the SQL as it is, so it must be a fixed text from this code that is
// empty or starts with " AND"; the channel goes in as a parameter.
int64_t CountWhere(const std::string& channelCode, const char* condition) {
  auto q = dmDatabase->NewQuery(std::string("SELECT COUNT(*) AS n FROM channel_reviews WHERE UPPER(channel_code) = "
                                            ":code") +
                                condition);
  q->ParamByName("code").SetAsString(UpperAscii(TrimText(channelCode)));
  q->Open();
  const int64_t n = FieldInt(*q, "n");
  q->Close();
  return n;
}

// On false, rows may already hold the entries before the faulty one; the caller drops them.
bool ReadReviews(const std::string& channel, const std::string& payloadJson, std::vector<TReviewRow>& rows,
                 std::string& error) {
  nlohmann::json root;
  if (!ParseChannelPayload(payloadJson, "Reviews payload", root, error)) return false;
  if (!CheckPayloadChannel(root, channel, "Reviews payload channel mismatch", error)) return false;
  const nlohmann::json* list = nullptr;
  if (!PayloadArray(root, "reviews", list, error)) return false;
  for (const auto& item : *list) {
    TReviewRow r;
    // A new reader for each entry, all sharing one error text, which is still empty here because
    // an earlier fault would have returned.
    TPayloadFields f(item, "review", error);
    r.ReviewId = f.RequiredText("channel_review_id");
    r.ShopId = f.Text("shop_id");
    r.ShopName = f.Text("shop_name");
    r.OrderNo = f.Text("channel_order_no");
    r.CreatedAt = f.Text("platform_created_at");
    // A missing rating reads as 0. 6 or 4.5 is a fault, not rounded or clamped.
    r.Rating = f.Integer("rating", 0, 5);
    r.Contents = f.Text("contents");
    r.Nickname = f.Text("member_nickname");
    r.MenuText = f.Text("menu_text");
    r.ReplyContent = f.Text("reply_content");
    r.ReplyAt = f.Text("reply_at");
    // Reply text is proof enough: has_reply false with a non-empty reply_content is still stored
    // as replied.
    r.HasReply = f.Flag("has_reply") || !r.ReplyContent.empty();
    r.Deleted = f.Flag("is_deleted");
    r.CeoOnly = f.Flag("is_ceo_only");
    // One test covers all the reads above, since the first fault is kept.
    if (!f.Ok()) return false;
    // The raw text decides below whether a review changed. The JSON library keeps object members
    // sorted by name, so the same members sent in another order give the same text.
    r.Raw = item.dump();
    rows.push_back(std::move(r));
  }
  return true;
}

}  // namespace

bool TChannelReviewRepository::HasAnyReviews(const std::string& channelCode) {
  return CountWhere(channelCode, "") > 0;
}

int TChannelReviewRepository::CountUnreplied(const std::string& channelCode) {
  // Deleted reviews are left out, and a NULL flag counts as 0.
  return static_cast<int>(CountWhere(channelCode, " AND IFNULL(has_reply, 0) = 0 AND IFNULL(is_deleted, 0) = 0"));
}

bool ImportChannelReviewsPayload(const std::string& channelCode, const std::string& payloadJson, int& count,
                                 std::string& error) {
  count = 0;
  error.clear();
  const std::string channel = UpperAscii(TrimText(channelCode));
  std::vector<TReviewRow> rows;
  if (!ReadReviews(channel, payloadJson, rows, error)) return false;
  const std::string now = TAppClock::NowIso();
  // An existing review keeps its id and created_at. The closing WHERE skips an entry whose raw
  // JSON equals the stored one, leaving its sync_status and local_revision alone; a changed one
  // goes back to 'local_only' with its revision raised by 1. Without that test, each collection
  // would mark every review as changed.
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "INSERT INTO channel_reviews (id, channel_code, channel_review_id, shop_id, shop_name, channel_order_no, "
        "platform_created_at, rating, contents, member_nickname, menu_text, has_reply, is_deleted, is_ceo_only, "
        "reply_content, reply_at, raw_json, sync_status, collected_at, created_at, updated_at) VALUES (:id, :code, "
        ":review_id, :shop_id, :shop_name, :order_no, :created, :rating, :contents, :nickname, :menu_text, "
        ":has_reply, :deleted, :ceo_only, :reply, :reply_at, :raw, 'local_only', :now, :now, :now) ON "
        "CONFLICT(channel_code, channel_review_id) DO UPDATE SET shop_id = excluded.shop_id, shop_name = "
        "excluded.shop_name, channel_order_no = excluded.channel_order_no, platform_created_at = "
        "excluded.platform_created_at, rating = excluded.rating, contents = excluded.contents, member_nickname = "
        "excluded.member_nickname, menu_text = excluded.menu_text, has_reply = excluded.has_reply, is_deleted = "
        "excluded.is_deleted, is_ceo_only = excluded.is_ceo_only, reply_content = excluded.reply_content, reply_at "
        "= excluded.reply_at, raw_json = excluded.raw_json, sync_status = 'local_only', local_revision = "
        "local_revision + 1, collected_at = excluded.collected_at, updated_at = excluded.updated_at WHERE "
        "IFNULL(channel_reviews.raw_json, '') <> excluded.raw_json");
    // One prepared query serves all rows, so every parameter is set anew each time. If a review
    // occurs twice in the payload, the later entry wins.
    for (const TReviewRow& r : rows) {
      // Used only when the review is new; on a conflict this id is discarded.
      q->ParamByName("id").SetAsString(TAppId::NewId());
      q->ParamByName("code").SetAsString(channel);
      q->ParamByName("review_id").SetAsString(r.ReviewId);
      q->ParamByName("shop_id").SetAsString(r.ShopId);
      q->ParamByName("shop_name").SetAsString(r.ShopName);
      q->ParamByName("order_no").SetAsString(r.OrderNo);
      q->ParamByName("created").SetAsString(r.CreatedAt);
      q->ParamByName("rating").SetAsLargeInt(r.Rating);
      q->ParamByName("contents").SetAsString(r.Contents);
      q->ParamByName("nickname").SetAsString(r.Nickname);
      q->ParamByName("menu_text").SetAsString(r.MenuText);
      q->ParamByName("has_reply").SetAsInteger(r.HasReply ? 1 : 0);
      q->ParamByName("deleted").SetAsInteger(r.Deleted ? 1 : 0);
      q->ParamByName("ceo_only").SetAsInteger(r.CeoOnly ? 1 : 0);
      q->ParamByName("reply").SetAsString(r.ReplyContent);
      q->ParamByName("reply_at").SetAsString(r.ReplyAt);
      q->ParamByName("raw").SetAsString(r.Raw);
      q->ParamByName("now").SetAsString(now);
      q->ExecSQL();
    }
  });
  // Counts the entries read, unchanged ones included, not the rows altered.
  count = static_cast<int>(rows.size());
  // Stored in UTC, unlike the row times, which come from NowIso. An empty review list also moves
  // this time forward.
  TServerSessionService::SetAppSetting(ReviewLastSyncKey(channel), TAppClock::NowUtcIso());
  TChannelReviewUploadService::StartUpload({}, TChannelReviewUploadService::kBatchSize);
  return true;
}

}  // namespace varnel
