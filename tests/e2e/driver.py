"""Drives the installed program through the accessibility tree (AT-SPI) the way a screen-reader or
keyboard user does: widgets are found by role and accessible name, buttons are pressed through their
accessible action, entries are filled through the editable-text interface, and what has no action
gets keys delivered to the widget that holds the keyboard focus. Never by screen coordinates.

Every wait polls a condition with a deadline; nothing sleeps for a fixed time to let the program
catch up. A search that runs out of time names the accessible path it was looking for.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

from dogtail.config import config

# The desktop's accessibility switch is a GNOME setting; GTK 4 talks to the accessibility bus
# whatever it says, so the check would only stop us.
config.checkForA11y = False
config.logDebugToFile = False
config.logDebugToStdOut = False
# Our own waits poll; dogtail's retries and delays only slow each search down.
config.searchBackoffDuration = 0.05
config.searchCutoffCount = 1
config.defaultDelay = 0.02
config.actionDelay = 0.02
config.typingDelay = 0.01

import pyatspi  # noqa: E402
from dogtail import rawinput, tree  # noqa: E402
from gi.repository import GLib  # noqa: E402

# A call on the bus waits 0.8 s for the program's reply by default; an action is answered once the
# program has run it (a menu item that opens a file chooser), which on a busy machine, beside the
# other chains' steps, takes longer. The waits below keep their own deadlines.
pyatspi.setTimeout(10000, 15000)

APP_ID = "org.gnome.Tavrin"
DEFAULT_TIMEOUT = float(os.environ.get("TAVRIN_E2E_TIMEOUT", "30"))


def log(text):
    # Milliseconds: where a step spends its time shows between two lines.
    now = time.time()
    print(f"[{time.strftime('%H:%M:%S', time.localtime(now))}.{int(now * 1000) % 1000:03d}] {text}", flush=True)


# --- paths and the scenario's folders --------------------------------------------------------------

def work_dir():
    """The suite's folder under the build folder (home, screenshots, dumps)."""
    path = os.environ.get("TAVRIN_E2E_WORK") or os.path.join(os.getcwd(), "e2e")
    os.makedirs(path, exist_ok=True)
    return path


def home_dir():
    return os.path.join(work_dir(), "home")


