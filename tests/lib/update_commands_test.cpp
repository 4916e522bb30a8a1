/*
 * Drives the updater and process commands the way the page reaches them, through a `Bridge` whose
 * page side is a `PageRecord`. The fixture registers several services on a FakeApp.
 * `UpdateServices` point at a loopback FakeHttpServer, and `RestartServices` record each start
 * instead of running anything. A typical test publishes a manifest and serves a package. It then
 * calls `check` for a handle and `download_and_install` with a progress function id. It checks the
 * answer, the ordered progress messages, the program file's contents and mode, and whether staged
 * files remain.
 */
#include "lib/update_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "features/update/signing.hpp"
#include "lib/commands.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "runtime/resources.hpp"
#include "support/fake_app.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_folder.hpp"

namespace tolvik {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::read_text;
using testing::ServedReply;
using testing::SigningKey;
using testing::to_base64;
using testing::write_text;

constexpr const char* kManifestPath = "/releases/latest/download/latest.json";
constexpr const char* kPackagePath = "/download/tolvik-0.5.0";
// The id the page passes as `progressFnId`; progress then reaches the page as
// `window.tolvikHost.__call(5, ...)` scripts.
constexpr uint64_t kProgressFn = 5;

// The page's side of the bridge: what the host made it run, as answers and page-function calls.
class PageRecord : public PageScripts {
 public:
  // One command answer: whether it succeeded, and its JSON value or error.
  struct Settled {
    bool ok;
    Json value;
  };

  // Scripts can arrive from the bridge's jobs while a test waits in `answer`, so each one is
  // stored under the lock and waiters are woken.
  void evaluate(const std::string& script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
    changed_.notify_all();
  }

  // The answer of call `id`, once it came.
  Settled answer(uint64_t id) {
    // Scans every recorded script on each wake-up, waiting at most 20 s. If several settle the
    // same id, the last one scanned wins. With no answer, the expectation fails and `{false, "no
    // answer"}` comes back.
    const std::string head = "window.tolvikHost.__settle(" + std::to_string(id) + ",";
    std::unique_lock lock(mutex_);
    std::optional<Settled> found;
    EXPECT_TRUE(changed_.wait_for(lock, 20s,
                                  [&] {
                                    for (const auto& script : scripts_)
                                      if (script.starts_with(head))
                                        found = read_settled(script.substr(head.size()));
                                    return found.has_value();
                                  }))
        << "no answer to call " << id;
    return found.value_or(Settled{false, "no answer"});
  }

  // Messages to the progress function, in order, with the answers among them as "answer".
  std::vector<Json> progress_and_answers() {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    // Each progress call becomes its parsed JSON message and each settle becomes the string
    // "answer", so the test can see where the answer falls among the progress messages.
    const std::string call = "window.tolvikHost.__call(" + std::to_string(kProgressFn) + ",";
    for (const auto& script : scripts_) {
      if (script.starts_with(call)) out.push_back(Json::parse(literal_in(script)));
      if (script.starts_with("window.tolvikHost.__settle(")) out.push_back("answer");
    }
    return out;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
  }

