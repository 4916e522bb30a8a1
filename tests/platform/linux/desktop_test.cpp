// The real window in-process: the page from the embedded fixture, the bridge, events, drops.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#undef Status  // ours is a type

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "features/shortcuts/os_preferences.hpp"
#include "platform/linux/desktop_app.hpp"

namespace tolvik::linux_desktop {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh app whose main window is already created, and whose page has already
// loaded and shown the seeded snapshot. snapshots_ counts the get_snapshot calls the handler took,
// including the one the page makes as it loads.
class DesktopTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; without a display no window can be made, so every test stops
  // here with the reason.
  static void SetUpTestSuite() { ASSERT_TRUE(open_display(nullptr, nullptr)) << "needs a display"; }

  void SetUp() override {
    // context_ is declared before app_, so it is already built when this runs.
    app_ = std::make_unique<DesktopApp>(context_, DesktopOptions{});
    // The handler takes only get_snapshot and returns false for every other name, so it claims no
    // other command.
    app_->set_command_handler([this](CommandCall& call) {
      if (call.name != "get_snapshot") return false;
      // Counted before the answer is sent, so a test waiting on snapshots_ sees the call as soon
      // as the handler took it, even while the answer is still on its way.
      ++snapshots_;
      // Answer from a worker thread, as the real commands do.
      std::thread([responder = std::move(call.responder)]() mutable {
        // The responder was moved into the detached thread, so the answer arrives after the
        // handler has returned, from a thread other than the one that took the call.
        responder.resolve(R"({"seeded":true})");
      }).detach();
      return true;
    });
    ASSERT_TRUE(app_->create_main_window().ok());
    // Setup succeeds only once the page has made its own load-time call and shown the answer, so
    // every test body starts with a page whose bridge answers.
    ASSERT_TRUE(wait_for("document.getElementById('snapshot').textContent", R"({"seeded":true})"));
  }

  // Polls a script until it answers the text.
  bool wait_for(const std::string& script, const std::string& expected) {
    // Each try may itself wait up to 2s for the script, so the 60s deadline bounds the retries and
    // not a single slow evaluation.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto value = app_->evaluate(script, 2s);
      if (value && *value == expected) return true;
      // The predicate never holds, so this just runs the GUI loop for 20ms; the page's promises
      // and the app's answers get processed between tries.
      app_->run_until([] { return false; }, 20ms);
    }
    // One more read after the deadline: the failure message shows either what the script last
    // returned or the error that evaluation gave.
    const auto last = app_->evaluate(script, 2s);
    ADD_FAILURE() << script << " never answered " << expected
                  << " (last: " << (last ? *last : last.error()) << ")";
    return false;
  }

  // The page and its fixture come from the assets embedded in the test binary.
  AppContext context_ = build_app_context(AssetTable(embedded_assets()), "");
  std::unique_ptr<DesktopApp> app_;
  // Atomic, so the count can be bumped and read from different threads.
  std::atomic<int> snapshots_{0};
};

TEST_F(DesktopTest, PageRunsUnderThePolicy) {
  EXPECT_EQ(app_->current_uri(), "tolvik://localhost/index.html");
  // The inline script of the page is allowed by its hash; one added later is not.
  EXPECT_TRUE(wait_for("document.documentElement.dataset.inline", "ran"));
  // The appended script has no allowed hash, so its code never runs; window.injected stays unset
  // and String() turns that into "undefined".
  EXPECT_TRUE(
      wait_for("(() => { const s = document.createElement('script');"
               "s.textContent = 'window.injected = 1'; document.head.appendChild(s);"
               "return String(window.injected); })()",
               "undefined"));
  // The && yields false unless the bridge object is frozen, so "function" proves both that invoke
  // exists and that the page cannot replace it.
  EXPECT_TRUE(wait_for("Object.isFrozen(window.tolvikHost) && typeof window.tolvikHost.invoke",
                       "function"));
}

