// The indicator tray read back over the session bus, as a tray host sees it: the exported menu's
// items and states, the title and the description, and clicks sent to its items.
#include "platform/linux/tray.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>

#include "platform/linux/desktop_app.hpp"
#include "platform/linux/gui_thread.hpp"

namespace tolvik::linux_desktop {
namespace {

// Object path where the tests expect the tray from SetUp to export its status item. SetUp polls it
// until it answers, and item_property and menu_path read from it.
constexpr const char* kItemPath = "/org/ayatana/NotificationItem/tolvik_tray_test";

// A method call on our own connection; the main loop runs meanwhile, since the exported objects
// answer on it.
GVariant* call(const std::string& path, const char* interface, const char* method,
               GVariant* parameters, bool expect_reply = true) {
  // The session bus is fetched for each call and released after the reply. The call goes to this
  // connection's own unique name, so the objects this process exported are the ones that answer.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Filled in by the completion callback. done ends the loop below, and value stays null on
  // failure, with error holding the message.
  struct Reply {
    GVariant* value = nullptr;
    std::string error;
    bool done = false;
  } reply;
  // Asynchronous with a 5000 ms timeout, because the exported objects answer on this same main
  // context. The loop below iterates it until the callback sets done; a blocking call would wait
  // on a reply that could only come from the loop it blocks.
  g_dbus_connection_call(
      bus, g_dbus_connection_get_unique_name(bus), path.c_str(), interface, method, parameters,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reply*>(data);
        GError* error = nullptr;
        // On failure call_finish returns null and sets error, whose message is copied before the
        // error is freed.
        r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error) {
          r->error = error->message;
          g_error_free(error);
        }
        r->done = true;
      },
      &reply);
  while (!reply.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(bus);
  // expect_reply is false only while SetUp polls, so each attempt made before the objects exist is
  // not recorded as a test failure.
  if (expect_reply) {
    EXPECT_TRUE(reply.value) << interface << "." << method << ": " << reply.error;
  }
  // The caller owns a non-null reply and must unref it; null means the call failed.
  return reply.value;
}

// Get replies with one boxed variant. String values come back as their text and any other type as
// its GVariant type string, so a wrong type shows up in the comparison. Returns empty if the call
// failed, which call has already reported.
std::string item_property(const char* name) {
  GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!reply) return "";
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::string text = g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(boxed, nullptr)
                         : g_variant_get_type_string(boxed);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return text;
}

// The menu path the item tells hosts about.
std::string menu_path() {
  // Unlike item_property, this reads the boxed value with g_variant_get_string, which also accepts
  // an object path. item_property would return only the type string for one.
  GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
  if (!reply) return "";
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  std::string path = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return path;
}

// One visible entry of the menu's top level as read by layout(). Properties the host does not send
// keep the zeroed defaults from Exported item{}, except enabled, which starts true.
struct Exported {
  std::int32_t id;  // the menu's own item number, for clicks
  std::string type;
  std::string label;
  bool enabled;
  std::string toggle;
  std::int32_t state;
};

// Asks for the whole tree under root item 0 (depth -1) with an empty property-name list. SetUp
// passes expect_reply false while it waits for the menu to be exported.
GVariant* get_layout(const std::string& path, bool expect_reply = true) {
  return call(path, "com.canonical.dbusmenu", "GetLayout",
              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), expect_reply);
}

// The reply is a revision followed by the root as (id, properties, children). Each child is a
// variant wrapping the same shape, and only the root's direct children are read, in order.
std::vector<Exported> layout(const std::string& path) {
  GVariant* reply = get_layout(path);
  if (!reply) return {};
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  // Child 2 of the root tuple is its array of boxed children; 0 is the id and 1 the property map.
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<Exported> items;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    Exported item{};
    // The id is the menu's own number that click() sends back in Event.
    g_variant_get_child(child, 0, "i", &item.id);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "type", "&s", &text)) item.type = text;
    if (g_variant_lookup(properties, "label", "&s", &text)) item.label = text;
    if (g_variant_lookup(properties, "toggle-type", "&s", &text)) item.toggle = text;
    gboolean enabled = TRUE;  // left out while it has its default
    g_variant_lookup(properties, "enabled", "b", &enabled);
    item.enabled = enabled;
    // Hidden items are dropped, so indices into the result count only visible items. The tests
    // rely on this when comparing sizes with the TrayMenu they set.
    gboolean visible = TRUE;
    g_variant_lookup(properties, "visible", "b", &visible);
    // toggle-state stays 0 when absent, since item was value-initialised.
    g_variant_lookup(properties, "toggle-state", "i", &item.state);
    if (visible) items.push_back(item);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return items;
}