 private:
  // The JSON string literal the script carries: the text between the first quote and `")`.
  static std::string literal_in(const std::string& script) {
    // The substring runs from the first quote through the quote just before `)`, so it is a
    // complete JSON string literal. Decoding it gives text that callers parse again as JSON. For
    // example, `f(5,"{\"a\":1}")` yields `{"a":1}`.
    const auto start = script.find('"');
    const auto end = script.rfind("\")");
    return Json::parse(script.substr(start, end - start + 1)).get<std::string>();
  }
  // After the id comes either `true,` (5 characters) or a 6-character failure flag. A failure
  // value is raw JSON up to the last `);`, while a success value is a string literal that holds
  // JSON.
  static Settled read_settled(const std::string& rest) {
    const bool ok = rest.starts_with("true,");
    const std::string value = rest.substr(ok ? 5 : 6);
    if (!ok) return {false, Json::parse(value.substr(0, value.rfind(");")))};
    return {true, Json::parse(literal_in(value))};
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> scripts_;
};

// The update commands as the page reaches them: through the bridge, on a fake application with
// a real HTTP client, a loopback release host and a program file in a temporary folder.
class UpdateCommands : public ::testing::Test {
 protected:
  // The post function runs each job under `post_mutex_`, so jobs posted by the bridge never run at
  // the same time.
  UpdateCommands()
      : permissions_(PermissionTable::resolved()),
        bridge_(
            "main", "0.4.0", permissions_, page_,
            [this](CommandCall& call) { return invoke_handler(app_, call); },
            [this](std::function<void()> work) {
              std::lock_guard lock(post_mutex_);
              work();
            }) {
    // The program file starts with known text and mode 0755, so tests can see whether an install
    // replaced it and kept it executable.
    write_text(executable_, "running 0.4.0");
    ::chmod(executable_.c_str(), 0755);
    app_.state().manage(std::make_shared<Resources>());
    manage_updater(signer_.public_key_setting());
    app_.state().manage(std::make_shared<RestartServices>(RestartServices{
        executable_.string(),
        {"--automation", "two words"},
        [this](const std::string& program, const std::vector<std::string>& arguments) {
          started_.push_back(program);
          started_.insert(started_.end(), arguments.begin(), arguments.end());
          return spawn_error_;
        }}));
  }

  void manage_updater(std::string key) {
    // The endpoint is the manifest on the loopback server. The build reports itself as 0.4.0 on
    // `linux-x86_64`, and the updater replaces `executable_`.
    UpdaterConfig config{"http://127.0.0.1:" + std::to_string(server_.port()) + kManifestPath,
                         std::move(key),
                         "0.4.0",
                         "linux-x86_64",
                         executable_,
                         true};
    app_.state().manage(std::make_shared<UpdateServices>(
        std::move(config), make_curl_http_client(CurlOptions{true}), real_file_system()));
  }

  void publish(const std::string& version, const std::string& signature,
               const std::string& notes = "Faster week view.") {
    const Json manifest{
        {"version", version},
        {"notes", notes},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", "http://127.0.0.1:" + std::to_string(server_.port()) + kPackagePath},
            {"signature", to_base64(signature)}}}}}};
    server_.route("GET", kManifestPath, ServedReply{200, manifest.dump()});
  }
  void serve_package(const std::string& bytes, std::optional<size_t> claimed = std::nullopt) {
    ServedReply reply{200, bytes};
    // A claimed length larger than the bytes makes the server announce a body it never finishes
    // sending.
    reply.claimed_length = claimed;
    reply.content_type = "application/octet-stream";
    server_.route("GET", kPackagePath, reply);
  }

  PageRecord::Settled invoke(const std::string& command, const Json& args = Json::object()) {
    // Ids start at 1 and grow by one per call, so each answer is matched to its own call; the call
    // blocks until that answer arrives.
    const uint64_t id = next_id_++;
    bridge_.on_message(Json{{"id", id}, {"cmd", command}, {"args", args}}.dump());
    return page_.answer(id);
  }
  // The handle of the update the check found.
  uint64_t checked() {
    const auto found = invoke("plugin:updater|check");
    EXPECT_TRUE(found.ok && found.value.is_object()) << found.value;
    // Gives handle 0 when the check failed or found no newer release.
    return found.ok && found.value.is_object() ? found.value.value("handle", uint64_t{0}) : 0;
  }
  PageRecord::Settled install(uint64_t handle) {
    return invoke("plugin:updater|download_and_install",
                  {{"handle", handle}, {"progressFnId", kProgressFn}});
  }
  bool staged_files_left() const {
    // Any entry in the folder besides the program file counts as something left over from staging.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      if (entry.path() != executable_) return true;
    return false;
  }

  testing::TempFolder folder_;
  Path executable_ = folder_ / "tolvik";
  SigningKey signer_;
  testing::FakeHttpServer server_;
  PermissionTable permissions_;
  PageRecord page_;
  std::mutex post_mutex_;
  Bridge bridge_;
  // Goes first, waiting for its jobs while the bridge they answer through still stands.
  testing::FakeApp app_;
  uint64_t next_id_ = 1;
  std::vector<std::string> started_;
  int spawn_error_ = 0;
  // A small shell script that the install test makes larger.
  std::string package_ = "#!/bin/sh\necho tolvik 0.5.0\n";
};

