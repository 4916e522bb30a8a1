/*
 * Three commands that work with files, each run as a job through run_command_job. resolve_conflict
 * and export_history need the managed Backend and read their text arguments before any job starts.
 * google_drive_folder needs neither. resolve_conflict answers the snapshot after the change and
 * emits a change event; the other two answer a folder as a JSON string.
 */
#include "lib/file_commands.hpp"

#include "features/drive_folder/drive_folder.hpp"
#include "lib/command_args.hpp"
#include "lib/command_frame.hpp"
#include "platform/posix/app_dirs.hpp"
#include "platform/posix/open_folder.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "runtime/backend.hpp"
#include "store/conflicts.hpp"

namespace tolvik {
namespace {

// Encodes the text as a JSON string literal with quotes and escapes, the compact JSON form that
// jobs answer with.
std::string json_text(const std::string& text) {
  return json::to_compact_text(json::Value(text));
}

}  // namespace

void resolve_conflict_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  // Arguments are read in order: a missing or non-text "file" rejects the call, and "action" is
  // then not read.
  std::optional<std::string> file = text_argument(call, "file");
  if (!file) return;
  std::optional<std::string> action = text_argument(call, "action");
  if (!action) return;
  run_command_job(
      app, std::move(call),
      [store = backend->store, file = std::move(*file),
       action = std::move(*action)]() -> Result<std::string> {
        Result<Snapshot> snapshot = resolve_conflict_copy(*store, file, action);
        if (!snapshot) return snapshot.failure();
        return serialize_snapshot_json(*snapshot);
      },
      [backend] { emit_changed(*backend); });
}

void export_history_command(App& app, CommandCall call) {
  const auto backend = managed_for<Backend>(app, call, "backend");
  if (!backend) return;
  std::optional<std::string> format = text_argument(call, "format");
  if (!format) return;
  // The comparison is exact, so "JSON" or "Csv" is rejected.
  if (*format != "json" && *format != "csv") {
    return call.responder.reject("Unknown export format \u201C" + *format +
                                 "\u201D. Choose csv or json.");
  }
  // A managed FileManager supplies its show function; without one, show_in_file_manager is used.
  const auto manager = app.state().try_get<FileManager>();
  ShowFolder show = manager ? manager->show : ShowFolder(show_in_file_manager);
  run_command_job(app, std::move(call),
                  [store = backend->store, json = *format == "json",
                   show = std::move(show)]() -> Result<std::string> {
                    Result<std::string> folder =
                        run_export_history_job(*store, json, show, xdg_download_folder);
                    if (!folder) return folder.failure();
                    return json_text(*folder);
                  });
}

void google_drive_folder_command(App& app, CommandCall call) {
  // Uses no managed state and no arguments, so it cannot be rejected before the job runs.
  run_command_job(app, std::move(call), []() -> Result<std::string> {
    Result<std::string> folder = run_google_drive_folder_job(real_file_system());
    if (!folder) return folder.failure();
    return json_text(*folder);
  });
}

}  // namespace tolvik
