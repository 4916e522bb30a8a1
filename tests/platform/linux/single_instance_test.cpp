// The name one running copy claims, one per data folder however the folder is reached, and a later
// start that meets the running copy.
#include "platform/linux/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace tolvik::linux_desktop {
namespace {

namespace fs = std::filesystem;

// instance_bus_name gives the bare id for the usual data folder under home/.local/share and a
// different name for any other folder. Links are resolved on both the data path and the home path,
// so every route to the same folder yields the same name.
TEST(InstanceBusName, OneNamePerDataFolderWhateverLinksLeadThere) {
  // The process id keeps concurrent runs from sharing one tree.
  const fs::path root = fs::temp_directory_path() / ("tolvik-instance-" + std::to_string(getpid()));
  // Clears anything a previous run with the same process id left behind.
  fs::remove_all(root);
  const fs::path home = root / "home";
  const fs::path usual = home / ".local" / "share" / "app.tolvik.desktop";
  const fs::path other = root / "other" / "app.tolvik.desktop";
  fs::create_directories(usual);
  fs::create_directories(other);
  fs::create_directory_symlink(home, root / "home-link");
  fs::create_directory_symlink(home / ".local" / "share", root / "share-link");
  fs::create_directory_symlink(root / "other", root / "other-link");

  const std::string id = "app.tolvik.desktop";
  // The reference name for the non-usual folder, which must differ from the bare id.
  const std::string other_name = instance_bus_name(id, other.string(), home.string());
  EXPECT_NE(other_name, id);
  struct Case {
    const char* name;
    fs::path data;
    fs::path home;
    std::string expected;
  };
  const Case cases[] = {
      {"the usual folder", usual, home, id},
      {"the usual folder through a linked data home", root / "share-link" / id, home, id},
      {"the usual folder with a linked home", root / "home-link" / ".local/share" / id, home, id},
      {"a home given through a link", usual, root / "home-link", id},
      {"another folder through a link", root / "other-link" / id, home, other_name},
      {"a folder not made yet, through a link", root / "other-link" / "later", home,
       instance_bus_name(id, (root / "other" / "later").string(), home.string())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instance_bus_name(id, c.data.string(), c.home.string()), c.expected);
  }
  // Only EXPECTs precede this line, so the tree is removed even when a case fails.
  fs::remove_all(root);
}

// Another copy that owns the name on a connection and thread of its own. Asked to show itself, it
// answers, or it ends without answering, as a copy that is just quitting does.
class RunningCopy {
 public:
  // The constructor blocks until the copy's thread has claimed the name, so the test's
  // SingleInstance always finds an owner.
  RunningCopy(const std::string& name, bool answers)
      : answers_(answers), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<void> ready;
    thread_ = std::thread([&] {
      // Making the copy's context the thread default means its method calls are dispatched on this
      // thread's loop.
      g_main_context_push_thread_default(context_);
      gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      // A connection of its own, made from the bus address, gets a unique name different from the
      // test's shared connection, so own() can tell the two owners apart.
      bus_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.Application'><method name='Activate'>"
          "<arg type='a{sv}' direction='in'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable{&RunningCopy::on_call, nullptr, nullptr, {}};
      // Dots in the bus name become slashes in the object path, so "app.tolvik.InstanceTest1" is
      // served at "/app/tolvik/InstanceTest1".
      std::string path = "/" + name;
      std::replace(path.begin(), path.end(), '.', '/');
      g_dbus_connection_register_object(bus_, path.c_str(), node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // The reply is only released; a failed claim would show up later as the checks failing.
      GVariant* claimed = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      if (claimed) g_variant_unref(claimed);
      ready.set_value();
      // Runs until the destructor's quit request reaches this context.
      g_main_loop_run(loop_);
      g_object_unref(bus_);
      g_main_context_pop_thread_default(context_);
    });
    ready.get_future().wait();
  }
  ~RunningCopy() {
    // The quit is queued on the copy's own context so that it runs on the copy's thread; the loop
    // and context are released only after the join.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool asked() const { return asked_; }

 private:
  // When asked, the copy records the call and then either sends an empty reply or closes its
  // connection without replying, which gives up its name as a quitting copy would; the invocation
  // is released by hand because it is never returned.
  static void on_call(GDBusConnection* bus, const char*, const char*, const char*, const char*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RunningCopy*>(data);
    self->asked_ = true;
    if (self->answers_) return g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(invocation);
  }

  bool answers_;
  // Atomic because it is written on the copy's thread and read on the test's thread.
  std::atomic<bool> asked_{false};
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
};

// Whether this process's connection to the session bus owns the name.
bool own(const std::string& name) {
  // Compares the name's current owner with the unique name of this process's shared session
  // connection.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  const char* owner = nullptr;
  if (reply) g_variant_get(reply, "(&s)", &owner);
  // With no reply, or when the name has no owner, owner stays null and the result is false.
  const bool mine = owner && g_strcmp0(owner, g_dbus_connection_get_unique_name(bus)) == 0;
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return mine;
}

// Each case uses its own name (suffix 1 or 0) so that the first case's copy cannot affect the
// second. A copy that answers keeps the name and the later start is not first; a copy that closes
// leaves the name to the later start.
TEST(SingleInstance, ALaterStartShowsTheRunningCopyAndRunsItselfWhenThatOneIsEnding) {
  struct Case {
    const char* name;
    bool copy_answers;
  };
  for (const Case& c : {Case{"a running copy answers", true},
                        Case{"the running copy ends without answering", false}}) {
    SCOPED_TRACE(c.name);
    const std::string name = "app.tolvik.InstanceTest" + std::to_string(c.copy_answers);
    RunningCopy copy(name, c.copy_answers);
    SingleInstance instance(name, nullptr);
    EXPECT_TRUE(copy.asked());
    EXPECT_EQ(instance.is_first(), !c.copy_answers);
    EXPECT_EQ(own(name), !c.copy_answers);
    // The name is released before the copy is destroyed at the end of the iteration.
    instance.release();
  }
}

}  // namespace
}  // namespace tolvik::linux_desktop