TEST_F(DesktopTest, EventFromAWorkerThreadReachesAPageListener) {
  // Registers a page callback with the bridge and subscribes its id to the event through the
  // listen command; the id that command resolves to lands in window.listening.
  ASSERT_TRUE(
      app_->evaluate("window.got = [];"
                     "const fn = window.tolvikHost.register(m => window.got.push(m));"
                     "window.tolvikHost.invoke('plugin:event|listen',"
                     "  {event: 'tolvik://changed', fnId: fn})"
                     "  .then(id => { window.listening = id; }); 'ok'",
                     2s));
  // The first listener on a fresh page gets id 1, which the expected message below repeats as
  // listenerId.
  ASSERT_TRUE(wait_for("String(window.listening)", "1"));
  // The emit runs on its own thread and is joined before waiting, so the event has to cross from
  // that thread to the page. The payload "null" is JSON text and arrives as null.
  std::thread worker([&] { (void)app_->emit("tolvik://changed", "null"); });
  worker.join();
  EXPECT_TRUE(wait_for("JSON.stringify(window.got)",
                       R"([{"event":"tolvik://changed","listenerId":1,"payload":null}])"));
}

// The command names (comm) of the processes whose parent is `parent`, by process id.
std::map<int, std::string> children_of(int parent) {
  std::map<int, std::string> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Entries such as "self" hold letters and are skipped, so only process directories are read.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process that ended between listing and reading gives no line and is skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command name may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    // close + 2 skips the ')' and the blank after it.
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children[std::stoi(name)] = line.substr(open + 1, close - open - 1);
  }
  return children;
}

// A web process directly under this process ran without confinement. Every bwrap child is searched
// down through all its descendants, and the web process must be found among them.
TEST_F(DesktopTest, ThePageRunsInTheSandbox) {
  std::vector<std::string> confined;
  for (const auto& [pid, name] : children_of(getpid())) {
    // The kernel keeps at most 15 characters of a command name, hence the cut-off prefix.
    EXPECT_FALSE(name.starts_with("WebKitWebProces")) << "the page's process runs unconfined";
    if (name != "bwrap") continue;
    // bubblewrap starts the confined program through a bubblewrap of its own.
    std::vector<int> below{pid};
    // A depth-first walk with an explicit stack collects the name of every descendant of this
    // bwrap, however deeply the confined program is nested.
    while (!below.empty()) {
      const int next = below.back();
      below.pop_back();
      for (const auto& [inner_pid, inner] : children_of(next)) {
        confined.push_back(inner);
        below.push_back(inner_pid);
      }
    }
  }
  EXPECT_TRUE(std::any_of(confined.begin(), confined.end(), [](const std::string& name) {
    return name.starts_with("WebKitWebProces");
  })) << ::testing::PrintToString(confined);
}

// Ends every web process this test started, as the out-of-memory killer would; false when none
// ran.
bool kill_web_processes() {
  bool killed = false;
  // The walk starts at this process and descends the whole tree, because the web process sits
  // below bwrap rather than directly under the test.
  std::vector<int> below{getpid()};
  while (!below.empty()) {
    const int next = below.back();
    below.pop_back();
    for (const auto& [pid, name] : children_of(next)) {
      // SIGKILL cannot be caught or handled, so the process ends at once. |= keeps the result true
      // once any kill succeeded.
      if (name.starts_with("WebKitWebProces")) killed |= ::kill(pid, SIGKILL) == 0;
      below.push_back(pid);
    }
  }
  return killed;
}

// The toplevel is taken while the web view is still its child, so the test can later check what
// replaced it.
TEST_F(DesktopTest, APageWhoseProcessDiesIsLoadedAgainUntilItKeepsDying) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(app_->web_view_widget()));
  ::testing::internal::CaptureStderr();
  // Two crashes are each answered by a reload: the reloaded page's load-time get_snapshot raises
  // the counter, and its calls are answered again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const int before = snapshots_;
    ASSERT_TRUE(kill_web_processes());
    // The new page asks for the snapshot as it loads, and answers calls again.
    ASSERT_TRUE(app_->run_until([&] { return snapshots_ > before; }, 60s));
    // The first tries may read undefined before the promise settles; wait_for runs the whole
    // script again until the stored answer shows.
    EXPECT_TRUE(
        wait_for("window.tolvikHost.invoke('get_snapshot').then(v => window.s = v);"
                 "JSON.stringify(window.s)",
                 R"({"seeded":true})"));
  }
  // The third end in a short time: a plain text takes the page's place instead of a loop.
  const int before = snapshots_;
  // The third crash, after the two rounds above; from here on the page must not be loaded again.
  ASSERT_TRUE(kill_web_processes());
  EXPECT_TRUE(
      app_->run_until([&] { return GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(toplevel))); }, 60s));
  // Two more seconds in which a reload, if one started, would have made its load-time call; the
  // counter must not move.
  app_->run_until([] { return false; }, 2s);
  EXPECT_EQ(snapshots_, before);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // Both texts must be in the captured stderr: the first from the reloads, the second from the
  // third crash.
  for (const char* line : {"the page's process crashed; the page is loaded again",
                           "3 times within 5 minutes; the page is not loaded again"}) {
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
  }
  GtkWidget* shown = gtk_bin_get_child(GTK_BIN(toplevel));
  ASSERT_TRUE(GTK_IS_LABEL(shown));
  // The label itself tells the user the page will not be loaded again.
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(shown))).find("not loaded again"),
            std::string::npos);
}

