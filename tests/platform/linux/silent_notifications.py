"""A python3-dbusmock template: a notification service that takes every Notify and answers none,
as a hung desktop shell does, while it still answers what it can do. Its calls are recorded as
the mock records any call (GetCalls).
    python3 -m dbusmock --template tests/platform/linux/silent_notifications.py
"""
import dbus

BUS_NAME = "org.freedesktop.Notifications"
MAIN_OBJ = "/org/freedesktop/Notifications"
MAIN_IFACE = "org.freedesktop.Notifications"
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.unanswered = []
    mock.AddMethods(MAIN_IFACE, [
        ("GetCapabilities", "", "as", 'ret = ["body"]'),
        ("GetServerInformation", "", "ssss", 'ret = ("silent", "test", "1.0", "1.2")'),
    ])


@dbus.service.method(MAIN_IFACE, in_signature="susssasa{sv}i", out_signature="u",
                     async_callbacks=("reply", "error"))
def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout,
           reply, error):
    # Kept, never called: the caller waits for an answer that does not come.
    self.unanswered.append((reply, error))
