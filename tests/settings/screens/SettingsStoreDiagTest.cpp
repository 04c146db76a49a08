// "Send diagnostic log" of the "Store and POS" section against the
// back-office double on 127.0.0.1 and a storage double: the card asks for
// the store name, the package (a zip of the log files) is registered, put
// into storage and confirmed, the button shows each stage, and each result
// code gets its message. A running upload and the pause after one refuse a
// new one; a frame freed mid-upload hears nothing of it.
#include <zip.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "backoffice/ServerHttpFailover.h"
#include "core/AppLog.h"
#include "core/PathUtils.h"
#include "diagnostics/DiagLogUploadService.h"
#include "diagnostics/screens/untDiagManualUploadDialog.h"
#include "settings/screens/SettingsStoreSectionTest.h"
#include "support/BackOfficeDouble.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestUiDispatcher.h"
#include "ui/PopupHost.h"

namespace varnel::test {
namespace {

constexpr const char* kToken = "tok-diag-1";
// Tests put faults on this path and count the requests that reach it, so one entry means one
// registration got through.
constexpr const char* kRegisterPath = "/api/pos/diag-incidents/log-uploads";

// The back office and the storage are two separate loopback servers. The upload service keeps its
// state outside the fixture, such as the running upload and the pause after one, so it is reset
// both before and after a test.
class StoreDiagTest : public StoreSectionTest {
 protected:
  void SetUp() override {
    StoreSectionTest::SetUp();
    FailoverResetForTests();
    TDiagLogUploadService::ResetForTests();
    ::setenv("VARNEL_SERVER_BASE_URL", office_.BaseUrl().c_str(), 1);
    // The double and the saved session get the same token, which the registration then carries in
    // its Authorization header.
    office_.AddStore("store-1", kToken);
    // The package goes to the address set here, so pointing it at storage_ makes the PUT land in
    // puts_.
    office_.SetDiagUploadUrl(storage_.BaseUrl() + "/bucket/log.zip?sig=abc");
    TServerSessionService::SaveSession(kToken, "store-1", "Server Cafe", "0001");
    InstallServerDiagLogUploadApi();
    // Gives the log at least one known line, which the zip test looks for inside the package.
    LogLine("[test] a line for the package");
  }
  void TearDown() override {
    // Waiting comes first: members are destroyed after TearDown, so an upload still running can
    // end while both servers are up and its API is still installed.
    TDiagLogUploadService::WaitIdleForTests(10000);
    TDiagLogUploadService::ResetForTests();
    SetDiagLogUploadApi(nullptr);
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    StoreSectionTest::TearDown();
  }
  // Taps "Send diagnostic log"; the card (when it shows) gets the store name
  // and Send, or Cancel. Returns whether the card showed.
  bool Send(const std::string& storeName = "", bool confirm = true) {
    // The answer outlives this call: a card that never shows leaves it unused.
    struct TAnswer {
      // Cleared once the tap has returned, so a handler that fires for some later popup does
      // nothing.
      bool Live = true;
      bool Shown = false;
      std::string CardName;
    };
    // Shared with the handler by value, because the handler can outlive this call when no card
    // shows.
    auto answer = std::make_shared<TAnswer>();
    // Armed before the tap, since the result is read as soon as the tap returns and the card has
    // to be answered within it.
    WhenModalShows<TAppPopupHostForm>([answer, storeName, confirm](TAppPopupHostForm* host) {
      auto* d = host->findChild<TfrmDiagManualUploadDialog*>();
      if (!answer->Live || !d) return;
      answer->Shown = true;
      answer->CardName = FromQ(d->edtStoreName->text());
      // An empty name leaves the text the card came up with, which is how the tests check the
      // prefilled name.
      if (!storeName.empty()) d->edtStoreName->setText(ToQ(storeName));
      Tap(confirm ? d->btnSend : d->btnCancel);
    });
    Tap(s_->btnSendDiagLog);
    answer->Live = false;
    cardName_ = answer->CardName;
    return answer->Shown;
  }
  // A failed ASSERT here leaves only this helper, and the calling test goes on with its next line.
  void WaitDone() { ASSERT_TRUE(TDiagLogUploadService::WaitIdleForTests(15000)); }
  // Returns a copy made under the lock, because the storage handler appends to the list while
  // serving requests.
  std::vector<std::string> Puts() {
    std::lock_guard<std::mutex> g(lock_);
    return puts_;
  }