TEST_F(DesktopTest, OnlyTheBridgeOfTheTopFrameIsHeard) {
  // A frame of our own origin gets no bridge; what it posts to the handler is ignored, as is a
  // post of the page that does not come through its bridge.
  ASSERT_TRUE(
      app_->evaluate("const f = document.createElement('iframe'); f.src = '/index.html';"
                     "document.body.appendChild(f); 'ok'",
                     2s));
  // The frame's fixture writes "no host" into #bridge when it finds no bridge. The condition
  // yields '' until the frame's document has that element, so wait_for keeps trying.
  ASSERT_TRUE(
      wait_for("frames.length && frames[0].document.getElementById('bridge') ?"
               "frames[0].document.getElementById('bridge').textContent : ''",
               "no host"));
  const int before = snapshots_;
  // Posts straight to the message handler, past tolvikHost: first from the frame, then from the
  // top page. The host must ignore both.
  const std::string post =
      ".webkit.messageHandlers.tolvik.postMessage(JSON.stringify({id: 1, cmd: 'get_snapshot'}));"
      "'ok'";
  ASSERT_TRUE(app_->evaluate("frames[0]" + post, 2s));
  ASSERT_TRUE(app_->evaluate("window" + post, 2s));
  ASSERT_TRUE(
      app_->evaluate("window.tolvikHost.invoke('get_snapshot').then(s => window.s = s); 'ok'", 2s));
  EXPECT_TRUE(wait_for("JSON.stringify(window.s)", R"({"seeded":true})"));
  // Exactly one more call, the one made through invoke, proves the two raw posts were dropped and
  // not just slow.
  EXPECT_EQ(snapshots_, before + 1);
}