def fresh_home():
    """An empty home folder for a new scenario."""
    home = home_dir()
    shutil.rmtree(home, ignore_errors=True)
    for sub in ("", "data", "config", "cache", "state", "runtime"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    return home


def program():
    prefix = os.environ.get("TAVRIN_E2E_PREFIX")
    if not prefix:
        raise RuntimeError("TAVRIN_E2E_PREFIX names the installation prefix of the program under test")
    return os.path.join(prefix, "bin", "tavrin")


def screenshot(name):
    """The whole screen as PNG under the suite's screenshots folder; returns the file name."""
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    folder = os.path.join(work_dir(), "screenshots")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{name}.png")
    root = Gdk.get_default_root_window()
    _, _, width, height = root.get_geometry()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
    pixbuf.savev(path, "png", [], [])
    return path


# --- the throwaway server, through the mariadb client ----------------------------------------------

def server():
    keys = ("HOST", "PORT", "USER", "PASSWORD")
    values = {k: os.environ.get(f"TAVRIN_TEST_MARIADB_{k}") for k in keys}
    missing = [k for k, v in values.items() if not v]
    if missing:
        raise RuntimeError("the throwaway server's TAVRIN_TEST_MARIADB_* variables are not set "
                           "(run through scripts/test)")
    return values


def mariadb(sql, database=None):
    """Runs SQL with the mariadb client; returns the rows as lists of strings (NULL as None)."""
    s = server()
    cmd = ["mariadb", "--no-defaults", "--batch", "--skip-column-names", "--raw",
           f"--host={s['HOST']}", f"--port={s['PORT']}", f"--user={s['USER']}"]
    if database:
        cmd.append(f"--database={database}")
    # The password goes through the environment, never the command line.
    env = dict(os.environ, MYSQL_PWD=s["PASSWORD"])
    out = subprocess.run(cmd, input=sql, env=env, capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError(f"mariadb failed on {sql!r}: {out.stderr.strip()}")
    return [[None if f == "NULL" else f for f in line.split("\t")] for line in out.stdout.splitlines()]


# --- finding things ------------------------------------------------------------------------------

def describe(node):
    """The accessible path of a node: role:name steps from its window down (nameless containers
    left out)."""
    steps = []
    try:
        while node is not None and node.roleName != "application":
            unnamed = not node.name or node.name.startswith(("Gtk", "gtkmm__", "Adw", "Panel"))
            if not (unnamed and node.roleName in ("panel", "filler", "scroll pane")):
                steps.append(f"{node.roleName}:{node.name!r}")
            node = node.parent
    except Exception:  # the node went away while we looked
        steps.append("<gone>")
    return " / ".join(reversed(steps))


def brief(node):
    """A node's role and name, for the log: its whole path (describe) costs a call to the program
    per step up, so the path is only worked out for a failure's message."""
    try:
        return f"{node.roleName}:{node.name!r}"
    except Exception:
        return "<gone>"


def wait_until(condition, what, timeout=None):
    """Polls condition() until it gives something true; returns that, or fails naming what (a text,
    or a function that gives it, for a text that costs calls to the program)."""
    deadline = time.monotonic() + (timeout or DEFAULT_TIMEOUT)
    delay = 0.02
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # the tree changes under us: try again
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            raise AssertionError(f"timed out waiting for {what() if callable(what) else what}{extra}")
        time.sleep(delay)
        delay = min(delay * 2, 0.1)


def matcher(role=None, name=None, contains=None, showing=False):
    def match(node, node_role=None):
        if role is not None and (node_role or node.roleName) != role:
            return False
        if name is not None and node.name != name:
            return False
        if contains is not None and contains not in (node.name or ""):
            return False
        if showing and not node.getState().contains(pyatspi.STATE_VISIBLE):
            return False
        return True
    return match


# Every read of the tree is a call to the program. pyatspi's search for one match walks the whole
# tree below a node once for each of the node's children; these walk once, finding what it found,
# in the same order.

# Roles whose nodes hold nothing a step looks for: a walk does not ask them for their children
# (GTK 4.8's labels keep their links out of the tree).
LEAF_ROLES = frozenset(("label", "image", "separator", "scroll bar"))
# A search with rows=False does not go into the rows of lists and grids (a quarter of the main
# window's nodes), for what is never inside one: a toolbar's button, a page, an editor, a grid.
ROW_ROLE = "table row"


def _goes_into(role, rows):
    return role not in LEAF_ROLES and (rows or role != ROW_ROLE)


def children(node):
    """A node's children, its number of children read again before each one: GTK 4.8 answers a
    request for a child past the end of a list that shrank meanwhile with a broken reply, and the
    program ends."""
    i = 0
    while i < node.childCount:
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
        i += 1


def _first(node, match, rows=True):
    """node itself when it matches, else its first descendant that does, depth first; a part of the
    tree that goes away meanwhile is passed over."""
    role = None
    try:
        role = node.roleName
        if match(node, role):
            return node
    except Exception:
        pass
    if not _goes_into(role, rows):
        return None
    for child in children(node):
        try:
            found = _first(child, match, rows)
        except Exception:
            found = None
        if found is not None:
            return found
    return None


def query(parent, role=None, name=None, contains=None, rows=True):
    """The first descendant that matches, or None (no waiting). As dogtail's search (through
    pyatspi's), a parent with children that matches itself is that first one."""
    try:
        return _first(parent, matcher(role, name, contains), rows) if parent.childCount > 0 else None
    except (GLib.GError, TypeError):
        return None


def matches(parent, role=None, name=None, contains=None, rows=True):
    """The descendants that match, depth first, one by one as the walk meets them (a caller that
    stops at the first it wants walks no further)."""
    match = matcher(role, name, contains)

    def walk(node):
        for child in children(node):
            role = None
            try:
                role = child.roleName
                if match(child, role):
                    yield child
            except Exception:
                pass
            if _goes_into(role, rows):
                yield from walk(child)
    return walk(parent)


def query_all(parent, role=None, name=None, contains=None, rows=True):
    """Every descendant that matches, depth first; none when the tree changed under the walk."""
    try:
        return list(matches(parent, role, name, contains, rows))
    except (GLib.GError, TypeError):
        return []


def find(parent, role=None, name=None, contains=None, timeout=None, rows=True):
    """Waits for a descendant of parent with that role and accessible name."""
    wanted = f"{role or '*'}:{name if name is not None else '*' + (contains or '') + '*'}"
    log(f"looking for {brief(parent)} // {wanted}")
    return wait_until(lambda: query(parent, role, name, contains, rows), lambda: f"{describe(parent)} // {wanted}",
                      timeout)


def appears(parent, action, role=None, name=None, timeout=None, rows=True):
    """Runs action and waits for a descendant of that role and name that was not there before
    (e.g. the editor of a new worksheet while older ones stand behind it); returns it."""
    before = query_all(parent, role, name, rows=rows)
    action()

    def new_one():
        try:
            return next((node for node in matches(parent, role, name, rows=rows)
                         if not any(same(node, old) for old in before)), None)
        except (GLib.GError, TypeError):
            return None
    return wait_until(new_one, lambda: f"a new {describe(parent)} // {role or '*'}:{name or '*'}", timeout)


def gone(parent, role=None, name=None, contains=None, timeout=None):
    wanted = lambda: f"{describe(parent)} // {role or '*'}:{name if name is not None else contains} to go away"
    wait_until(lambda: query(parent, role, name, contains) is None, wanted, timeout)


def label_texts(parent):
    return [n.name for n in query_all(parent, role="label")]


CONTROL_ROLES = ("push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
                 "menu item", "page tab", "spin button", "slider", "link")


def nameless(name):
    """A name that says nothing: empty, or the toolkit's type name standing in for a missing one."""
    return not name or name.startswith(("Gtk", "gtkmm__", "Adw", "Panel"))


# libadwaita 1.2 gives the close and indicator buttons of its tabs no name, and a program cannot
# reach them (later versions name them).
LIBRARY_UNNAMED_INSIDE = ("AdwTab",)


def unnamed_controls(window):
    """The accessible paths of the controls in a window that have no name of their own."""
    def inside_library(node):
        while node is not None and node.roleName not in ("frame", "dialog", "application"):
            if node.name in LIBRARY_UNNAMED_INSIDE:
                return True
            node = node.parent
        return False
    found = window.findChildren(lambda n: n.roleName in CONTROL_ROLES and nameless(n.name), showingOnly=False)
    return [describe(n) for n in found if not inside_library(n)]


def expect_all_named(window):
    """Every control of a window has an accessible name."""
    unnamed = unnamed_controls(window)
    assert not unnamed, "controls without an accessible name:\n  " + "\n  ".join(unnamed)


# --- acting --------------------------------------------------------------------------------------

def click(node):
    """Presses a button through its accessible action."""
    log(f"press {brief(node)}")
    wait_until(lambda: node.sensitive, lambda: f"{describe(node)} to be sensitive")
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "toggle", "press", "activate"):
            action.doAction(i)
            return
    raise AssertionError(f"{describe(node)} has no click action")


def double_click(node):
    """A double click in the middle of a node: a gesture with no keyboard twin, so the one place
    the suite uses the pointer (at the node's extents, which GTK gives relative to its window,
    and the window stands at the screen's corner under the suite's display)."""
    log(f"double click {brief(node)}")
    x, y, width, height = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    window = window_of(node).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    rawinput.doubleClick(window[0] + x + width // 2, window[1] + y + height // 2)


def set_text(node, text):
    """Replaces an entry's text through the editable-text interface."""
    log(f"set text of {brief(node)}")
    if not node.queryEditableText().setTextContents(text):
        raise AssertionError(f"{describe(node)} refused the text")


def do_action(node, name):
    """Runs a named accessible action of a node (e.g. a tree row's "listitem.expand")."""
    log(f"{name} on {brief(node)}")
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            action.doAction(i)
            return
    raise AssertionError(f"{describe(node)} has no action {name}")


def is_expanded(node):
    return node.getState().contains(pyatspi.STATE_EXPANDED)


def is_focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


class _Focus:
    """Follows the keyboard focus through the accessibility bus's focus events, so that a key
    that moves the focus is followed by a wait for where it landed (no tree-wide searches)."""

    def __init__(self):
        self.current = None
        self.serial = 0
        self.listening = False
        self._ancestry = (None, frozenset())
        self._parents = {}

    def listen(self):
        if not self.listening:
            pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:focused")
            self.listening = True

    def on_event(self, event):
        if event.detail1:
            self.current = event.source
            self.serial += 1

    def ancestry(self):
        """The paths of the focused node and of every node above it, read once per move of the
        focus (each step up is a call to the program, and a Tab loop asks after every key). The
        parents read are kept until forget_parents(): the focus moving along one window meets
        the same ones again."""
        serial, paths = self._ancestry
        if serial != self.serial:
            found = set()
            node = self.current
            # The application's root and the desktop above it share a path: that ends the walk.
            while node is not None and node.path not in found:
                found.add(node.path)
                if node.path not in self._parents:
                    self._parents[node.path] = node.parent
                node = self._parents[node.path]
            paths = frozenset(found)
            self._ancestry = (self.serial, paths)
        return paths

    def forget_parents(self):
        self._parents = {}

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def press(self, key, timeout=2.0):
        """Presses a key and waits for the focus to move; returns whether it did."""
        self.listen()
        self.pump()
        before = self.serial
        press(key)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump()
            if self.serial != before:
                # A move may be reported in two steps (a row, then its cell): take the last one.
                time.sleep(0.03)
                self.pump()
                return True
            time.sleep(0.01)
        return False


focus = _Focus()


def same(a, b):
    try:
        return a == b or (a.path == b.path and a.get_process_id() == b.get_process_id())
    except Exception:
        return False


def is_within(node, ancestor):
    while node is not None:
        if same(node, ancestor):
            return True
        if node.roleName in ("frame", "application"):
            return False
        node = node.parent
    return False


def focus_in(node):
    """Whether the keyboard focus is on node or inside it."""
    if is_focused(node):
        return True
    current = focus.current
    try:
        return current is not None and is_focused(current) and node.path in focus.ancestry()
    except Exception:  # the focus was on a widget that is gone (a closed window)
        return False


def tab_to(node, limit=120, key="Tab"):
    """Moves the keyboard focus with Tab (as a keyboard user does) until node or one of its
    descendants holds it. GTK 4.8 refuses the accessibility bus's GrabFocus, so this is the way."""
    log(f"{key} to {brief(node)}")
    focus.listen()
    focus.forget_parents()
    for _ in range(limit):
        if focus_in(node):
            return
        focus.press(key)
    if not focus_in(node):
        raise AssertionError(f"the keyboard focus never reached {describe(node)}")


def focused_widget(role=None, name=None, timeout=None):
    """Waits for the keyboard focus to be on a widget of that role and name (e.g. the editor of
    a worksheet that just opened) and returns it."""
    focus.listen()

    def landed():
        focus.pump()
        current = focus.current
        if current is None or not is_focused(current):
            return None
        if (role is None or current.roleName == role) and (name is None or current.name == name):
            return current
        return None
    return wait_until(landed, f"the keyboard focus on {role or '*'}:{name or '*'}", timeout)


def move_to(item, key="Down", limit=200):
    """Moves the focus inside a list with a key (arrows select as they go) until item holds it;
    the focus must already be in the list."""
    tab_to(item, limit, key)


def menu_item(app, name, role="menu item"):
    """An item of the menu that was just opened. The menu takes the keyboard focus as it opens, so
    the item is looked for in the menu around the focus; a search of the whole program, which
    walks the window before it comes to the menu, only when the focus is elsewhere."""
    focus.listen()
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        focus.pump()
        node = focus.current
        try:
            for _ in range(16):  # an item sits a dozen levels below its menu
                if node is None:
                    break
                if node.roleName == "menu":
                    item = query(node, role, name)
                    if item is not None:
                        log(f"found {brief(item)} in the menu that holds the focus")
                        return item
                    break
                node = node.parent
        except Exception:  # a menu closed meanwhile
            pass
        time.sleep(0.05)
    return find(app, role, name)


def window_of(node):
    while node.parent is not None and node.parent.roleName != "application":
        node = node.parent
    return node


def press(key):
    rawinput.pressKey(key)


def combo(keys):
    """A key combination in dogtail's form, e.g. '<Control>s'."""
    rawinput.keyCombo(keys)


def type_text(text):
    rawinput.typeText(text)


# --- the program ---------------------------------------------------------------------------------

class Program:
    """The installed program started on the scenario's home folder; always ended by stop()."""

    def __init__(self, home=None):
        self.home = home or home_dir()
        self.process = None
        self.app = None
        self.log_path = os.path.join(work_dir(), "program.log")

    def environment(self):
        env = dict(os.environ)
        # The window tests switch accessibility off; the program under test must keep it on.
        for key in ("GTK_A11Y", "NO_AT_BRIDGE"):
            env.pop(key, None)
        env.update(HOME=self.home,
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_STATE_HOME=os.path.join(self.home, "state"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
                   GSK_RENDERER="cairo")
        return env

    def start(self):
        log(f"start {program()} with home {self.home}")
        out = open(self.log_path, "a")
        self.process = subprocess.Popen([program()], env=self.environment(), stdout=out, stderr=out,
                                        start_new_session=True)
        pid = self.process.pid

        def application():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended at start-up (status {self.process.returncode})")
            for a in tree.root.applications():
                try:
                    if a.get_process_id() == pid and a.children:
                        return a
                except Exception:
                    continue
            return None

        self.app = wait_until(application, "the program's accessible application", timeout=60)
        return self

    def top_level(self, role=None, name=None, contains=None):
        """The first of the program's windows that matches, or None. The windows are the
        application's children: a search from the application would walk all of the main window
        before it came to the next one."""
        match = matcher(role, name, contains)
        try:
            for window in children(self.app):
                try:
                    if match(window):
                        return window
                except Exception:  # closed meanwhile
                    continue
        except (GLib.GError, TypeError):
            pass
        return None

    def window(self, name="Tavrin", timeout=None, role="frame", contains=None):
        """A top-level window of the program by its title (or a part of it)."""
        wanted = f"{role or '*'}:{name if name is not None else '*' + (contains or '') + '*'}"
        log(f"looking for the window {wanted}")
        return wait_until(lambda: self.top_level(role, name, contains), f"the program's window {wanted}", timeout)

    def window_gone(self, role=None, name=None, contains=None, timeout=None):
        """Waits for the program's window of that title (or a part of it) to close."""
        wanted = f"{role or '*'}:{name if name is not None else '*' + (contains or '') + '*'}"
        wait_until(lambda: self.top_level(role, name, contains) is None, f"the program's window {wanted} to close",
                   timeout)

    def frames(self):
        return [w for w in self.app.children if w.roleName in ("frame", "dialog", "alert", "window")]

    def stop(self, timeout=15):
        """Ends the program as the session does (SIGTERM), then for sure."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                log("the program did not end on SIGTERM: killed")
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        status = self.process.returncode
        self.process = None
        self.app = None
        return status

    def wait_ended(self, timeout=30):
        """Waits for the program to end by itself (after the user closed it)."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end after its window was closed")


# --- running one step ----------------------------------------------------------------------------

def run_step(name, body, limit=240):
    """Runs one step with a deadline; on failure saves a screenshot and the accessible tree's
    windows; the program is always ended."""
    programs = []

    def on_alarm(signum, frame):
        raise TimeoutError(f"step {name} ran longer than {limit} s")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(limit)
    started = time.monotonic()
    status = 0
    try:
        body(programs)
        log(f"step {name} passed in {time.monotonic() - started:.1f} s")
    except BaseException as e:
        status = 1
        log(f"step {name} FAILED: {e}")
        import traceback
        traceback.print_exc()
        for p in programs:  # what the program shows, alerts included, says what went wrong
            try:
                if p.app is not None:
                    log(f"windows: {[w.name for w in p.app.children]}")
            except Exception:
                pass
        try:
            log(f"screenshot: {screenshot('failed-' + name)}")
        except Exception as shot_error:
            log(f"no screenshot: {shot_error}")
    finally:
        signal.alarm(0)
        for p in programs:
            try:
                p.stop()
            except Exception as e:
                log(f"stopping the program: {e}")
    return status


def main(steps):
    if len(sys.argv) != 2 or sys.argv[1] not in steps:
        print(f"usage: {sys.argv[0]} {'|'.join(steps)}", file=sys.stderr)
        return 2
    name = sys.argv[1]
    return run_step(name, steps[name])
