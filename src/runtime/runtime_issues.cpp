/*
 * Records a runtime failure under its context, then emits an error event carrying the issue as
 * JSON and a changed event, whose emit outcomes are ignored.
 */
#include "records/interface.hpp"
#include "runtime/backend.hpp"
#include "store/data_store.hpp"

namespace tolvik {

void report_runtime_error(App& app, DataStore& store, std::string_view context,
                          std::string_view message) {
  record_runtime_issue(store, context, fail(std::string(message)));
  (void)app.emit("tolvik://error",
                 serialize_data_issue_json(DataIssue{std::string(context), std::string(message)}));
  (void)app.emit("tolvik://changed", "null");
}

}  // namespace tolvik