TEST_F(UpdateCommands, CheckAnswersTheNewerReleaseOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> version;  // none: nothing published
    Json answer;                         // without the handle
    std::string error;                   // a part of the error text
  } cases[] = {
      {"newer", "0.5.0",
       Json{{"version", "0.5.0"}, {"body", "Faster week view."}, {"date", "2026-12-01T10:00:00Z"}},
       ""},
      {"the same", "0.4.0", nullptr, ""},
      {"older", "0.3.9", nullptr, ""},
      {"a pre-release of the same", "0.4.0-rc.1", nullptr, ""},
      {"nothing published", std::nullopt, nullptr, "valid release JSON"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.version)
      publish(*row.version, signer_.sign(package_, testing::release_comment("0.5.0")));
    else
      server_.route("GET", kManifestPath, ServedReply{404, "Not Found"});
    auto found = invoke("plugin:updater|check");
    EXPECT_EQ(found.ok, row.error.empty()) << found.value;
    if (!row.error.empty()) {
      EXPECT_NE(found.value.get<std::string>().find(row.error), std::string::npos) << found.value;
      continue;
    }
    if (found.value.is_object()) {
      EXPECT_GE(found.value.value("handle", uint64_t{0}), 1u);
      found.value.erase("handle");
    }
    EXPECT_EQ(found.value, row.answer);
  }
}

TEST_F(UpdateCommands, ABuildWithoutKeyOrEndpointSaysSo) {
  testing::FakeApp unconfigured;
  unconfigured.state().manage(std::make_shared<Resources>());
  // Empty endpoint and key: the check must fail before any request is made.
  unconfigured.state().manage(std::make_shared<UpdateServices>(
      UpdaterConfig{"", "", "0.4.0", "linux-x86_64", executable_, false}, make_curl_http_client(),
      real_file_system()));
  Bridge bridge(
      "main", "0.4.0", permissions_, page_,
      [&](CommandCall& call) { return invoke_handler(unconfigured, call); },
      [](std::function<void()> work) { work(); });
  bridge.on_message(R"({"id":1,"cmd":"plugin:updater|check"})");
  const auto answer = page_.answer(1);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "Updates are not configured in this build: it has no release endpoint or public key.");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdateCommands, InstallsASignedPackageWithProgressInOrder) {
  // Adds 600 KiB of filler so the download arrives in several chunks.
  package_ += std::string(600 * 1024, '#');  // several progress reports
  publish("0.5.0", signer_.sign(package_, testing::release_comment("0.5.0")));
  serve_package(package_);
  const uint64_t handle = checked();
  page_.clear();

  const auto installed = install(handle);
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_text(executable_), package_);
  struct stat mode {};
  ASSERT_EQ(::stat(executable_.c_str(), &mode), 0);
  // The replaced program keeps mode 0755.
  EXPECT_EQ(mode.st_mode & 0777, 0755u);
  EXPECT_FALSE(staged_files_left());

  const auto messages = page_.progress_and_answers();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  size_t downloaded = 0;
  // Every message between `Started` and `Finished` must be `Progress`, and their chunk lengths
  // must add up to the package size.
  for (size_t i = 1; i + 2 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "Progress") << i;
    downloaded += messages[i]["data"]["chunkLength"].get<size_t>();
  }
  EXPECT_EQ(downloaded, package_.size());
  EXPECT_EQ(messages[messages.size() - 2], (Json{{"event", "Finished"}, {"data", nullptr}}));
  // The command answers only after `Finished`.
  EXPECT_EQ(messages.back(), "answer");
}

