#include "platform/linux/tray.hpp"

#include <algorithm>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#undef Status  // Xlib's macro; ours is a type

#include "platform/linux/gui_thread.hpp"

namespace tolvik::linux_desktop {
namespace {

struct ItemChoice {
  std::shared_ptr<TrayMenuHandler> handler;
  std::string id;
};

void on_item_activate(GtkMenuItem* item, gpointer data) {
  // The exported menu passes on a click on any item, a disabled one too.
  if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) return;
  const auto* choice = static_cast<ItemChoice*>(data);
  if (*choice->handler) (*choice->handler)(choice->id);
}

void free_choice(gpointer data, GClosure*) {
  delete static_cast<ItemChoice*>(data);
}

GtkWidget* new_menu_item(const TrayMenuItem& item) {
  switch (item.kind) {
    case TrayMenuItem::Kind::separator:
      return gtk_separator_menu_item_new();
    case TrayMenuItem::Kind::check:
      return gtk_check_menu_item_new_with_label(item.text.c_str());
    case TrayMenuItem::Kind::item:
      break;
  }
  return gtk_menu_item_new_with_label(item.text.c_str());
}

// Without a tray host the indicator stands in a GtkStatusIcon, which shows only in an X tray: on
// any other display it has no widget, and every change of the icon or the title logs a critical
// warning about it. There the indicator goes without that stand-in.
GType indicator_without_status_icon() {
  static const GType type = [] {
    GTypeQuery parent;
    g_type_query(APP_INDICATOR_TYPE, &parent);
    return g_type_register_static_simple(
        APP_INDICATOR_TYPE, "TolvikIndicatorWithoutStatusIcon", parent.class_size,
        [](gpointer klass, gpointer) {
          auto* indicator = static_cast<AppIndicatorClass*>(klass);
          indicator->fallback = nullptr;
          indicator->unfallback = nullptr;
        },
        parent.instance_size, nullptr, GTypeFlags{});
  }();
  return type;
}

AppIndicator* new_indicator(const TraySetup& setup) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    return app_indicator_new(setup.id.c_str(), setup.icon_name.c_str(),
                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  }
  return APP_INDICATOR(g_object_new(indicator_without_status_icon(), "id", setup.id.c_str(),
                                    "category", "ApplicationStatus", "icon-name",
                                    setup.icon_name.c_str(), nullptr));
}

class IndicatorTray : public TrayIcon {
 public:
  IndicatorTray(AppIndicator* indicator, std::string icon_name, TrayMenuHandler on_item)
      : indicator_(indicator),
        icon_name_(std::move(icon_name)),
        handler_(std::make_shared<TrayMenuHandler>(std::move(on_item))) {}
  ~IndicatorTray() override {
    call_on_gui([this] { g_object_unref(indicator_); });
  }

  Status set_menu(const TrayMenu& menu) override {
    return call_on_gui([&]() -> Status {
      // A tray host clicks an item by the number it read with the menu; a new menu would number
      // every item anew, and a click on the old numbers (Quit just after a tick) would be lost.
      // So a menu of the same items only has its texts and states changed.
      if (same_items(menu)) {
        for (std::size_t i = 0; i < menu.size(); ++i) show_state(entries_[i], menu[i]);
        shown_ = menu;
        return {};
      }
      GtkWidget* shell = gtk_menu_new();
      std::vector<Entry> entries;
      GtkWidget* open = nullptr;
      for (const TrayMenuItem& item : menu) {
        GtkWidget* widget = new_menu_item(item);
        if (!widget) {
          gtk_widget_destroy(shell);
          return fail("The tray menu item “" + item.text + "” could not be created");
        }
        Entry entry{widget, 0};
        if (item.kind != TrayMenuItem::Kind::separator) {
          entry.on_activate = g_signal_connect_data(
              widget, "activate", G_CALLBACK(on_item_activate), new ItemChoice{handler_, item.id},
              free_choice, GConnectFlags{});
          show_state(entry, item);
        }
        if (item.id == "open") open = widget;
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
        gtk_widget_show(widget);
        entries.push_back(entry);
      }
      // The indicator looks at its old target while it swaps menus; that target goes with the
      // old menu.
      app_indicator_set_secondary_activate_target(indicator_, nullptr);
      app_indicator_set_menu(indicator_, GTK_MENU(shell));
      // The middle click on the icon chooses "Open Tolvik".
      app_indicator_set_secondary_activate_target(indicator_, open);
      entries_ = std::move(entries);
      shown_ = menu;
      return {};
    });
  }

  Status set_title(const std::string& title) override {
    call_on_gui([&] {
      app_indicator_set_title(indicator_, title.c_str());
      app_indicator_set_label(indicator_, title.c_str(), "");
    });
    return {};
  }

  // Indicators have no tooltip of their own; hosts show the icon's description instead.
  Status set_tooltip(const std::string& tooltip) override {
    call_on_gui(
        [&] { app_indicator_set_icon_full(indicator_, icon_name_.c_str(), tooltip.c_str()); });
    return {};
  }

 private:
  struct Entry {
    GtkWidget* widget;
    gulong on_activate;
  };

  bool same_items(const TrayMenu& menu) const {
    return !entries_.empty() && std::equal(menu.begin(), menu.end(), shown_.begin(), shown_.end(),
                                           [](const TrayMenuItem& a, const TrayMenuItem& b) {
                                             return a.kind == b.kind && a.id == b.id;
                                           });
  }

  static void show_state(const Entry& entry, const TrayMenuItem& item) {
    if (item.kind == TrayMenuItem::Kind::separator) return;
    if (item.text != gtk_menu_item_get_label(GTK_MENU_ITEM(entry.widget))) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(entry.widget), item.text.c_str());
    }
    gtk_widget_set_sensitive(entry.widget, item.enabled);
    if (item.kind == TrayMenuItem::Kind::check) {
      // Showing a task as done must not tick it again.
      g_signal_handler_block(entry.widget, entry.on_activate);
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.widget), item.checked);
      g_signal_handler_unblock(entry.widget, entry.on_activate);
    }
  }

  AppIndicator* indicator_;
  std::string icon_name_;
  std::shared_ptr<TrayMenuHandler> handler_;
  // The items of the menu the indicator shows, as last set.
  TrayMenu shown_;
  std::vector<Entry> entries_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> create_indicator_tray(TraySetup setup) {
  AppIndicator* indicator = new_indicator(setup);
  if (!indicator) return fail("The tray icon could not be created");
  if (!setup.icon_name.empty()) {
    app_indicator_set_icon_theme_path(indicator, setup.icon_dir.c_str());
  }
  app_indicator_set_title(indicator, setup.title.c_str());
  // An indicator is only published once it has a menu; the runtime fills it on its first pass.
  app_indicator_set_menu(indicator, GTK_MENU(gtk_menu_new()));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  auto tray = std::make_unique<IndicatorTray>(indicator, setup.icon_name, std::move(setup.on_item));
  (void)tray->set_tooltip(setup.tooltip);
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace tolvik::linux_desktop