// A call whose arguments nest more than 128 levels or exceed 16777216 bytes is refused. The page
// must get the refusal text word for word. 17 << 20 is 17 MiB, just over that byte limit.
TEST_F(DesktopTest, DeepOrLargeCallsAreRefusedWithTheirText) {
  struct Case {
    const char* name;
    std::string args;
    std::string answer;
  };
  const Case cases[] = {
      {"1000 levels", "(() => { let a = []; for (let i = 0; i < 1000; ++i) a = [a]; return a; })()",
       "invalid args `args` for command `get_snapshot`: the message nests more than 128 levels"},
      {"17 MiB", "'x'.repeat(17 << 20)",
       "invalid args `args` for command `get_snapshot`: the message is larger than 16777216 "
       "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // window.refused is reset first, so a refusal left over from the previous case cannot satisfy
    // the wait.
    ASSERT_TRUE(
        app_->evaluate("window.refused = undefined;"
                       "window.tolvikHost.invoke('get_snapshot', {a: " +
                           c.args + "}).catch(e => window.refused = e); 'ok'",
                       5s));
    EXPECT_TRUE(wait_for("String(window.refused)", c.answer));
  }
}

TEST_F(DesktopTest, ErrorTextsReachThePageCharacterForCharacter) {
  struct Case {
    const char* name;
    const char* command;  // as the page's script writes it
    const char* answer;   // JSON.stringify of the error text
  };
  const Case cases[] = {
      {"a NUL", R"('mutate\u0000')", R"("Command mutate\u0000 not found")"},
      {"a NUL inside, text beyond", R"('mu\u0000t\u0001é😀')",
       R"("Command mu\u0000t\u0001é😀 not found")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(
        app_->evaluate(std::string("window.refused = undefined; window.tolvikHost.invoke(") +
                           c.command + ").catch(e => window.refused = e); 'ok'",
                       5s));
    EXPECT_TRUE(wait_for("JSON.stringify(window.refused)", c.answer));
  }
}

TEST_F(DesktopTest, APageThatLostItsPiecesSaysSoEvenInACallThatIsRefused) {
  // Large enough to travel in pieces.
  std::string days;
  // Builds "0":[1],"1":[1],...,"1999":[1]: day 0 gets no leading comma and each later day does,
  // giving 2000 keys.
  for (int day = 0; day < 2000; ++day)
    days += (day ? ",\"" : "\"") + std::to_string(day) + "\":[1]";
  const std::string answer = R"({"dailyLog":{)" + days + "}}";
  // Replaces the setup handler; this one answers get_snapshot with the large object, copied into
  // the answering thread.
  app_->set_command_handler([answer](CommandCall& call) {
    if (call.name != "get_snapshot") return false;
    std::thread([responder = std::move(call.responder), answer]() mutable {
      responder.resolve(answer);
    }).detach();
    return true;
  });
  // On success the key count is stored, on failure 'error: ' and the error, so a failed fetch
  // shows up in wait_for's message.
  const std::string fetch =
      "window.days = undefined; window.tolvikHost.invoke('get_snapshot').then("
      "  v => window.days = String(Object.keys(v.dailyLog).length),"
      "  e => window.days = 'error: ' + e); 'ok'";
  struct Case {
    const char* name;
    std::string args;
  };
  // Each case is a call the host refuses: a lone surrogate, a nesting that is too deep, and a text
  // that is too large.
  const Case cases[] = {
      {"a lone surrogate", "'\\ud800'"},
      {"1000 levels",
       "(() => { let a = []; for (let i = 0; i < 1000; ++i) a = [a]; return a; })()"},
      {"17 MiB", "'x'.repeat(17 << 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(app_->evaluate(fetch, 5s));
    // A full fetch first, so the page holds pieces when they are dropped below.
    ASSERT_TRUE(wait_for("String(window.days)", "2000"));
    // An answer naming a piece the page does not hold: it drops all it held.
    ASSERT_TRUE(app_->evaluate("window.tolvikHost.__settle(1e9, true, {h: '00'}, true); 'ok'", 5s));
    // A refused call right after the drop must still come back as a plain invalid-args refusal.
    ASSERT_TRUE(
        app_->evaluate("window.refused = undefined;"
                       "window.tolvikHost.invoke('get_snapshot', {a: " +
                           c.args + "}).catch(e => window.refused = e); 'ok'",
                       5s));
    // Only the start is compared, since the refusal text differs from case to case.
    ASSERT_TRUE(wait_for("String(window.refused).startsWith('invalid args')", "true"));
    // A later fetch must return all 2000 days again, showing that the page recovered from the
    // drop.
    ASSERT_TRUE(app_->evaluate(fetch, 5s));
    EXPECT_TRUE(wait_for("String(window.days)", "2000"));
  }
}

// What the allocator holds for the process: every arena's blocks in use and the mapped ones.
size_t bytes_in_use() {
  // glibc's mallinfo2: uordblks counts bytes in allocated heap chunks and hblkhd bytes in mmapped
  // blocks; the sum covers both kinds of allocation.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_F(DesktopTest, AnAnswerIsLetGoOnceTheWindowSentIt) {
  // Texts are never cut into pieces, so each of these answers travels whole.
  constexpr size_t kAnswerBytes = size_t{8} << 20;
  // sent picks the fill letter, so each answer is a different text: round 0 gets 'b', round 6 gets
  // 'h'.
  int sent = 0;
  app_->set_command_handler([&](CommandCall& call) {
    if (call.name != "large") return false;
    ++sent;
    // The quotes make the answer a JSON string. It is resolved at once on the calling thread,
    // unlike in setup.
    call.responder.resolve('"' + std::string(kAnswerBytes, static_cast<char>('a' + sent)) + '"');
    return true;
  });
  // An ASSERT inside this lambda leaves only the lambda, so a failed round does not stop the test.
  const auto answer = [&](int round) {
    const std::string mark = std::to_string(round);
    const std::string call =
        "window.tolvikHost.invoke('large')"
        ".then(a => window.got = a.length + ':" +
        mark + "'); 'ok'";
    ASSERT_TRUE(app_->evaluate(call, 2s));
    // The round mark in the expected text keeps the previous round's value from matching, for
    // example "8388608:3" for round 3.
    ASSERT_TRUE(wait_for("String(window.got)", std::to_string(kAnswerBytes) + ":" + mark));
  };
  // Round 0 runs before the baseline, so one-time allocations from the first large answer are
  // already counted in it.
  answer(0);
  const size_t before = bytes_in_use();
  for (int round = 1; round <= 6; ++round) answer(round);
  // Six answers kept would be six times this.
  EXPECT_LT(bytes_in_use(), before + kAnswerBytes)
      << "held " << (bytes_in_use() - before) / 1024 << " KiB more after six answers";
}

// A loopback web server that counts the requests it gets.
struct LoopbackServer {
  // The handler keeps the address of requests, so this object must stay where it was built for as
  // long as the server runs.
  LoopbackServer() {
    server = soup_server_new(nullptr, nullptr);
    // A null path sends every request to this handler, whatever it asks for.
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          ++*static_cast<int*>(data);
          soup_server_message_set_status(message, 200, nullptr);
          // 14 is the byte length of "<p>outside</p>". SOUP_MEMORY_STATIC lets libsoup use the
          // literal as it is, without copying or freeing it.
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC,
                                           "<p>outside</p>", 14);
        },
        &requests, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port on the IPv4 loopback.
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    GSList* uris = soup_server_get_uris(server);
    // url is the text of the first URI the server listens on.
    gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    url = text;
    g_free(text);
    // Frees the list and unrefs each GUri in it.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~LoopbackServer() { g_object_unref(server); }

  SoupServer* server;
  int requests = 0;
  std::string url;
};

// Each target is tried both from the page script and through the view's load_uri. After each try
// the page must still be on the app address and its bridge must still answer.
TEST_F(DesktopTest, LeavingTheAppOriginIsRefused) {
  LoopbackServer loopback;
  auto* view = static_cast<WebKitWebView*>(app_->web_view_widget());
  for (const std::string& target : {std::string("file:///etc/hostname"), loopback.url}) {
    for (const bool from_page : {true, false}) {
      SCOPED_TRACE(target + (from_page ? " from the page" : " from the host"));
      if (from_page) {
        ASSERT_TRUE(app_->evaluate("location.href = '" + target + "'; 'ok'", 2s));
      } else {
        webkit_web_view_load_uri(view, target.c_str());
      }
      // Half a second for a navigation to start, if one would.
      app_->run_until([] { return false; }, 500ms);
      EXPECT_EQ(app_->current_uri(), "tolvik://localhost/index.html");
      EXPECT_TRUE(
          wait_for("window.tolvikHost.invoke('plugin:app|version').then(v => window.v = v);"
                   "String(window.v)",
                   "0.4.0"));
    }
  }
  // window.open to the server must give null, and the server must see no request at all, so
  // nothing was even fetched.
  EXPECT_TRUE(wait_for("String(window.open('" + loopback.url + "'))", "null"));
  app_->run_until([] { return false; }, 300ms);
  EXPECT_EQ(loopback.requests, 0);
}

TEST_F(DesktopTest, DroppedFileIsRefused) {
  GtkWidget* view = static_cast<GtkWidget*>(app_->web_view_widget());
  // A real uri-list, as a file manager would offer it.
  GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern_static_string("TOLVIK_TEST"));
  const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  ASSERT_TRUE(gtk_clipboard_set_with_data(
      clipboard, targets, 1,
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
        gchar* uris[] = {const_cast<gchar*>("file:///etc/hostname"), nullptr};
        gtk_selection_data_set_uris(data, uris);
      },
      nullptr, nullptr));
  // Blocks while the GUI loop runs the get callback above, which fills the data with the file's
  // uri.
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("text/uri-list"));
  ASSERT_NE(data, nullptr);

  gboolean handled = FALSE;
  // The drag signals are emitted straight on the view with no drag context. handled tells whether
  // the view claimed the motion and the drop.
  g_signal_emit_by_name(view, "drag-motion", nullptr, 10, 10, GDK_CURRENT_TIME, &handled);
  EXPECT_TRUE(handled);
  handled = FALSE;
  g_signal_emit_by_name(view, "drag-drop", nullptr, 10, 10, GDK_CURRENT_TIME, &handled);
  EXPECT_TRUE(handled);
  g_signal_emit_by_name(view, "drag-data-received", nullptr, 10, 10, data, 0u, GDK_CURRENT_TIME);
  gtk_selection_data_free(data);

  // The page must not have navigated to the file, and its bridge must still answer.
  app_->run_until([] { return false; }, 300ms);
  EXPECT_EQ(app_->current_uri(), "tolvik://localhost/index.html");
  EXPECT_TRUE(
      wait_for("window.tolvikHost.invoke('get_snapshot').then(v => window.s = v);"
               "JSON.stringify(window.s)",
               R"({"seeded":true})"));
}

