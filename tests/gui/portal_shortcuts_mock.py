"""A python3-dbusmock template: the desktop portal's global shortcuts, for tests.

It answers each request soon after the call, as the portal does, binds every shortcut it is asked
for (unless told to refuse), and presses a bound shortcut when the test asks.
    python3 -m dbusmock --template tests/gui/portal_shortcuts_mock.py
Test controls on org.freedesktop.DBus.Mock: Bound() lists (session, preferred trigger) of the
sessions alive, Closed() the sessions closed, Binds() counts the bind requests, Refuse(b) makes
later binds fail, Unbind(b) makes them answer success with no shortcut bound (as KDE Plasma 5.27
does), Backendless(b) makes later sessions fail as the portal's do when its backend lacks global
shortcuts, Press(s) sends Activated for the shortcut id in every live session that bound it.
"""
import dbus
from dbusmock import MOCK_IFACE, mockobject
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
MAIN_OBJ = "/org/freedesktop/portal/desktop"
MAIN_IFACE = "org.freedesktop.portal.GlobalShortcuts"
SYSTEM_BUS = False

REQUEST_IFACE = "org.freedesktop.portal.Request"
SESSION_IFACE = "org.freedesktop.portal.Session"


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {"version": dbus.UInt32(1)})
    mock.live = {}  # session path → list of (id, preferred trigger)
    mock.closed = []
    mock.refuse = False
    mock.unbind = False
    mock.binds = 0
    mock.backendless = False
    mock.hold = False  # answers kept back, as while the desktop asks the user to confirm
    mock.held = []


def caller(sender):
    return sender[1:].replace(".", "_")


def respond_later(mock, path, code, results):
    """Sends Response on the request's object once the method call has been answered."""
    def send():
        mock.AddObject(path, REQUEST_IFACE, {}, [])
        mockobject.objects[path].EmitSignal(REQUEST_IFACE, "Response", "ua{sv}",
                                            [dbus.UInt32(code), dbus.Dictionary(results,
                                                                                signature="sv")])
        mock.RemoveObject(path)
        return False
    GLib.idle_add(send)


@dbus.service.method(MAIN_IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
def CreateSession(self, options, sender):
    request = f"{MAIN_OBJ}/request/{caller(sender)}/{options['handle_token']}"
    if self.backendless:
        # The portal's answer when its backend call fails ("No such interface"): the reason
        # goes only to its log.
        respond_later(self, request, 2, {})
        return dbus.ObjectPath(request)
    session = f"{MAIN_OBJ}/session/{caller(sender)}/{options['session_handle_token']}"
    portal = f'objects["{MAIN_OBJ}"]'
    self.AddObject(session, SESSION_IFACE, {}, [
        ("Close", "", "", f'{portal}.live.pop("{session}", None); {portal}.closed.append("{session}")')])
    self.live[session] = []
    # Version 1 of the portal sends the session handle as a string.
    respond_later(self, request, 0, {"session_handle": dbus.String(session)})
    return dbus.ObjectPath(request)


@dbus.service.method(MAIN_IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                     sender_keyword="sender")
def BindShortcuts(self, session, shortcuts, _parent_window, options, sender):
    request = f"{MAIN_OBJ}/request/{caller(sender)}/{options['handle_token']}"
    self.binds += 1
    if self.refuse:
        respond_later(self, request, 1, {})
        return dbus.ObjectPath(request)
    if self.unbind:
        respond_later(self, request, 0, {"shortcuts": dbus.Array([], signature="(sa{sv})")})
        return dbus.ObjectPath(request)
    bound = dbus.Array([(i, {"description": o["description"],
                             "trigger_description": o.get("preferred_trigger", "")})
                        for i, o in shortcuts], signature="(sa{sv})")
    triggers = [(str(i), str(o.get("preferred_trigger", ""))) for i, o in shortcuts]
    if self.hold:
        self.held.append((request, str(session), triggers, bound))
    else:
        self.live[str(session)] = triggers
        respond_later(self, request, 0, {"shortcuts": bound})
    return dbus.ObjectPath(request)


@dbus.service.method(MOCK_IFACE, in_signature="", out_signature="a(ss)")
def Bound(self):
    return [(session, trigger) for session, held in self.live.items() for _, trigger in held]


@dbus.service.method(MOCK_IFACE, in_signature="", out_signature="as")
def Closed(self):
    return self.closed


@dbus.service.method(MOCK_IFACE, in_signature="", out_signature="u")
def Binds(self):
    return self.binds


@dbus.service.method(MOCK_IFACE, in_signature="b", out_signature="")
def Refuse(self, refuse):
    self.refuse = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature="b", out_signature="")
def Unbind(self, unbind):
    self.unbind = bool(unbind)


@dbus.service.method(MOCK_IFACE, in_signature="b", out_signature="")
def Backendless(self, backendless):
    self.backendless = bool(backendless)


@dbus.service.method(MOCK_IFACE, in_signature="b", out_signature="")
def Hold(self, hold):
    self.hold = bool(hold)
    if not self.hold:
        for request, session, triggers, bound in self.held:
            self.live[session] = triggers
            respond_later(self, request, 0, {"shortcuts": bound})
        self.held = []


@dbus.service.method(MOCK_IFACE, in_signature="s", out_signature="")
def Press(self, shortcut_id):
    for session, held in self.live.items():
        if any(i == shortcut_id for i, _ in held):
            self.EmitSignal(MAIN_IFACE, "Activated", "osta{sv}",
                            [dbus.ObjectPath(session), shortcut_id, dbus.UInt64(0),
                             dbus.Dictionary({}, signature="sv")])