// Sends a dbusmenu "clicked" event with int32 0 as data and timestamp 0. It then drains pending
// main-loop work without blocking, so whatever the tray runs in response has reached chosen_
// before the test looks.
void click(const std::string& path, std::int32_t id) {
  if (GVariant* reply = call(path, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u))) {
    g_variant_unref(reply);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class IndicatorTrayTest : public ::testing::Test {
 protected:
  // Opened once for the whole suite; if this assertion fails, every test in the suite fails.
  static void SetUpTestSuite() { ASSERT_TRUE(open_display(nullptr, nullptr)) << "needs a display"; }

  void SetUp() override {
    // A critical means a call into GTK or the indicator on a widget it no longer holds.
    criticals_ = 0;
    // Criticals in the "Gtk" domain and in the default (null) domain both go to count_critical.
    // Each one becomes a test failure with its message and is counted for TearDown.
    handlers_ = {g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, count_critical, &criticals_),
                 g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, count_critical, &criticals_)};
    mark_gui_thread();
    // Every item the tray reports as chosen is appended to chosen_ in order, which is what the
    // tests compare after clicks and rebuilds.
    auto made = create_indicator_tray({"tolvik-tray-test", "Tolvik", "Tolvik", "", "",
                                       [this](const std::string& id) { chosen_.push_back(id); }});
    ASSERT_TRUE(made) << made.error();
    tray_ = std::move(*made);
    // The item and its menu are put on the bus, each once its own connection is there; a busy
    // machine is slow to connect.
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    // Polls every 20 ms for up to 60 s. First the item's Menu property must answer, then GetLayout
    // on the path it names; SetUp returns as soon as both respond. Neither attempt counts as a
    // failure.
    while (g_get_monotonic_time() < deadline) {
      GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), false);
      if (reply) {
        g_variant_unref(reply);
        if (GVariant* menu = get_layout(menu_path(), false)) return g_variant_unref(menu);
      }
      g_usleep(20'000);
    }
    FAIL() << "the tray item or its menu never appeared on the bus";
  }
  void TearDown() override {
    // The tray is destroyed before the log handlers are removed, so criticals raised while it is
    // torn down are still caught and counted.
    tray_.reset();
    g_log_remove_handler("Gtk", handlers_[0]);
    g_log_remove_handler(nullptr, handlers_[1]);
    EXPECT_EQ(criticals_, 0) << "see the log above";
  }
  static void count_critical(const gchar* domain, GLogLevelFlags, const gchar* message,
                             gpointer count) {
    ADD_FAILURE() << (domain ? domain : "") << ": " << message;
    ++*static_cast<int*>(count);
  }

  int criticals_ = 0;
  std::array<guint, 2> handlers_{};
  std::unique_ptr<TrayIcon> tray_;
  // Ids delivered to the tray's choose callback, in arrival order.
  std::vector<std::string> chosen_;
};

using Kind = TrayMenuItem::Kind;

// Fields are kind, id, text, enabled, checked. "Stop timer" is disabled and "Read 20 pages" is the
// only ticked check; the separators sit at indices 2 and 5.
const TrayMenu kMenu = {
    {Kind::item, "start:focus", "Start focus · 25 min", true, false},
    {Kind::item, "stop", "Stop timer", false, false},
    {Kind::separator, "", "", true, false},
    {Kind::check, "task:Read", "Read 20 pages", true, true},
    {Kind::check, "task:Walk", "Walk", true, false},
    {Kind::separator, "", "", true, false},
    {Kind::item, "open", "Open Tolvik", true, false},
    {Kind::item, "quit", "Quit", true, false},
};