TEST_F(DesktopTest, ClosingTheWindowOnlyHidesItWhereATrayHostShowsTheIcon) {
  Window* main = app_->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(app_->window("other"), nullptr);
  bool host_up = false;
  // Owns the StatusNotifierWatcher name on the session bus, so a tray host is present while the
  // window is closed.
  const guint host = g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const char*, gpointer up) { *static_cast<bool*>(up) = true; }, nullptr,
      &host_up, nullptr);
  // The acquired callback sets host_up; without a session bus it never does.
  ASSERT_TRUE(app_->run_until([&] { return host_up; }, 30s)) << "needs a session bus";
  GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(app_->web_view_widget()));
  gtk_window_close(GTK_WINDOW(toplevel));
  const bool hidden = app_->run_until([&] { return !main->is_visible(); }, 30s);
  // The name is given up only after the window hid, so the host was present for the whole close.
  g_bus_unown_name(host);
  ASSERT_TRUE(hidden);
  // From a worker, as the tray and shortcut actions do: the GUI loop keeps running meanwhile.
  std::atomic<bool> shown = false;
  // The test thread keeps the GUI loop running with run_until instead of joining first. If show
  // waits for work on the GUI thread, joining first could wait forever.
  std::thread worker([&] { shown = main->show().ok(); });
  EXPECT_TRUE(app_->run_until([&] { return shown.load(); }, 30s));
  worker.join();
  EXPECT_TRUE(main->is_visible());
}

