// The commands that work on files beyond the change requests: resolving a conflict copy,
// exporting the history and proposing a folder in the user's Google Drive.
#pragma once

#include "features/export/history_export.hpp"
#include "lib/bridge.hpp"
#include "runtime/app.hpp"

namespace tolvik {

// How exports show their folder; managed by tests, else the desktop's file manager is used.
struct FileManager {
  ShowFolder show;
};

void resolve_conflict_command(App& app, CommandCall call);
void export_history_command(App& app, CommandCall call);
void google_drive_folder_command(App& app, CommandCall call);

}  // namespace tolvik
