// Launch at login as an XDG autostart entry ("~/.config/autostart/app.tolvik.desktop.desktop").
#pragma once

#include <filesystem>
#include <string>

#include "runtime/app.hpp"

namespace tolvik::linux_desktop {

class XdgAutostart : public Autostart {
 public:
  // `command` is the executable started at login, with no arguments.
  XdgAutostart(std::string identifier, std::string name, std::string command);

  Status enable() override;
  Status disable() override;
  bool is_enabled() const override;

  // $XDG_CONFIG_HOME/autostart (an absolute XDG_CONFIG_HOME), else $HOME/.config/autostart.
  static std::filesystem::path entry_folder();
  std::filesystem::path entry_path() const;

 private:
  std::string identifier_;
  std::string name_;
  std::string command_;
};

// The program to start at login: the path it was started as (argv[0]) when absolute, else the
// running executable's path (/proc/self/exe, which says " (deleted)" once the file was replaced).
std::string autostart_program(const std::string& started_as, const std::string& running);

// The Exec value of a desktop entry that runs exactly this program with no arguments.
std::string desktop_exec_value(const std::string& program);

}  // namespace tolvik::linux_desktop