TEST_F(DesktopTest, NoTaskbarButtonMeansNoPagerEntryEither) {
  auto* window =
      GTK_WINDOW(gtk_widget_get_toplevel(static_cast<GtkWidget*>(app_->web_view_widget())));
  // Both values are set in turn, so turning the option off must clear both hints again.
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    ASSERT_TRUE(app_->window("main")->set_skip_taskbar(skip).ok());
    EXPECT_EQ(gtk_window_get_skip_taskbar_hint(window), skip);
    EXPECT_EQ(gtk_window_get_skip_pager_hint(window), skip);
  }
}

TEST_F(DesktopTest, AShortcutHeldByAnotherProgramIsRefusedWithoutEndingUs) {
  // Another X client grabs Ctrl+Shift+G first.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_g), ControlMask | ShiftMask, DefaultRootWindow(other),
           True, GrabModeAsync, GrabModeAsync);
  // XSync makes sure the grab has reached the server before the app tries.
  XSync(other, False);

  GlobalShortcuts& shortcuts = app_->global_shortcuts();
  const Status taken = shortcuts.register_shortcut("Ctrl+Shift+G");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "The shortcut Ctrl+Shift+G is taken by another program");
  EXPECT_FALSE(shortcuts.is_registered("Ctrl+Shift+G"));
  // Closing the other connection releases its grab.
  XCloseDisplay(other);

  // Once it is free, the same text registers, and releasing it works once.
  app_->run_until([] { return false; }, 100ms);
  EXPECT_TRUE(shortcuts.register_shortcut("Ctrl+Shift+G").ok());
  EXPECT_TRUE(shortcuts.is_registered("Ctrl+Shift+G"));
  EXPECT_TRUE(shortcuts.unregister_shortcut("Ctrl+Shift+G").ok());
  // A second release of the same text fails, as nothing is registered under it any more.
  EXPECT_FALSE(shortcuts.unregister_shortcut("Ctrl+Shift+G").ok());
  // The bridge still answers, so the refused grab did not end the app.
  EXPECT_TRUE(
      wait_for("window.tolvikHost.invoke('plugin:app|version').then(v => window.v = v);"
               "String(window.v)",
               "0.4.0"));
}

