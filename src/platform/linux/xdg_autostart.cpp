/*
 * Writes, removes and checks one desktop entry in the user's autostart folder. The entry is named
 * after the identifier, and its Exec line starts the given command with no arguments. enable
 * writes a temporary file beside the target and renames it over the target, so a reader sees
 * either the old entry or the complete new one. The two free functions choose the program path and
 * quote it for Exec.
 */
#include "platform/linux/xdg_autostart.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tolvik::linux_desktop {

namespace fs = std::filesystem;

XdgAutostart::XdgAutostart(std::string identifier, std::string name, std::string command)
    : identifier_(std::move(identifier)), name_(std::move(name)), command_(std::move(command)) {}

fs::path XdgAutostart::entry_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is ignored. Without HOME, the folder becomes
  // /.config/autostart.
  if (config && *config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".config" / "autostart";
}

fs::path XdgAutostart::entry_path() const {
  return entry_folder() / (identifier_ + ".desktop");
}

std::string autostart_program(const std::string& started_as, const std::string& running) {
  // A relative or bare argv[0], such as "./tolvik", is not used; the running executable's path is
  // used instead.
  if (fs::path(started_as).is_absolute()) return started_as;
  constexpr std::string_view kDeleted = " (deleted)";
  std::string program = running;
  // Example: "/opt/t/tolvik (deleted)" becomes "/opt/t/tolvik". An empty result falls back to the
  // bare name "tolvik".
  if (program.ends_with(kDeleted)) program.resize(program.size() - kDeleted.size());
  return program.empty() ? "tolvik" : program;
}

std::string desktop_exec_value(const std::string& program) {
  // Quoted argument rules first, then the escapes of a string value.
  std::string quoted = "\"";
  for (char c : program) {
    // Inside double quotes these four characters take a backslash. Example: a$b becomes "a\$b",
    // and the second pass doubles that backslash to "a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      // % starts a field code in Exec, so a literal one is written as %%.
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

Status XdgAutostart::enable() {
  // A newline in the command would end the Exec line early and start a new key.
  if (command_.find('\n') != std::string::npos)
    return fail("The program's path cannot be started at login");
  std::error_code error;
  fs::create_directories(entry_folder(), error);
  if (error) return fail("Could not create " + entry_folder().string() + ": " + error.message());
  const fs::path target = entry_path();
  // The pid keeps two running copies from writing to the same temporary file.
  const fs::path temporary = target.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << name_
        << "\nExec=" << desktop_exec_value(command_)
        << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // Flushing before the check makes a failed write show in the stream state here, not only when
    // the file closes.
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      return fail("Could not write " + target.string());
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return fail("Could not write " + target.string() + ": " + error.message());
  }
  return {};
}

Status XdgAutostart::disable() {
  std::error_code error;
  // fs::remove reports no error for a missing file, so disabling an entry that is already gone
  // succeeds.
  fs::remove(entry_path(), error);
  if (error) return fail("Could not remove " + entry_path().string() + ": " + error.message());
  return {};
}

bool XdgAutostart::is_enabled() const {
  std::error_code error;
  // An error while checking the path counts as not enabled.
  return fs::exists(entry_path(), error);
}

}  // namespace tolvik::linux_desktop
