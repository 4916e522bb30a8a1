/*
 * Tests for fetch_google_radar and its parsing helpers, run against the loopback fake server with
 * a stored sign-in and a granted token. serve_calendar_list lays down a two-page calendar list
 * plus empty event and task replies, and each test overrides the routes it cares about before
 * fetching. The checks cover which calendars and task lists are read, how events and tasks become
 * RadarItems, and the exact queries and headers sent. They also cover the page cap, how a failure
 * at any step becomes the fetch's error, and how RFC 3339 times and task dues map onto a zone.
 */
#include "features/google/google_reader.hpp"

#include <gtest/gtest.h>

#include "features/google/google_fixture.hpp"

namespace tolvik {
namespace {

using testing::GoogleFixture;
using testing::ServedReply;
using testing::ServedRequest;
using testing::signed_in;

// Berlin, 2026-06-10: R is 2026-06-09T22:00Z.
GoogleFetchRequest june_tenth() {
  // The window runs 60 days of 86,400,000 ms from window_start. Overdue tasks are looked for from
  // 14 days before that start.
  GoogleFetchRequest request;
  request.window_start = 1781042400000;
  request.window_end = 1781042400000 + 60LL * 86400000;
  request.overdue_start = 1781042400000 - 14LL * 86400000;
  return request;
}

void serve_calendar_list(GoogleFixture& f) {
  f.server.route("GET", "/calendar/v3/users/me/calendarList", [](const ServedRequest& request) {
    // Only a request carrying pageToken=page two gets the second page. Every other call gets the
    // first page, which names that token.
    if (request.query_value("pageToken") == "page two") {
      return ServedReply{200, R"({"items":[{"id":"team@group.calendar","summary":"Group",)"
                              R"("summaryOverride":"Team"}]})"};
    }
    // Of the three entries on the first page, only the primary calendar is kept: the hidden one
    // and the one without an id are dropped. The Team calendar on the second page is named by its
    // summaryOverride.
    return ServedReply{200, R"({"items":[{"id":"me@example.com","summary":"Me","primary":true},)"
                            R"({"id":"hidden","summary":"Hidden","hidden":true},)"
                            R"({"summary":"no id"}],"nextPageToken":"page two"})"};
  });
  // Default empty event and task replies, so every calendar and list read succeeds; tests replace
  // these routes as needed.
  f.server.route("GET", "/calendar/v3/calendars/me%40example.com/events", ServedReply{200, "{}"});
  f.server.route("GET", "/calendar/v3/calendars/team%40group.calendar/events",
                 ServedReply{200, "{}"});
  f.server.route("GET", "/tasks/v1/lists/L/tasks", ServedReply{200, "{}"});
}

TEST(GoogleReader, ReadsEventsAndTasksWithTheirRules) {
  GoogleFixture f;
  f.store(signed_in());
  f.grant_token("tok");
  serve_calendar_list(f);
  // e2 is cancelled, the unnamed entry has no id and e5's start does not parse, so these three are
  // dropped. Tentative e4 stays, e3's blank summary becomes (No title), and summaries are trimmed.
  f.server.route(
      "GET", "/calendar/v3/calendars/me%40example.com/events",
      ServedReply{
          200,
          R"({"items":[)"
          R"({"id":"e1","summary":"  Essay due ","start":{"dateTime":"2026-06-11T09:30:00+02:00"},)"
          R"("end":{"dateTime":"2026-06-11T10:00:00.250Z"}},)"
          R"({"id":"e2","status":"cancelled","summary":"Gone","start":{"date":"2026-06-12"}},)"
          R"({"summary":"No id","start":{"date":"2026-06-12"}},)"
          R"({"id":"e3","summary":"   ","start":{"date":"2026-06-12"},"end":{"date":"2026-06-13"}},)"
          R"({"id":"e4","status":"tentative","summary":"Open end","start":{"dateTime":"2026-06-14T08:00:00Z"}},)"
          R"({"id":"e5","summary":"Bad start","start":{"dateTime":"tomorrow"}}]})"});
  // A nextPageToken that is not a string ends the paging of that calendar without failing the
  // fetch.
  f.server.route("GET", "/calendar/v3/calendars/team%40group.calendar/events",
                 ServedReply{200, R"({"nextPageToken":5})"});
  // List titles are trimmed, and a list without a title is shown as Tasks.
  f.server.route("GET", "/tasks/v1/users/@me/lists",
                 ServedReply{200, R"({"items":[{"id":"L 1","title":" Inbox "},{"id":"L2"}]})"});
  // Only t1 survives, because completed, hidden and undated tasks are skipped. The list id is
  // path-encoded in the URL but kept raw in the item id.
  f.server.route(
      "GET", "/tasks/v1/lists/L%201/tasks",
      ServedReply{
          200,
          R"({"items":[)"
          R"({"id":"t1","title":"Form","due":"2026-06-15T00:00:00.000Z"},)"
          R"({"id":"t2","title":"Done","due":"2026-06-15T00:00:00.000Z","status":"completed"},)"
          R"({"id":"t3","title":"Hidden","due":"2026-06-15T00:00:00.000Z","hidden":true},)"
          R"({"id":"t4","title":"No due"}]})"});
  f.server.route("GET", "/tasks/v1/lists/L2/tasks", ServedReply{200, "{}"});

  const GoogleFetch fetch = fetch_google_radar(f.account, june_tenth());
  ASSERT_EQ(fetch.kind, GoogleFetch::Kind::read) << fetch.error;

  // e1's end keeps its 250 ms, and e4 has no end. t1's due at midnight UTC becomes local midnight
  // of that day in Berlin, 7,200,000 ms earlier, and t1 counts as all day.
  const std::vector<RadarItem> expected = {
      {"google:me@example.com:e1", "Essay due", 1781163000000, 1781172000250, false, "Me",
       RadarItemKind::event},
      // All day in Berlin: from the local start of 12 June to a second before the 13th.
      {"google:me@example.com:e3", "(No title)", 1781215200000, 1781301599000, true, "Me",
       RadarItemKind::event},
      {"google:me@example.com:e4", "Open end", 1781424000000, std::nullopt, false, "Me",
       RadarItemKind::event},
      {"google-task:L 1:t1", "Form", 1781474400000, std::nullopt, true, "Inbox",
       RadarItemKind::reminder},
  };
  EXPECT_EQ(fetch.items, expected);
  EXPECT_EQ(fetch.calendars,
            (std::vector<RadarCalendar>{{"Me", "Google \u00B7 me@example.com"},
                                        {"Team", "Google \u00B7 me@example.com"}}));
  EXPECT_EQ(fetch.reminder_lists,
            (std::vector<RadarCalendar>{{"Inbox", "Google \u00B7 me@example.com"},
                                        {"Tasks", "Google \u00B7 me@example.com"}}));

  const auto events = f.server.requests_to("/calendar/v3/calendars/me%40example.com/events");
  ASSERT_EQ(events.size(), 1u);
  // Event bounds are the window edges in UTC with the colons percent-encoded. Task bounds are the
  // Berlin calendar day of each edge, written as midnight UTC, so the 22:00Z edges become the next
  // day's 00:00:00.000Z.
  EXPECT_EQ(events[0].query,
            "singleEvents=true&orderBy=startTime&maxResults=250&timeMin=2026-06-09T22%3A00%3A00Z&"
            "timeMax=2026-08-08T22%3A00%3A00Z");
  // Every Google call carries the bearer token from the /token grant and the Tolvik user agent.
  EXPECT_EQ(events[0].headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(events[0].headers.at("user-agent"), "Tolvik");
  const auto tasks = f.server.requests_to("/tasks/v1/lists/L%201/tasks");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].query,
            "showCompleted=false&showHidden=false&maxResults=100&"
            "dueMin=2026-05-27T00%3A00%3A00.000Z&dueMax=2026-08-09T00%3A00%3A00.000Z");
  // The hidden calendar is neither listed nor read.
  EXPECT_TRUE(f.server.requests_to("/calendar/v3/calendars/hidden/events").empty());
}

TEST(GoogleReader, SelectionsAndScopeDecideWhatIsRead) {
  struct Case {
    const char* name;
    std::vector<std::string> calendars;
    bool include_reminders;
    std::string scope;
    size_t event_reads;
    size_t list_reads;
    size_t task_reads;
  };
  // Calendars are selected by display name, and an empty selection reads every visible calendar
  // (two event reads). With reminders off the task lists are still read but no tasks are; without
  // the tasks scope neither is requested.
  const Case cases[] = {
      {"selected by the overriding name", {"Team"}, true, signed_in().scope, 1, 1, 1},
      {"a hidden calendar is never read", {"Hidden"}, true, signed_in().scope, 0, 1, 1},
      {"reminders off still lists the task lists", {}, false, signed_in().scope, 2, 1, 0},
      {"no tasks scope, no task request",
       {},
       true,
       "https://www.googleapis.com/auth/calendar.readonly",
       2,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f;
    f.store(signed_in(c.scope));
    f.grant_token("tok");
    serve_calendar_list(f);
    f.server.route("GET", "/tasks/v1/users/@me/lists",
                   ServedReply{200, R"({"items":[{"id":"L"}]})"});
    GoogleFetchRequest request = june_tenth();
    request.calendars = c.calendars;
    request.include_reminders = c.include_reminders;
    const GoogleFetch fetch = fetch_google_radar(f.account, request);
    ASSERT_EQ(fetch.kind, GoogleFetch::Kind::read) << fetch.error;
    // The calendar list is reported in full, two entries, whatever the selection.
    EXPECT_EQ(fetch.calendars.size(), 2u);
    size_t events = 0;
    // Counts event reads on any calendar path.
    for (const auto& served : f.server.requests()) {
      if (served.path.ends_with("/events")) ++events;
    }
    EXPECT_EQ(events, c.event_reads);
    EXPECT_EQ(f.server.requests_to("/tasks/v1/users/@me/lists").size(), c.list_reads);
    EXPECT_EQ(f.server.requests_to("/tasks/v1/lists/L/tasks").size(), c.task_reads);
  }
}

TEST(GoogleReader, ReadsAtMostEightPagesOfOneList) {
  GoogleFixture f;
  f.store(signed_in("https://www.googleapis.com/auth/calendar.readonly"));
  f.grant_token("tok");
  // Each event page names a next token n/<page>, so without the cap the paging would never end.
  f.server.route("GET", "/calendar/v3/users/me/calendarList",
                 ServedReply{200, R"({"items":[{"id":"c","summary":"C"}]})"});
  int page = 0;
  f.server.route("GET", "/calendar/v3/calendars/c/events", [&page](const ServedRequest&) {
    ++page;
    return ServedReply{
        200, R"({"items":[{"id":"e)" + std::to_string(page) +
                 R"(","start":{"dateTime":"2026-06-11T09:30:00Z"}}],"nextPageToken":"n/)" +
                 std::to_string(page) + R"("})"};
  });
  const GoogleFetch fetch = fetch_google_radar(f.account, june_tenth());
  ASSERT_EQ(fetch.kind, GoogleFetch::Kind::read) << fetch.error;
  // The cap is eight pages of one item each. The eighth request carries n/7 from the seventh
  // reply, form-encoded with the slash as %2F and placed last in the query.
  EXPECT_EQ(fetch.items.size(), 8u);
  const auto pages = f.server.requests_to("/calendar/v3/calendars/c/events");
  ASSERT_EQ(pages.size(), 8u);
  EXPECT_EQ(pages[7].query_value("pageToken"), "n/7");
  EXPECT_TRUE(pages[7].query.ends_with("&pageToken=n%2F7"));
}