// A window of another X client that holds the keyboard focus, so a key press reaches us only
// through a grab (without it the press would land on the root window we listen on).
struct FocusedWindow {
  FocusedWindow() {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    // A 20 by 20 window on the root, listening only for key presses.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 20, 20, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    // Synced before asking for focus, so the map has reached the server; X refuses focus to a
    // window that is not viewable.
    XSync(display, False);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
  }
  ~FocusedWindow() {
    if (display) XCloseDisplay(display);
  }
  Display* display = nullptr;
  ::Window window = 0;
};

// Changing the shortcut's text keeps it working: real key presses from xdotool reach us.
TEST_F(DesktopTest, ChangingTheShortcutTextKeepsTheKeysGrabbed) {
  FocusedWindow focus;
  ASSERT_NE(focus.display, nullptr);
  struct Case {
    const char* name;
    std::string before, after;  // before names Ctrl+Shift+F
    // same_keys tells whether after names the same combination as before, only written another
    // way.
    bool same_keys;
    const char* new_keys;
  };
  const Case cases[] = {
      {"letter case", "Ctrl+Shift+F", "ctrl+shift+f", true, "ctrl+shift+f"},
      {"alias of Control", "CommandOrControl+Shift+F", "Ctrl+Shift+F", true, "ctrl+shift+f"},
      {"other keys", "Ctrl+Shift+F", "Ctrl+Shift+H", false, "ctrl+shift+h"},
  };
  std::atomic<int> presses{0};
  // Counts presses through an atomic, so the count can be bumped and read on different threads.
  app_->set_shortcut_handler([&] { ++presses; });
  // Presses the keys and answers whether a press reached us in time (a press that does arrive
  // takes a few milliseconds).
  auto press = [&](const char* keys, std::chrono::milliseconds wait = 2s) {
    const int before = presses;
    // Runs xdotool through the shell, so xdotool must be installed; any other exit status fails
    // the case.
    EXPECT_EQ(std::system(("xdotool key " + std::string(keys)).c_str()), 0);
    return app_->run_until([&] { return presses > before; }, wait);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes from none to before to after and back to none, so it starts and ends with no
    // shortcut registered.
    Preferences none, before, after;
    none.global_shortcut = "";
    before.global_shortcut = c.before;
    after.global_shortcut = c.after;
    ASSERT_TRUE(apply_os_preferences(*app_, none, before).ok());
    // Checks that the first text works before anything changes.
    ASSERT_TRUE(press("ctrl+shift+f"));

    const Status changed = apply_os_preferences(*app_, before, after);
    ASSERT_TRUE(changed.ok()) << changed.error();
    GlobalShortcuts& shortcuts = app_->global_shortcuts();
    EXPECT_TRUE(shortcuts.is_registered(c.after));
    // is_registered goes by the text: the old text no longer counts, even when it names the same
    // keys.
    EXPECT_FALSE(shortcuts.is_registered(c.before));
    // Whatever the change sent to the X server has arrived before the keys are pressed.
    app_->run_until([] { return false; }, 100ms);
    EXPECT_TRUE(press(c.new_keys));
    // Only when the keys changed must the old combination stop reaching us.
    if (!c.same_keys) {
      EXPECT_FALSE(press("ctrl+shift+f", 400ms));
    }

    ASSERT_TRUE(apply_os_preferences(*app_, after, none).ok());
    // Once the shortcut is removed, its keys no longer reach us.
    EXPECT_FALSE(press(c.new_keys, 400ms));
  }
}

}  // namespace
}  // namespace tolvik::linux_desktop