TEST_F(UpdateCommands, ABadPackageIsRefusedAndNothingChanges) {
  std::string tampered = package_;
  // Changes one byte of the script, so the signature no longer matches the served bytes.
  tampered[12] = 'X';
  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    std::optional<size_t> claimed;
    std::string error;
  } cases[] = {
      {"tampered",
       signer_.sign(package_, testing::release_comment("0.5.0")),
       tampered,
       {},
       "does not match its contents"},
      {"another key",
       SigningKey().sign(package_, testing::release_comment("0.5.0")),
       package_,
       {},
       "signed with another key"},
      {"truncated", signer_.sign(package_, testing::release_comment("0.5.0")),
       package_.substr(0, 10), package_.size(), "error sending request"},
      {"unsigned", "", package_, {}, "has no signature"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    publish("0.5.0", row.signature);
    serve_package(row.served, row.claimed);
    const uint64_t handle = checked();
    page_.clear();
    const auto installed = install(handle);
    EXPECT_FALSE(installed.ok);
    EXPECT_NE(installed.value.get<std::string>().find(row.error), std::string::npos)
        << installed.value;
    // Whatever failed, the running program is untouched, nothing staged remains and no `Finished`
    // event is sent.
    EXPECT_EQ(read_text(executable_), "running 0.4.0");
    EXPECT_FALSE(staged_files_left());
    for (const auto& message : page_.progress_and_answers())
      EXPECT_NE(message, (Json{{"event", "Finished"}, {"data", nullptr}}));
  }
}

TEST_F(UpdateCommands, AKeptUpdateIsUsedOnceClosedNoMore) {
  publish("0.5.0", signer_.sign(package_, testing::release_comment("0.5.0")));
  serve_package(package_);
  const uint64_t handle = checked();
  // Closing a handle works once; a second close of the same handle fails.
  EXPECT_TRUE(invoke("plugin:resources|close", {{"handle", handle}}).ok);
  const auto closed = invoke("plugin:resources|close", {{"handle", handle}});
  EXPECT_FALSE(closed.ok);
  const auto gone = install(handle);
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.value,
            "No update has the handle " + std::to_string(handle) + "; check for updates again.");
  // A fresh handle without `progressFnId` fails argument validation before any download starts.
  const auto no_channel = invoke("plugin:updater|download_and_install", {{"handle", checked()}});
  EXPECT_EQ(no_channel.value,
            "invalid args `progressFnId` for command `plugin:updater|download_and_install`: "
            "command plugin:updater|download_and_install missing required key progressFnId");
  EXPECT_EQ(read_text(executable_), "running 0.4.0");
}

TEST_F(UpdateCommands, OneInstallAtATime) {
  publish("0.5.0", signer_.sign(package_, testing::release_comment("0.5.0")));
  std::promise<void> release;
  auto released = release.get_future().share();
  // The package route blocks until `release` is set, which holds the first install in the middle
  // of its download.
  server_.route("GET", kPackagePath, [&, released](const testing::ServedRequest&) {
    released.wait();
    return ServedReply{200, package_};
  });
  const uint64_t handle = checked();
  const uint64_t first = next_id_++;
  bridge_.on_message(Json{{"id", first},
                          {"cmd", "plugin:updater|download_and_install"},
                          {"args", {{"handle", handle}, {"progressFnId", kProgressFn}}}}
                         .dump());
  // The first is on its way once the server holds its request.
  for (int i = 0; i < 2000 && server_.requests_to(kPackagePath).empty(); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(install(handle).value, "An update is already in progress.");
  // A restart is also refused while an install runs.
  EXPECT_EQ(invoke("plugin:process|restart").value, "An update is already in progress.");
  release.set_value();
  EXPECT_TRUE(page_.answer(first).ok);
  // No restart was started, because the only restart request came while the install was running.
  EXPECT_TRUE(started_.empty());
}

TEST_F(UpdateCommands, RestartStartsTheProgramWithItsArgumentsThenEnds) {
  // The start fails with `ENOENT`, whose system message ends the error text, and the app's exit
  // code stays -1.
  spawn_error_ = ENOENT;
  const auto refused = invoke("plugin:process|restart");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            "Could not start " + executable_.string() + ": No such file or directory");
  EXPECT_EQ(app_.exit_code, -1);

  spawn_error_ = 0;
  started_.clear();
  EXPECT_TRUE(invoke("plugin:process|restart").ok);
  const std::vector<std::string> expected{executable_.string(), "--automation", "two words"};
  // "two words" stays a single argument, and the program path comes first.
  EXPECT_EQ(started_, expected);
  EXPECT_EQ(app_.exit_code, 0);
}

}  // namespace
}  // namespace tolvik