// Checks export with toggle-type "checkmark" and toggle-state 1 or 0, and separators with type
// "separator". The title appears as both Title and XAyatanaLabel, and the tooltip as
// IconAccessibleDesc.
TEST_F(IndicatorTrayTest, TheExportedMenuShowsEveryItemAndItsState) {
  ASSERT_TRUE(tray_->set_menu(kMenu));
  ASSERT_TRUE(tray_->set_title("24:59 · Focus"));
  ASSERT_TRUE(tray_->set_tooltip("Tolvik · 24:59 · Focus"));
  const std::string path = menu_path();
  ASSERT_FALSE(path.empty());

  struct Row {
    std::string type, label;
    bool enabled;
    std::string toggle;
    int state;
  };
  std::vector<Row> rows;
  for (const Exported& item : layout(path)) {
    // The state is compared only for toggles; it is zeroed for other rows, so a toggle-state sent
    // on a plain item does not count.
    rows.push_back(
        {item.type, item.label, item.enabled, item.toggle, item.toggle.empty() ? 0 : item.state});
  }
  const std::vector<Row> expected = {
      {"", "Start focus · 25 min", true, "", 0},
      {"", "Stop timer", false, "", 0},
      {"separator", "", true, "", 0},
      {"", "Read 20 pages", true, "checkmark", 1},
      {"", "Walk", true, "checkmark", 0},
      {"separator", "", true, "", 0},
      {"", "Open Tolvik", true, "", 0},
      {"", "Quit", true, "", 0},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(rows[i].type, expected[i].type);
    EXPECT_EQ(rows[i].label, expected[i].label);
    EXPECT_EQ(rows[i].enabled, expected[i].enabled);
    EXPECT_EQ(rows[i].toggle, expected[i].toggle);
    EXPECT_EQ(rows[i].state, expected[i].state);
  }
  EXPECT_EQ(item_property("Title"), "24:59 · Focus");
  EXPECT_EQ(item_property("XAyatanaLabel"), "24:59 · Focus");
  EXPECT_EQ(item_property("IconAccessibleDesc"), "Tolvik · 24:59 · Focus");
}

TEST_F(IndicatorTrayTest, RebuildingWithTickedTasksChoosesNothingAClickChoosesItsItem) {
  ASSERT_TRUE(tray_->set_menu(kMenu));
  TrayMenu rebuilt = kMenu;
  rebuilt[4].checked = true;  // both tasks ticked now
  ASSERT_TRUE(tray_->set_menu(rebuilt));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(chosen_, std::vector<std::string>{}) << "showing a ticked task ticked it again";

  const std::string path = menu_path();
  const std::vector<Exported> items = layout(path);
  ASSERT_EQ(items.size(), rebuilt.size());
  // Index 4 is "Walk", now ticked by the rebuild.
  EXPECT_EQ(items[4].state, 1);
  // Each item answers with its own id; the disabled one answers nothing.
  for (size_t i : {0, 1, 3, 4, 6, 7}) click(path, items[i].id);
  EXPECT_EQ(chosen_,
            (std::vector<std::string>{"start:focus", "task:Read", "task:Walk", "open", "quit"}));
}

// A host clicks by the numbers it read with the menu; a change of states alone (a tick, the timer
// started, another device's tick) must leave them standing.
TEST_F(IndicatorTrayTest, AMenuOfTheSameItemsKeepsItsNumbersAndShowsTheNewStates) {
  ASSERT_TRUE(tray_->set_menu(kMenu));
  const std::string path = menu_path();
  const std::vector<Exported> before = layout(path);
  ASSERT_EQ(before.size(), kMenu.size());

  TrayMenu changed = kMenu;
  changed[0].enabled = false;  // the timer runs
  changed[1] = {Kind::item, "stop", "Stop timer · 24 min", true, false};
  changed[3].checked = false;  // untick
  changed[4].checked = true;   // tick
  ASSERT_TRUE(tray_->set_menu(changed));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(chosen_, std::vector<std::string>{}) << "showing a change chose an item";

  const std::vector<Exported> after = layout(path);
  ASSERT_EQ(after.size(), changed.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(changed[i].text);
    // The ids read before the change still name the same positions, so a host's earlier numbers
    // stay valid.
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].label, changed[i].text);
    EXPECT_EQ(after[i].enabled, changed[i].enabled);
    if (changed[i].kind == Kind::check) {
      EXPECT_EQ(after[i].state, changed[i].checked ? 1 : 0);
    }
  }
  // Uses the old ids. Index 0 is now disabled and gives nothing, index 1 is now enabled and gives
  // "stop", index 4 gives "task:Walk", and index 7 gives "quit".
  for (size_t i : {0, 1, 4, 7}) click(path, before[i].id);
  EXPECT_EQ(chosen_, (std::vector<std::string>{"stop", "task:Walk", "quit"}));

  // Other items: the new menu is shown and answers for its own.
  TrayMenu other(kMenu.begin() + 5, kMenu.end());
  // other is kMenu[5..7]: the separator, "Open Tolvik" and "Quit", so shown[2] is Quit. The menu
  // path stays the same.
  ASSERT_TRUE(tray_->set_menu(other));
  chosen_.clear();
  const std::vector<Exported> shown = layout(path);
  ASSERT_EQ(shown.size(), other.size());
  EXPECT_EQ(shown[1].label, "Open Tolvik");
  click(path, shown[2].id);
  EXPECT_EQ(chosen_, std::vector<std::string>{"quit"});
}

}  // namespace
}  // namespace tolvik::linux_desktop
