/*
 * Runs the multi-terminal calls of TServerApiClient over HTTP against a back-office double that
 * the fixture owns, and checks both ends: the request the double recorded and the result record
 * the call returned. Without a fault the double answers from its own store state, which AddDevice
 * and earlier calls of the same test fill, so the order of steps inside a test matters. Fault puts
 * a canned answer in place of that for one route. Only() hands out the recorded request and
 * empties the record, which is why a call whose request isn't looked at has to be followed by
 * ClearRequests() before the next Only().
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/NetworkThreadGuard.h"
#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerApiMultiPos.h"
#include "backoffice/ServerHttpFailover.h"
#include "support/BackOfficeDouble.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// Registered for "store-1" in SetUp and searched for in the log afterwards, so it has to be a text
// that no ordinary log line would contain.
constexpr const char* kToken = "tok-Multi-9x";
constexpr const char* kPrefix = "/api/pos/multi-pos";

// The multi-terminal calls against the back-office double: what goes on the
// wire (method, path, query, body) and how every answer fills the records.
class MultiPosApiTest : public DataDirTest {
 protected:
  // This drives the client itself, as its worker would.
  TPlayWorkerForTests playsWorker_;
  // The base class goes first, and the failover state is reset before any request goes out, so
  // that a test doesn't start from what an earlier one left there.
  void SetUp() override {
    DataDirTest::SetUp();
    FailoverResetForTests();
    office_.AddStore("store-1", kToken);
    // The path checks compare from the first slash on, so a call that merely appended its path
    // would show up as "///api/pos/multi-pos/...".
    base_ = office_.BaseUrl() + "//";  // the calls normalise the base
  }
  // Returns the one recorded request and empties the record. The copy is taken before the
  // clearing. A wrong count is reported with EXPECT, because ASSERT can't be used in a function
  // that returns a value; with no request at all an empty record comes back, so the caller's own
  // checks fail instead of reading past the end.
  TRecordedRequest Only() {
    auto all = office_.Requests();
    EXPECT_EQ(all.size(), 1u);
    office_.ClearRequests();
    return all.empty() ? TRecordedRequest() : all.front();
  }
  // Takes the path relative to kPrefix: "/grace" sets the answer for "/api/pos/multi-pos/grace".
  // The empty second argument means that no retry delay goes with the answer.
  void Fault(const std::string& method, const std::string& path, int status, const std::string& body) {
    office_.SetFault(method, std::string(kPrefix) + path, TRouteFault::Answer(status, "", body));
  }
  // Writes the device straight into the double's state. No HTTP call is made, so nothing is
  // recorded and a following Only() still sees a single request.
  void AddDevice(int64_t id, const std::string& terminalId, const std::string& status) {
    office_.EditMultiPos("store-1", [&](TMultiPosStoreState& m) {
      TMultiPosDeviceState& d = m.Devices[id];
      d.Id = id;
      d.TerminalId = terminalId;
      d.Status = status;
      // Only an approved device gets a token: "sub-1" approved holds "devtok-sub-1", while a
      // pending one holds an empty text.
      d.DeviceToken = status == "approved" ? "devtok-" + terminalId : "";
    });
  }
  // gtest builds a new fixture object for each test, so devices, faults and recorded requests
  // don't carry over from one test to the next.
  TBackOfficeDouble office_;
  std::string base_;
};

TEST_F(MultiPosApiTest, PublishingTheMainAddressSendsEveryAddressAndReadsTheAnswer) {
  TMultiPosMainEndpoint r = TServerApiClient::PutMultiPosMainEndpoint(
      base_, kToken, " store-1 ", "term-a", "192.168.0.10,\n 192.168.0.11 ,", 12021, "");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.Method, "PUT");
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/main-endpoint");
  EXPECT_EQ(q.Query, "");
  EXPECT_EQ(q.Header("Authorization"), kToken) << "the token as stored, no scheme word";
  EXPECT_EQ(q.Header("Content-Type"), "application/json");
  // Compared as raw text, so the order of the members and the lack of blanks between them are held
  // too, not just the values.
  EXPECT_EQ(q.Body,
            R"({"storeId":"store-1","terminalId":"term-a","lanIpv4":"192.168.0.10",)"
            R"("lanIpv4List":["192.168.0.10","192.168.0.11"],"hubPort":12021,"role":"main"})")
      << "no appVersion when it is empty";
  EXPECT_TRUE(r.Ok) << r.ErrorMessage;
  EXPECT_EQ(r.HttpStatus, 200);
  EXPECT_EQ(r.LanIpv4, "192.168.0.10");
  // In the record the list is one text with a line feed between addresses, whereas on the wire it
  // is a JSON array.
  EXPECT_EQ(r.LanIpv4List, "192.168.0.10\n192.168.0.11");
  EXPECT_EQ(r.HubPort, 12021);
  EXPECT_EQ(r.PendingDeviceCount, 0);

  // The double counts its pending devices in the answer, so this one entry moves
  // PendingDeviceCount from 0 to 1 for the same call.
  AddDevice(3, "sub-3", "pending");
  r = TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "term-a", "10.0.0.7", 13000, "1.7.26-rls");
  EXPECT_EQ(Only().Body,
            R"({"storeId":"store-1","terminalId":"term-a","lanIpv4":"10.0.0.7","lanIpv4List":["10.0.0.7"],)"
            R"("hubPort":13000,"role":"main","appVersion":"1.7.26-rls"})");
  EXPECT_EQ(r.PendingDeviceCount, 1) << "the settings screen shows it";

  // Without "hubPort" in the answer the port that was sent stands.
  Fault("PUT", "/main-endpoint", 201, R"({"lanIpv4":"10.0.0.7"})");
  r = TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "term-a", "10.0.0.7", 13001, "");
  // 201 counts as a success for this PUT, although the GET of the same path takes 201 as a
  // failure.
  EXPECT_TRUE(r.Ok);
  // 13001 was not used before in this test, so the value can only stem from the port given to this
  // call.
  EXPECT_EQ(r.HubPort, 13001);
  EXPECT_EQ(r.LanIpv4List, "10.0.0.7") << "no list falls back to lanIpv4";

  // The expected line is built from BaseUrl() and not from base_, so the log has to show the
  // address without the surplus slashes.
  const std::string log = ReadLog();
  EXPECT_NE(log.find("ServerApiClient.PutMultiPosMainEndpoint: PUT " + office_.BaseUrl() + kPrefix + "/main-endpoint"),
            std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

// Each text leaves no address once it is split and trimmed. The call then gives up before it sends
// anything, and reports that with its own message and status 0, the value that stands for no HTTP
// answer.
TEST_F(MultiPosApiTest, AnAddressListOfSeparatorsOnlySendsNothing) {
  for (const char* text : {"", " , ,\r\n ", ",,,"}) {
    TMultiPosMainEndpoint r = TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "t", text, 1, "");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.HttpStatus, 0);
    EXPECT_EQ(r.ErrorMessage, "등록할 LAN IP 목록이 비어 있습니다.");
  }
  // Asked once after the loop, which covers all three texts.
  EXPECT_TRUE(office_.Requests().empty());
  // Comma, carriage return and line feed each end an entry, and empty pieces are dropped. So
  // "\r\n" and "\n\n" don't produce blank entries, and the comma after "e " adds none either.
  EXPECT_EQ(SplitLanIpv4List("a, b\r\nc\rd\n\n e ,"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// Starts with no address published, so the double answers 404 and the client puts its own text for
// that; then a PUT fills the state and the same GET finds it.
TEST_F(MultiPosApiTest, FindingTheMainTerminal) {
  TMultiPosMainEndpoint r = TServerApiClient::GetMultiPosMainEndpoint(base_, kToken, "store-1");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.Method, "GET");
  // RawTarget is the request target as sent, still encoded, so it also shows that storeId is the
  // only query member here.
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/main-endpoint?storeId=store-1");
  EXPECT_FALSE(q.HasHeader("Content-Type")) << "a GET sends no content type";
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 404);
  EXPECT_EQ(r.ErrorMessage, "등록된 메인 POS 주소가 없습니다.");

  // The requests from here on are not looked at; they pile up in the record, which does no harm as
  // the rest of the test checks results only.
  TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "term-a", "10.1.1.1\n10.1.1.2", 12021, "");
  r = TServerApiClient::GetMultiPosMainEndpoint(base_, kToken, "store-1");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.LanIpv4, "10.1.1.1");
  EXPECT_EQ(r.LanIpv4List, "10.1.1.1\n10.1.1.2");
  EXPECT_EQ(r.HubPort, 12021);
  EXPECT_FALSE(r.UpdatedAt.empty());

  // lanIpv4 alone decides on Ok: the first case has a usable list, yet fails for want of it, while
  // the list is still filled, trimmed and without its empty entry. The second falls back from an
  // empty list to lanIpv4, the third has no "data" envelope and is read from the root. The two
  // failures show that neither an "err" in the body nor an empty "data" changes the text, which
  // names just the status.
  struct TCase {
    int Status;
    const char* Body;
    bool Ok;
    const char* List;
    const char* Error;
  } cases[] = {
      {200, R"({"data":{"lanIpv4":"","lanIpv4List":["10.0.0.2"," 10.0.0.3 ",""]}})", false, "10.0.0.2\n10.0.0.3",
       "등록된 메인 POS 주소가 없습니다."},
      {200, R"({"data":{"lanIpv4":"10.0.0.9","lanIpv4List":[]}})", true, "10.0.0.9", ""},
      {200, R"({"lanIpv4":" 10.0.0.8 ","hubPort":"12022"})", true, "10.0.0.8", ""},
      {500, R"({"err":"boom"})", false, "", "main-endpoint 조회 실패 (HTTP 500)"},
      {201, R"({"data":{}})", false, "", "main-endpoint 조회 실패 (HTTP 201)"},  // outside its status set
  };
  for (const auto& c : cases) {
    Fault("GET", "/main-endpoint", c.Status, c.Body);
    r = TServerApiClient::GetMultiPosMainEndpoint(base_, kToken, "store-1");
    EXPECT_EQ(r.Ok, c.Ok) << c.Body;
    // The status is kept even where it lies outside the accepted set: the 201 case reports 201,
    // not 0.
    EXPECT_EQ(r.HttpStatus, c.Status) << c.Body;
    EXPECT_EQ(r.LanIpv4List, c.List) << c.Body;
    EXPECT_EQ(r.ErrorMessage, c.Error) << c.Body;
  }
  // Differs from the grace call, where a 200 with the plain body "OK" is still a success with
  // empty texts. A caller of this one has to be ready for an exception.
  Fault("GET", "/main-endpoint", 200, "<html>");
  EXPECT_ANY_THROW(TServerApiClient::GetMultiPosMainEndpoint(base_, kToken, "store-1"))
      << "a success that is no JSON object raises to the caller";
}

// Withdrawing is a PUT to the same path with "clear":true and no address members, not a DELETE.
TEST_F(MultiPosApiTest, WithdrawingTheAddress) {
  TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "term-a", "10.1.1.1", 12021, "");
  // Drops the request of the PUT above, as Only() would otherwise count two.
  office_.ClearRequests();
  TMultiPosMainEndpoint r = TServerApiClient::ClearMultiPosMainEndpoint(base_, kToken, "store-1");
  EXPECT_EQ(Only().Body, R"({"storeId":"store-1","clear":true,"role":"main"})");
  EXPECT_TRUE(r.Ok);
  // Read back through the double, which shows that the address is really gone and not only that
  // the call reported success.
  EXPECT_EQ(TServerApiClient::GetMultiPosMainEndpoint(base_, kToken, "store-1").HttpStatus, 404);
  Fault("PUT", "/main-endpoint", 403, "");
  r = TServerApiClient::ClearMultiPosMainEndpoint(base_, kToken, "store-1");
  EXPECT_FALSE(r.Ok);
  // The refusal has an empty body, so the text is made from the status; its wording differs from
  // that of the GET.
  EXPECT_EQ(r.ErrorMessage, "main-endpoint 해제 실패 (HTTP 403)");
}

// The caller supplies the pairing token, which is trimmed and sent; the code to show comes back
// from the back office. 201 is the normal status of a new pairing.
TEST_F(MultiPosApiTest, PairingCodes) {
  TMultiPosPairingResult r = TServerApiClient::CreateMultiPosPairing(base_, kToken, "store-1", " 0123abcd ");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.Method, "POST");
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/pairing");
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","pairingToken":"0123abcd","role":"main"})");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 201);
  EXPECT_EQ(r.PairingCode, "482911");
  EXPECT_EQ(r.PairingToken, "0123abcd");
  EXPECT_FALSE(r.ExpiresAt.empty());
  EXPECT_EQ(ReadLog().find("0123abcd"), std::string::npos) << "the pairing token is never logged";

  // Holds the order in which a failure gets its text: "err" wins over "message", then "message"
  // alone, then a text made from the status when the body can't be read. The 409 has an "err" of
  // "x" that must not appear. In the last case the HTTP call succeeds, but a code of blanks counts
  // as none and makes the result a failure.
  const std::pair<TRouteFault, const char*> failures[] = {
      {TRouteFault::Answer(400, "", R"({"err":"pairing_token_required","message":"m"})"), "pairing_token_required"},
      {TRouteFault::Answer(500, "", R"({"message":"down"})"), "down"},
      {TRouteFault::Answer(502, "", "bad gateway"), "페어링 발급 실패 (HTTP 502)"},
      {TRouteFault::Answer(409, "", R"({"err":"x"})"), "페어링 발급 실패 (HTTP 409)"},  // outside set 4: no body
      {TRouteFault::Answer(200, "", R"({"data":{"pairingCode":" "}})"), "서버 응답에 페어링 코드가 없습니다."},
  };
  for (const auto& [fault, text] : failures) {
    office_.SetFault("POST", std::string(kPrefix) + "/pairing", fault);
    r = TServerApiClient::CreateMultiPosPairing(base_, kToken, "store-1", "t");
    EXPECT_FALSE(r.Ok);
    // Holds for the 409 as well: unlike the grace call, this one reports the real status of an
    // answer outside its set.
    EXPECT_EQ(r.HttpStatus, fault.Status);
    EXPECT_EQ(r.ErrorMessage, text);
  }
}

// Covers reading, setting and clearing the grace anchor, followed by the ways an answer can fail.
// The calls differ from the pairing ones in what they do with an unexpected status and with a body
// that can't be parsed.
TEST_F(MultiPosApiTest, GraceIsReadAndWrittenWithTheServersClock) {
  // Pins the double's clock, so ServerNow can be compared exactly.
  office_.EditMultiPos("store-1", [](TMultiPosStoreState& m) { m.ServerNow = "2026-03-01T09:00:00.000Z"; });
  // The suffix starts with "&" because the call has already opened the query with "?storeId=".
  // Since it is passed on as it is, the caller has to encode whatever it puts in there.
  TMultiPosGraceResult r = TServerApiClient::GetMultiPosGrace(base_, kToken, "store-1", "&heartbeat=1&role=main");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/grace?storeId=store-1&heartbeat=1&role=main")
      << "the suffix goes on unchanged";
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.ServerNow, "2026-03-01T09:00:00.000Z");
  EXPECT_EQ(r.GraceAnchorAt, "") << "null reads empty";
  EXPECT_EQ(r.GraceState, "none");

  r = TServerApiClient::PutMultiPosGrace(base_, kToken, "store-1", " 2026-03-01T00:00:00 ", false);
  q = Only();
  EXPECT_EQ(q.Method, "PUT");
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","role":"main","graceAnchorAt":"2026-03-01T00:00:00"})");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.GraceAnchorAt, "2026-03-01T00:00:00");
  // Seven days after the anchor: 1 March gives 8 March.
  EXPECT_EQ(r.ExpiresAt, "2026-03-08T00:00:00");
  // With clear set, the anchor argument is left out of the body, so "ignored" must not show up
  // there.
  r = TServerApiClient::PutMultiPosGrace(base_, kToken, "store-1", "ignored", true);
  EXPECT_EQ(Only().Body, R"({"storeId":"store-1","role":"main","clear":true})");
  EXPECT_EQ(r.GraceAnchorAt, "");

  // 503 belongs to the accepted set, so the status survives; the "maintenance" in the body is not
  // used for the text.
  Fault("GET", "/grace", 503, R"({"err":"maintenance"})");
  r = TServerApiClient::GetMultiPosGrace(base_, kToken, "store-1", "");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 503);
  EXPECT_EQ(r.ErrorMessage, "grace 조회 실패 (HTTP 503)");
  Fault("GET", "/grace", 409, "");
  r = TServerApiClient::GetMultiPosGrace(base_, kToken, "store-1", "");
  EXPECT_EQ(r.HttpStatus, 0) << "a status outside the set ends the call as no answer";
  EXPECT_FALSE(r.ErrorMessage.empty());
  Fault("PUT", "/grace", 500, "");
  r = TServerApiClient::PutMultiPosGrace(base_, kToken, "store-1", "2026-03-01T00:00:00", false);
  EXPECT_EQ(r.ErrorMessage, "grace 갱신 실패 (HTTP 500)");
  // Here Ok means only that the status was good. A caller that needs ServerNow has to check it for
  // an empty text.
  Fault("GET", "/grace", 200, "OK");
  r = TServerApiClient::GetMultiPosGrace(base_, kToken, "store-1", "");
  EXPECT_TRUE(r.Ok) << "a body that is no JSON leaves the texts empty";
  EXPECT_EQ(r.ServerNow, "");
  // A body that begins as a JSON object but breaks off raises, while the "OK" above was let
  // through.
  Fault("GET", "/grace", 200, "{\"data\":");
  EXPECT_ANY_THROW(TServerApiClient::GetMultiPosGrace(base_, kToken, "store-1", ""));

  // Nothing listens on the unused port, so the call ends without an HTTP answer: status 0 and some
  // text from the transport, whose wording isn't held here.
  const TMultiPosGraceResult dead =
      TServerApiClient::GetMultiPosGrace("http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort()),
                                         kToken, "store-1", "");
  EXPECT_FALSE(dead.Ok);
  EXPECT_EQ(dead.HttpStatus, 0);
  EXPECT_FALSE(dead.ErrorMessage.empty());
}

// HasDeviceList tells a back office that says there are no devices from an answer that says
// nothing about them. Devices is empty in both cases, so its size alone can't tell a caller which
// one it has.
TEST_F(MultiPosApiTest, DeviceTokensTellAnEmptyListFromNoList) {
  AddDevice(1, "sub-1", "approved");
  AddDevice(2, "sub-2", "pending");
  TMultiPosDeviceTokensResult r = TServerApiClient::GetMultiPosDeviceTokens(base_, kToken, "store-1", "main-1");
  EXPECT_EQ(Only().RawTarget, "/api/pos/multi-pos/devices/tokens?storeId=store-1&role=main&terminalId=main-1");
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(r.HasDeviceList);
  ASSERT_EQ(r.Devices.size(), 1u) << "only approved devices carry a token";
  EXPECT_EQ(r.Devices[0], (TMultiPosDeviceTokenEntry{"sub-1", "", "devtok-sub-1"}));

  // Only an array counts as a list: an object under "devices" reads as no list. The array may also
  // stand at the root, and the element 7 is still counted, which gives 2 and not 1.
  struct TCase {
    const char* Body;
    bool HasList;
    size_t Count;
  } cases[] = {{R"({"data":{"devices":[]}})", true, 0},
               {R"({"data":{}})", false, 0},
               {R"({"data":{"devices":{}}})", false, 0},
               {R"({"devices":[7,{"terminalId":"t","deviceToken":"k"}]})", true, 2},
               {"no json", false, 0}};
  for (const auto& c : cases) {
    Fault("GET", "/devices/tokens", 200, c.Body);
    r = TServerApiClient::GetMultiPosDeviceTokens(base_, kToken, "store-1", "main-1");
    // Ok stays true for every body here, even "no json": the 200 is enough for it.
    EXPECT_TRUE(r.Ok) << c.Body;
    EXPECT_EQ(r.HasDeviceList, c.HasList) << c.Body;
    EXPECT_EQ(r.Devices.size(), c.Count) << c.Body;
  }
  // The mixed list is asked for again to look into the entries. The bad element keeps its place,
  // so the good one stays at index 1.
  Fault("GET", "/devices/tokens", 200, R"({"devices":[7,{"terminalId":"t","deviceToken":"k"}]})");
  r = TServerApiClient::GetMultiPosDeviceTokens(base_, kToken, "store-1", "main-1");
  EXPECT_EQ(r.Devices[0], TMultiPosDeviceTokenEntry()) << "an element that is no object gives an empty entry";
  EXPECT_EQ(r.Devices[1].DeviceToken, "k");
  Fault("GET", "/devices/tokens", 401, "");
  r = TServerApiClient::GetMultiPosDeviceTokens(base_, kToken, "store-1", "main-1");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 401);
  EXPECT_EQ(r.ErrorMessage, "device tokens 조회 실패 (HTTP 401)");
}

// Follows one device through its whole life in the double: request, approval, status, renames,
// actions, cancellation. Each step builds on the state the one before it left, so the steps can't
// be reordered or dropped singly.
TEST_F(MultiPosApiTest, ASubTerminalRegistersAndTheMainApprovesIt) {
  // The sub asks; optional members stay out when empty.
  TMultiPosDeviceResult r = TServerApiClient::RequestMultiPosDevice(base_, kToken, "store-1", "sub-1", " ", "", "", "");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.Method, "POST");
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/devices/request");
  // The device name was a single blank. It is trimmed first and then counts as empty, so it stays
  // out like the others.
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","terminalId":"sub-1"})");
  ASSERT_TRUE(r.Ok) << r.ErrorMessage;
  EXPECT_EQ(r.HttpStatus, 201);
  EXPECT_EQ(r.Device.Status, TMultiPosDeviceStatus::Pending);
  EXPECT_TRUE(r.Device.DeviceToken.empty()) << "no token before the approval";
  // Kept for the later calls, because the main terminal addresses a device by this number while
  // the sub uses its terminal id.
  const int64_t id = r.Device.Id;

  r = TServerApiClient::RequestMultiPosDevice(base_, kToken, "store-1", "sub-1", " Bar ", "pos-bar", "10.0.0.5",
                                              "1.7.26-rls");
  EXPECT_EQ(Only().Body, R"({"storeId":"store-1","terminalId":"sub-1","deviceName":"Bar","hostName":"pos-bar",)"
                         R"("lanIpv4":"10.0.0.5","appVersion":"1.7.26-rls"})");
  // Asking again for the same terminal updates the entry; a second one would give a new id here
  // and a list of two below.
  EXPECT_EQ(r.Device.Id, id);
  EXPECT_EQ(r.Device.HostName, "pos-bar");

  // The main lists and approves.
  TMultiPosDeviceListResult list = TServerApiClient::ListMultiPosDevices(base_, kToken, "store-1");
  EXPECT_EQ(Only().RawTarget, "/api/pos/multi-pos/devices?storeId=store-1&role=main");
  ASSERT_TRUE(list.Ok);
  // ASSERT, because the next check reads element 0.
  ASSERT_EQ(list.Devices.size(), 1u);
  EXPECT_EQ(list.Devices[0].DeviceName, "Bar");

  r = TServerApiClient::ApproveMultiPosDevice(base_, kToken, "store-1", id, "Bar 2", "");
  q = Only();
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/devices/" + std::to_string(id) + "/approve");
  // The empty last argument, the terminal to replace, leaves no replaceTerminalId member in the
  // body.
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","role":"main","deviceName":"Bar 2"})");
  EXPECT_EQ(r.Device.Status, TMultiPosDeviceStatus::Approved);
  EXPECT_FALSE(r.Device.DeviceToken.empty());

  // The sub reads its status and finds the main terminal in it.
  TServerApiClient::PutMultiPosMainEndpoint(base_, kToken, "store-1", "main-1", "10.0.0.1,10.0.0.2", 12021, "");
  // The PUT above was recorded too; without this Only() would see two requests.
  office_.ClearRequests();
  // The answer combines the device with the published address, which is how a sub learns the hub's
  // addresses and port from this one call.
  r = TServerApiClient::GetMultiPosDeviceStatus(base_, kToken, "store-1", "sub-1");
  q = Only();
  EXPECT_EQ(q.Method, "GET");
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/devices/me?storeId=store-1&terminalId=sub-1");
  EXPECT_EQ(r.Device.DeviceName, "Bar 2");
  EXPECT_EQ(r.Device.MainLanIpv4, "10.0.0.1");
  EXPECT_EQ(r.Device.MainLanIpv4List, "10.0.0.1\n10.0.0.2");
  EXPECT_EQ(r.Device.MainHubPort, 12021);

  // The sub's own rename goes to ".../me" and names the terminal in the body, without a role.
  r = TServerApiClient::RenameMultiPosDeviceSelf(base_, kToken, "store-1", "sub-1", " Terrace ");
  q = Only();
  EXPECT_EQ(q.Method, "PATCH");
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/devices/me");
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","terminalId":"sub-1","deviceName":"Terrace"})");
  EXPECT_EQ(r.Device.DeviceName, "Terrace");

  // The main's rename carries the device id in the path and "role":"main" in the body.
  r = TServerApiClient::RenameMultiPosDevice(base_, kToken, "store-1", id, "Hall");
  q = Only();
  EXPECT_EQ(q.Method, "PATCH");
  EXPECT_EQ(q.Path, "/api/pos/multi-pos/devices/" + std::to_string(id));
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","role":"main","deviceName":"Hall"})");

  // The three calls sit in one braced list, so their tuples must have the same type, and thus the
  // functions the same signature. They run in this order on the same device: identify leaves it
  // approved, revoke and reject then change its status.
  for (const auto& [name, call, status] :
       {std::tuple{"identify", &TServerApiClient::IdentifyMultiPosDevice, TMultiPosDeviceStatus::Approved},
        std::tuple{"revoke", &TServerApiClient::RevokeMultiPosDevice, TMultiPosDeviceStatus::Revoked},
        std::tuple{"reject", &TServerApiClient::RejectMultiPosDevice, TMultiPosDeviceStatus::Rejected}}) {
    r = call(base_, kToken, "store-1", id);
    q = Only();
    EXPECT_EQ(q.Path, "/api/pos/multi-pos/devices/" + std::to_string(id) + "/" + name);
    EXPECT_EQ(q.Body, R"({"storeId":"store-1","role":"main"})") << name;
    EXPECT_EQ(r.Device.Status, status) << name;
    // Only the approved state may still carry a token; after revoke and reject it has to be empty.
    EXPECT_TRUE(status == TMultiPosDeviceStatus::Approved || r.Device.DeviceToken.empty()) << name;
  }

  r = TServerApiClient::CancelMultiPosDeviceRequest(base_, kToken, "store-1", "sub-1");
  q = Only();
  EXPECT_EQ(q.Method, "DELETE");
  // A DELETE takes its ids from the query, as the body stays empty.
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/devices/me?storeId=store-1&terminalId=sub-1");
  EXPECT_TRUE(q.Body.empty());
  EXPECT_TRUE(r.Ok);
  // Shows that the entry is gone in the double; the text is the "err" of its 404.
  r = TServerApiClient::GetMultiPosDeviceStatus(base_, kToken, "store-1", "sub-1");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 404);
  EXPECT_EQ(r.ErrorMessage, "device_not_found");

  // Read at the end, so the search for tokens covers the log of all the calls above.
  const std::string log = ReadLog();
  EXPECT_NE(log.find("ServerApiClient: PATCH " + office_.BaseUrl() + kPrefix + "/devices/me"), std::string::npos);
  EXPECT_EQ(log.find("devtok-"), std::string::npos) << "no device token in the log";
  EXPECT_EQ(log.find(kToken), std::string::npos);
}

// Approves a device in place of an older terminal, then goes through the failures of the device
// calls, whose texts are plainer than those of the other calls: the body's own words or "HTTP"
// with the status.
TEST_F(MultiPosApiTest, DeviceFortyTwoAndTheRegistryFailures) {
  AddDevice(42, "sub-42", "pending");
  AddDevice(43, "sub-old", "approved");
  TMultiPosDeviceResult r = TServerApiClient::ApproveMultiPosDevice(base_, kToken, "store-1", 42, "", "sub-old");
  TRecordedRequest q = Only();
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/devices/42/approve");
  // The empty device name stays out of the body; only the terminal to replace is sent.
  EXPECT_EQ(q.Body, R"({"storeId":"store-1","role":"main","replaceTerminalId":"sub-old"})");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Device.Id, 42);

  // No device 4242 was added, so this 404 is the double's own answer and not a canned one.
  r = TServerApiClient::ApproveMultiPosDevice(base_, kToken, "store-1", 4242, "", "");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 404);
  EXPECT_EQ(r.ErrorMessage, "device_not_found") << "the answer's err";

  // The last case is the one to watch: status 200, Ok false and no text. A caller has to go by Ok,
  // as neither the status nor an empty ErrorMessage means that a device came back.
  struct TCase {
    int Status;
    const char* Body;
    const char* Error;
  } cases[] = {{500, "<html>", "HTTP 500"},
               {403, R"({"message":"main only"})", "main only"},
               {200, "done", ""}};  // a success that is no JSON: no device, no text
  for (const auto& c : cases) {
    Fault("POST", "/devices/42/approve", c.Status, c.Body);
    r = TServerApiClient::ApproveMultiPosDevice(base_, kToken, "store-1", 42, "", "");
    EXPECT_FALSE(r.Ok) << c.Body;
    EXPECT_EQ(r.HttpStatus, c.Status) << c.Body;
    EXPECT_EQ(r.ErrorMessage, c.Error) << c.Body;
  }

  // No answer at all: the transport's text.
  const std::string dead = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  r = TServerApiClient::RequestMultiPosDevice(dead, kToken, "store-1", "sub-1", "", "", "", "");
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.HttpStatus, 0);
  EXPECT_FALSE(r.ErrorMessage.empty());

  // The list may come at the root of the answer.
  Fault("GET", "/devices", 200, R"({"devices":[{"id":5,"status":"pending"},"x"]})");
  TMultiPosDeviceListResult list = TServerApiClient::ListMultiPosDevices(base_, kToken, "store-1");
  ASSERT_TRUE(list.Ok);
  // The "x" is counted, so the devices keep the positions they had in the answer.
  ASSERT_EQ(list.Devices.size(), 2u);
  EXPECT_EQ(list.Devices[0].Id, 5);
  EXPECT_EQ(list.Devices[1].Id, 0) << "an element that is no object gives an empty device";
  Fault("GET", "/devices", 502, "<html>");
  list = TServerApiClient::ListMultiPosDevices(base_, kToken, "store-1");
  EXPECT_FALSE(list.Ok);
  EXPECT_EQ(list.ErrorMessage, "HTTP 502");
}

// Calls the parser directly, with values in forms other than the expected ones: the id as text,
// the status in capitals, an empty address list and a null port.
TEST_F(MultiPosApiTest, ADeviceObjectIsReadMemberByMember) {
  const nlohmann::json device = nlohmann::json::parse(R"({
    "id": "77", "terminalId": "t-1", "deviceName": "Bar", "status": "APPROVED ", "confirmCode": "123",
    "deviceToken": "dt", "hostName": "h", "lanIpv4": "10.0.0.4", "identifyUntil": "u", "requestedAt": "r",
    "lastSeenAt": "l", "duplicateName": true,
    "mainEndpoint": {"lanIpv4": "10.0.0.1", "lanIpv4List": [], "hubPort": null}})");
  TMultiPosDeviceInfo d = ParseDeviceInfo(device);
  EXPECT_EQ(d.Id, 77);
  EXPECT_EQ(d.Status, TMultiPosDeviceStatus::Approved) << "capitals and a trailing blank";
  EXPECT_TRUE(d.DuplicateName);
  EXPECT_EQ(d.ConfirmCode, "123");
  EXPECT_EQ(d.MainLanIpv4, "10.0.0.1");
  // The empty list falls back to the single lanIpv4, as the main-endpoint calls do.
  EXPECT_EQ(d.MainLanIpv4List, "10.0.0.1");
  EXPECT_EQ(d.MainHubPort, 0);
  // Only full, known words count: "approve" is not taken for "approved", and whatever isn't known
  // becomes None.
  for (const char* status : {"gone", "approve", ""}) {
    // A fresh copy each time, so just the status differs from the object that was read correctly
    // above.
    nlohmann::json other = device;
    other["status"] = status;
    EXPECT_EQ(ParseDeviceInfo(other).Status, TMultiPosDeviceStatus::None) << status;
  }
  EXPECT_EQ(ParseDeviceInfo(nlohmann::json::parse(R"({"terminalId":"x"})")).Id, 0);
  EXPECT_FALSE(ParseDeviceInfo(nlohmann::json::parse(R"({"terminalId":"x"})")).DuplicateName);
}

// Ids are text from outside the client, so each has to arrive as one value, whatever characters it
// holds. Unencoded, "&role=x" would become a member of its own and "#" would cut the target short.
TEST_F(MultiPosApiTest, IdsInPathsAndQueriesCannotAddMembersOrSteps) {
  const std::string odd = "st 1&role=x#y/..";
  // Registered under the raw id. The double only finds the store if the encoded id decodes to
  // exactly this text.
  office_.AddStore(odd, "tok-odd");
  TMultiPosMainEndpoint r = TServerApiClient::GetMultiPosMainEndpoint(base_, "tok-odd", " " + odd + " ");
  TRecordedRequest q = Only();
  // The outer blanks are trimmed away while the one inside goes out as %20; "&", "=", "#" and "/"
  // turn into %26, %3D, %23 and %2F. The dots stay, as they do nothing without a slash beside
  // them.
  EXPECT_EQ(q.RawTarget, "/api/pos/multi-pos/main-endpoint?storeId=st%201%26role%3Dx%23y%2F..");
  EXPECT_EQ(q.Query, "storeId=" + odd) << "the back office reads the id whole";
  EXPECT_EQ(r.HttpStatus, 404) << "the store was found, it just has no main terminal";

  TServerApiClient::GetMultiPosDeviceStatus(base_, "tok-odd", odd, "sub?x=1");
  EXPECT_EQ(Only().RawTarget,
            "/api/pos/multi-pos/devices/me?storeId=st%201%26role%3Dx%23y%2F..&terminalId=sub%3Fx%3D1");
  TServerApiClient::GetMultiPosDeviceTokens(base_, "tok-odd", odd, "m&1");
  EXPECT_EQ(Only().RawTarget,
            "/api/pos/multi-pos/devices/tokens?storeId=st%201%26role%3Dx%23y%2F..&role=main&terminalId=m%261");
  // The action name is encoded as well, so "approve/../../x" stays a single path segment below
  // device 9 and can't climb to another path.
  TServerApiClient::MultiPosDeviceAction(base_, kToken, "store-1", 9, "approve/../../x", "", "");
  EXPECT_EQ(Only().RawTarget, "/api/pos/multi-pos/devices/9/approve%2F..%2F..%2Fx");
}

}  // namespace
}  // namespace varnel::test