  TTestUiDispatcher ui_;
  TBackOfficeDouble office_;
  std::mutex lock_;
  std::vector<std::string> puts_;
  // Atomic because a test changes it between uploads while the storage handler reads it.
  std::atomic<int> putStatus_{200};
  // Declared after the lock, the list and the status that its handler uses, so these are built
  // before the server and destroyed after it. Moving it above them would break that order. Each
  // PUT is kept as content type, a bar and the raw body, for example "application/zip|PK...".
  TLoopbackHttpServer storage_{[this](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "PUT") {
      std::lock_guard<std::mutex> g(lock_);
      puts_.push_back(req.get_header_value("Content-Type") + "|" + req.body);
    }
    // The body is recorded before the status is set, so a PUT answered with 500 is still in the
    // list.
    res.status = putStatus_;
  }};
  std::string cardName_;
};

TEST_F(StoreDiagTest, ALogPackageIsRegisteredStoredAndConfirmed) {
  // The padded name must reach both the card and the registration trimmed, as "Cafe Varnel".
  Exec("UPDATE store_profiles SET store_name = '  Cafe Varnel '");
  Open();
  ASSERT_TRUE(Send("", true));
  EXPECT_EQ(cardName_, "Cafe Varnel") << "the card starts with the store's own name";
  // Read before waiting: the button is locked and shows its first text as soon as the card is
  // confirmed.
  EXPECT_FALSE(s_->btnSendDiagLog->isEnabled());
  EXPECT_EQ(Text(s_->btnSendDiagLog), "Preparing upload...");
  WaitDone();
  EXPECT_TRUE(s_->btnSendDiagLog->isEnabled());
  EXPECT_EQ(Text(s_->btnSendDiagLog), "Send Diagnostic Log");
  const std::vector<std::string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  const auto registered = office_.RequestsTo("POST", kRegisterPath);
  ASSERT_EQ(registered.size(), 1u);
  const auto body = nlohmann::json::parse(registered[0].Body);
  const std::string reference = body.at("incident_id").get<std::string>();
  // The id has 36 characters, but the message shows the first 8. The full id is what appears in
  // the completion path and the folder name.
  EXPECT_EQ(reference.size(), 36u);
  EXPECT_EQ(body.at("store_name"), "Cafe Varnel");
  EXPECT_EQ(body.at("content_type"), "application/zip");
  EXPECT_EQ(registered[0].Header("Authorization"), kToken);
  EXPECT_EQ(shown[0], "Diagnostic logs uploaded to server.\r\nReference: " + reference.substr(0, 8));
  const auto puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  // Twenty characters are 15 for "application/zip", 1 for the bar and 4 for the signature that
  // opens a zip file.
  EXPECT_EQ(puts[0].substr(0, 20), "application/zip|PK\x03\x04");
  EXPECT_EQ(office_.RequestsTo("POST", "/api/pos/diag-incidents/" + reference + "/log-uploads/complete").size(), 1u);
  EXPECT_FALSE(DirectoryExists(TDiagLogUploadService::GetDiagnosticsDirectory() + "/manual-log-" + reference))
      << "the package folder goes after the upload";

  // The pause after an upload refuses the next one without a card.
  EXPECT_FALSE(Send());
  // The text is checked in two parts around the seconds, because that number depends on how long
  // the test has taken so far.
  const std::string wait = LastMessage();
  EXPECT_NE(wait.find("Please wait a moment. You can send again after 2 minutes ("), std::string::npos) << wait;
  EXPECT_NE(wait.find(" seconds remaining)."), std::string::npos);
  // Still the one registration from the first upload, so the refusal happened before anything was
  // sent.
  EXPECT_EQ(office_.RequestsTo("POST", kRegisterPath).size(), 1u);
}

TEST_F(StoreDiagTest, TheServerStoreNameStandsInAndTheZipHoldsTheLogs) {
  // A name of blanks counts as no name, so the card falls back to the one SetUp saved with the
  // session.
  Exec("UPDATE store_profiles SET store_name = ' '");
  Open();
  ASSERT_TRUE(Send("", true));
  EXPECT_EQ(cardName_, "Server Cafe");
  WaitDone();
  ui_.RunPending();
  const auto puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  // Cuts off the content type and the bar that the storage handler put in front of the body.
  const std::string zipBytes = puts[0].substr(std::string("application/zip|").size());
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It stays owned by zipBytes, which therefore has to
  // live until the archive is closed.
  zip_source_t* src = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  ASSERT_NE(src, nullptr);
  // On success the archive takes over the source, so closing the archive releases both.
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
  ASSERT_NE(za, nullptr);
  ASSERT_GE(zip_get_num_entries(za, 0), 1);
  const std::string name = zip_get_name(za, 0, 0);
  EXPECT_EQ(name.substr(name.size() - 4), ".log");
  zip_stat_t st;
  ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
  // st.size is the uncompressed size, so one read into a buffer of that length can take the whole
  // entry.
  std::string content(st.size, '\0');
  zip_file_t* f = zip_fopen_index(za, 0, 0);
  ASSERT_NE(f, nullptr);
  zip_fread(f, content.data(), st.size);
  zip_fclose(f);
  zip_close(za);
  EXPECT_NE(content.find("[test] a line for the package"), std::string::npos);
}

TEST_F(StoreDiagTest, EachFailureOfTheRealPathGetsItsMessage) {
  Open();
  struct TCase {
    const char* Method;
    // An empty path sets no back-office fault; that case fails through PutStatus instead.
    std::string Path;  // "complete" for the completion of this upload
    TRouteFault Fault;
    int PutStatus;
    // Compared as a prefix, because some messages go on with a detail or a reference that differs
    // from run to run.
    std::string Expected;  // the start of the message
    int Kind;
  };
  // The cases follow the order of the upload: registration, storage, completion. The two
  // completion faults differ on purpose. A 409 with a code is reported as a failed confirmation,
  // while a plain 500 leaves the outcome open, so the user is told not to send again and gets the
  // reference.
  const TCase cases[] = {
      {"POST", kRegisterPath, TRouteFault::Answer(429), 200, "Upload rate limit exceeded. Please try again later.",
       mtWarning},
      {"POST", kRegisterPath, TRouteFault::Answer(503), 200,
       "Server diagnostic log storage is not configured (HTTP 503).", mtError},
      {"POST", kRegisterPath, TRouteFault::Answer(400, "", R"({"message":"bad"})"), 200,
       "Could not send diagnostic log.\r\n", mtError},
      {"", "", {}, 500, "Failed to upload log file to storage.\r\n", mtError},
      {"POST", "complete", TRouteFault::Answer(409, "", R"({"code":"log_upload_disabled"})"), 200,
       "Failed to confirm log upload completion.\r\n", mtError},
      {"POST", "complete", TRouteFault::Answer(500), 200,
       "The log file was uploaded to storage, but the server did not confirm receipt.\r\nDo not send it again. Give "
       "the reference to support.\r\nReference: ",
       mtWarning},
  };
  for (const TCase& c : cases) {
    // Clears what the previous case left in the service; a pause still in force would refuse the
    // next Send without a card.
    TDiagLogUploadService::ResetForTests();
    office_.ClearFaults();
    putStatus_ = c.PutStatus;
    // The completion path carries the upload's reference: every completion is faulted.
    if (c.Path == "complete")
      office_.SetFault("POST", "*/log-uploads/complete", c.Fault);
    else if (!c.Path.empty())
      office_.SetFault(c.Method, c.Path, c.Fault);
    // The result is dropped: the call empties the collected messages, so the box checked below
    // belongs to this case.
    Messages();
    ASSERT_TRUE(Send("Cafe", true));
    WaitDone();
    ASSERT_FALSE(boxes_->Shown.empty()) << c.Expected;
    const TShownDialog last = boxes_->Shown.back();
    EXPECT_EQ(last.Text.substr(0, c.Expected.size()), c.Expected) << last.Text;
    EXPECT_TRUE(s_->btnSendDiagLog->isEnabled());
    Messages();
  }
}

// Calls the frame's two handlers directly, without an upload, so codes that are hard to provoke
// are covered too.
TEST_F(StoreDiagTest, EveryResultCodeHasItsText) {
  Open();
  const std::string ref = "0123456789abcdef-0123-4567-89ab-cdef01234567";
  struct TCase {
    int Code;
    std::string Text;
  };
  // Codes 3, 5, 8 and 9 add the detail on a second line. Code 11 adds the first 8 characters of
  // the reference instead, here "01234567", and the others show neither.
  const TCase cases[] = {
      {1, "No diagnostic log files found to send."},
      {2, "Diagnostic log upload is already in progress."},
      {3, "Could not send diagnostic log.\r\ndetail"},
      {4, "Enter the store name."},
      {5, "Server connection failed.\r\ndetail"},
      {6, "Upload rate limit exceeded. Please try again later."},
      {7, "Server diagnostic log storage is not configured (HTTP 503)."},
      {8, "Failed to upload log file to storage.\r\ndetail"},
      {9, "Failed to confirm log upload completion.\r\ndetail"},
      {10, "The log files could not be packed. Check the free disk space, then try again."},
      {11,
       "The log file was uploaded to storage, but the server did not confirm receipt.\r\nDo not send it again. Give the "
       "reference to support.\r\nReference: 01234567"},
  };
  for (const TCase& c : cases) {
    s_->HandleDiagUploadDone(false, ref, c.Code, "detail");
    EXPECT_EQ(LastMessage(), c.Text) << c.Code;
  }
  // Stages 4 and 5 share one text, so the button does not change between them.
  const char* const stages[] = {"Finding log files...", "Compressing log files...", "Registering with server...",
                                "Uploading log files...", "Confirming upload...", "Confirming upload..."};
  for (int stage = 0; stage < 6; ++stage) {
    // The second argument runs 10, 30, 50 up to 110 and leaves no trace in the button's text.
    s_->HandleDiagUploadProgress(stage, 10 + 20 * stage);
    EXPECT_EQ(Text(s_->btnSendDiagLog), stages[stage]) << stage;
  }
  // A reference shorter than 8 characters is shown whole.
  s_->HandleDiagUploadDone(true, "short", 0, "");
  EXPECT_EQ(LastMessage(), "Diagnostic logs uploaded to server.\r\nReference: short");
  // The frame is already open when the language changes, so the message text has to be chosen when
  // the result arrives.
  SetAppLang(TAppLang::Korean);
  s_->HandleDiagUploadDone(false, ref, 6, "");
  EXPECT_EQ(LastMessage(), "전송 한도를 초과했습니다 (1시간/하루 한도). 잠시 후 다시 시도하세요.");
}

TEST_F(StoreDiagTest, AnUnreachableServerAndACancelledCard) {
  Open();
  // True means the card was shown, not that anything was sent; here it is answered with Cancel.
  EXPECT_TRUE(Send("", false)) << "the card shows";
  EXPECT_TRUE(Messages().empty()) << "a cancelled card sends nothing";
  EXPECT_TRUE(s_->btnSendDiagLog->isEnabled());
  EXPECT_FALSE(TDiagLogUploadService::IsUploadRunning());
  ::setenv("VARNEL_SERVER_BASE_URL", "http://127.0.0.1:9", 1);
  // The server address was changed after the section opened, so this upload must pick up the new
  // value.
  ASSERT_TRUE(Send("Cafe", true));
  WaitDone();
  const std::string m = LastMessage();
  EXPECT_EQ(m.substr(0, std::string("Server connection failed.\r\n").size()), "Server connection failed.\r\n") << m;
}

// A request of the package that fails on its way, to the back office or
// to the storage, reads the program's sentence for the failure under the
// step's own; the transport's words go to the log only.
TEST_F(StoreDiagTest, ARequestThatFailsOnItsWayReadsTheProgramsSentence) {
  Open();
  const std::string refused = "http://127.0.0.1:" + std::to_string(TBackOfficeDouble::UnusedPort());
  // Shortens the wait for a server that stays silent. The 300 also appears in the log text
  // expected below, so the two must change together.
  TServerHttpClient::SetIoTimeoutCapForTests(300);
  struct TCase {
    const char* Name;
    std::string BaseUrl;
    bool Silent;             // the back office takes the registration and never answers
    std::string StorageUrl;  // where the package is put
    std::string Expected;
    const char* Logged;
  } cases[] = {
      {"the back office refuses", refused, false, storage_.BaseUrl() + "/bucket/log.zip",
       "Server connection failed.\r\nThe server cannot be reached. Check the internet connection and try again.",
       "ServerApiClient.RegisterDiagLogUpload: HTTP error "},
      {"the back office never answers", office_.BaseUrl(), true, storage_.BaseUrl() + "/bucket/log.zip",
       "Server connection failed.\r\nThe server did not answer in time. Try again in a moment.",
       "ServerApiClient.RegisterDiagLogUpload: HTTP error Read timed out after 300 ms"},
      {"the storage refuses", office_.BaseUrl(), false, refused + "/bucket/log.zip",
       "Failed to upload log file to storage.\r\nThe server cannot be reached. Check the internet connection and "
       "try again.",
       "ServerApiClient.UploadDiagLogFile: HTTP error "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDiagLogUploadService::ResetForTests();
    office_.ClearFaults();
    // The fault is set on the registration, the first request of an upload, so the silence is met
    // before the storage is involved.
    if (c.Silent) office_.SetFault("POST", kRegisterPath, TRouteFault::Silent());
    office_.SetDiagUploadUrl(c.StorageUrl);
    ::setenv("VARNEL_SERVER_BASE_URL", c.BaseUrl.c_str(), 1);
    Messages();
    ASSERT_TRUE(Send("Cafe", true));
    WaitDone();
    // Lets go of the request the silent case left hanging, before the next case uses the same
    // double.
    office_.ReleaseHeld();
    const std::string m = LastMessage();
    EXPECT_EQ(m, c.Expected);
    // An empty result means none of the transport's words were found in what the user reads.
    EXPECT_EQ(TransportWordIn(m), "") << m;
    // The log still holds the lines of earlier cases. The timeout case names its 300 ms, so the
    // refused connection logged before it cannot match.
    EXPECT_NE(ReadLog().find(c.Logged), std::string::npos) << "the transport's words, in the log";
  }
  // The cap is static and would otherwise stay in force for later tests.
  TServerHttpClient::SetIoTimeoutCapForTests(0);
}

TEST_F(StoreDiagTest, ARunningUploadRefusesAnotherAndAFreedFrameHearsNothing) {
  // The delay keeps the registration open long enough for the second attempt and for deleting the
  // host while the upload still runs.
  office_.SetFault("POST", kRegisterPath, TRouteFault{.DelayMs = 800});
  Open();
  ASSERT_TRUE(Send("Cafe", true));
  ASSERT_TRUE(TDiagLogUploadService::IsUploadRunning());
  // Called directly because the button is disabled during an upload, so a tap would not get to the
  // check.
  s_->SendDiagnosticLog();  // an upload started elsewhere is running: no card, the message
  EXPECT_EQ(LastMessage(), "Diagnostic log upload is already in progress.");
  // The host and its frame go while the upload runs.
  delete host_;
  // The fixture's pointers are cleared along with the main form, so nothing after this point
  // reaches the deleted widgets.
  host_ = nullptr;
  s_ = nullptr;
  SetApplicationMainForm(nullptr);
  WaitDone();
  // Runs whatever the upload queued for the UI, so a callback aimed at the freed frame would show
  // up here rather than after the test.
  ui_.RunPending();
  EXPECT_TRUE(Messages().empty()) << "no callback reached the freed frame";
  EXPECT_EQ(office_.RequestsTo("POST", kRegisterPath).size(), 1u);
}

}  // namespace
}  // namespace varnel::test