TEST(GoogleReader, AnyFailedStepFailsTheFetchWithItsText) {
  struct Case {
    const char* name;
    std::string path;
    ServedReply reply;
    std::string error;
  };
  // Each row breaks one step: the token grant, the calendar list or the task-list listing. The
  // text of that failure becomes fetch.error, and invalid_grant gets the fixed reconnect text
  // rather than Google's own.
  const Case cases[] = {
      {"expired refresh token",
       "/token",
       {400, R"({"error":"invalid_grant"})"},
       "Google sign-in has expired or was revoked. Connect Google Calendar again in Settings."},
      {"no access token",
       "/token",
       {200, R"({"token_type":"Bearer"})"},
       "Google did not return an access token"},
      {"calendar list refused",
       "/calendar/v3/users/me/calendarList",
       {500, "<html>"},
       "Google refused the request (500 Internal Server Error): unknown error"},
      {"task lists refused",
       "/tasks/v1/users/@me/lists",
       {403, R"({"error":{"message":"Tasks API has not been used"}})"},
       "Google refused the request (403 Forbidden): Tasks API has not been used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleFixture f;
    f.store(signed_in());
    f.grant_token("tok");
    // An empty calendar list succeeds, so the last row gets as far as the task-list step.
    f.server.route("GET", "/calendar/v3/users/me/calendarList", ServedReply{200, "{}"});
    // /token is the only POST route, and the row's reply replaces the fixture's grant or default.
    f.server.route(c.path == "/token" ? "POST" : "GET", c.path, c.reply);
    const GoogleFetch fetch = fetch_google_radar(f.account, june_tenth());
    EXPECT_EQ(fetch.kind, GoogleFetch::Kind::failed);
    EXPECT_EQ(fetch.error, c.error);
  }
  // With nothing stored, the fetch reports not_connected without sending any request, not even a
  // token grant.
  GoogleFixture none;
  EXPECT_EQ(fetch_google_radar(none.account, june_tenth()).kind, GoogleFetch::Kind::not_connected);
  EXPECT_TRUE(none.server.requests().empty());
}

TEST(GoogleReader, ParsesTimesAndTaskDuesWhereverTheZone) {
  // Fractional seconds past three digits are cut, not rounded: .1234 gives 123 ms. The +01:00
  // offset is subtracted, giving the Z line's instant plus 123 ms. A time without an offset fails,
  // and so does an impossible day.
  EXPECT_EQ(parse_rfc3339_ms("2026-03-05T00:00:00.000Z"), 1772668800000);
  EXPECT_EQ(parse_rfc3339_ms("2026-03-05T01:00:00.1234+01:00"), 1772668800123);
  EXPECT_FALSE(parse_rfc3339_ms("2026-03-05T00:00:00"));
  EXPECT_FALSE(parse_rfc3339_ms("2026-02-30T00:00:00Z"));

  const auto tokyo = named_zone("Asia/Tokyo").value();
  const auto task =
      parse_task_item(*json::parse_value(R"({"id":"t","due":"2026-03-05T00:00:00.000Z"})"),
                      GoogleTaskList{"l", "Inbox"}, *tokyo);
  ASSERT_TRUE(task);
  // A task due is a calendar day, so midnight UTC on the due date becomes midnight of that day in
  // Tokyo, 9 × 3,600,000 ms earlier. format_tasks_due_bound maps that instant back to the
  // midnight-UTC string.
  EXPECT_EQ(task->date, 1772668800000 - 9 * 3600000);
  EXPECT_EQ(format_tasks_due_bound(*tokyo, 1772668800000 - 9 * 3600000),
            "2026-03-05T00:00:00.000Z");
}

}  // namespace
}  // namespace tolvik
