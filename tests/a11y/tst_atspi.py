#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Frondel authors
"""What a screen reader sees of the window, through the real accessibility bus (AT-SPI).

Run inside a virtual X server and a D-Bus session of its own (see CMakeLists.txt):
tst_atspi.py FRONDEL_EXE AT_SPI_BUS_LAUNCHER. Walks the window's tree and fails on any control that takes the
focus without a name, then sorts a folder through the bus alone (the commands' actions,
no key or mouse event) and reads the account back.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

failures = []


def check(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def pump():
    """Hands the bus's events to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, predicate, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        try:
            value = predicate()
        except Exception:  # the tree changes under us while the window works
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError(what)


def nodes(node, depth=0):
    yield node
    if depth > 20:
        return
    # The rows of a list are the list's business: its cells are named by their text.
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST,
                          pyatspi.ROLE_TREE):
        return
    for child in node:
        if child is not None:
            yield from nodes(child, depth + 1)


def find(root, role, name):
    for n in nodes(root):
        if (role is None or n.getRole() == role) and n.name == name:
            return n
    return None


def unnamed_in(window):
    """The roles of the controls shown in window that take the focus and have no name."""
    unnamed = []
    for n in nodes(window):
        st = n.getState()
        if (st.contains(pyatspi.STATE_FOCUSABLE) and st.contains(pyatspi.STATE_SHOWING)
                and not n.name.strip()):
            unnamed.append(n.getRoleName())
    return unnamed


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def main():
    exe = os.path.abspath(sys.argv[1])
    launcher = sys.argv[2]
    work = tempfile.mkdtemp(prefix="frondel-atspi-")
    pics = os.path.join(work, "pics")
    os.makedirs(pics)
    names = ["beach01.jpg", "beach02.jpg", "beach03.jpg", "dog1.jpg", "dog2.jpg", "cat.jpg"]
    for name in names:
        with open(os.path.join(pics, name), "wb") as f:
            f.write(name.encode() * 10)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1", XDG_STATE_HOME=os.path.join(work, "state"),
               XDG_DATA_HOME=os.path.join(work, "data"), HOME=work)
    bus = subprocess.Popen([launcher, "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    # The window opens in the folder it is started from.
    app_proc = subprocess.Popen([exe], cwd=pics, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("the window on the bus", lambda: next(
            (a for a in desktop if a is not None and a.name == "Frondel"), None))
        frame = wait_for("the main window", lambda: next(
            (c for c in app if c is not None and c.getRole() == pyatspi.ROLE_FRAME), None))
        frame_index = frame.getIndexInParent()

        check(not unnamed_in(frame), "every control that takes the focus has a name "
              "(unnamed: %s)" % ", ".join(unnamed_in(frame)))
        for name in ["File list", "Destination folders", "Folders", "Files in the folder"]:
            check(find(frame, None, name) is not None, "the list %r is named" % name)

        file_list = find(frame, None, "File list")
        press(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Source"))
        rows = wait_for("the file list filled",
                        lambda: file_list.queryTable().nRows == len(names) and
                        file_list.queryTable().nRows)
        check(rows == len(names), "Source lists every file (%d rows)" % rows)
        headers = [file_list.queryTable().getColumnDescription(i)
                   for i in range(file_list.queryTable().nColumns)]
        check(headers[:3] == ["File Name", "Path", "Destination path"],
              "the file list's columns are named: %s" % headers)
        first = file_list.queryTable().getAccessibleAt(0, 0)
        check(first is not None and "beach" in first.name and pics in first.name,
              "a row's first cell tells its columns: %r" % (first and first.name))

        heard = []

        def listen(event):
            if event.source is not None and event.source.getRole() == pyatspi.ROLE_LABEL:
                heard.append((event.type, event.source.name))

        pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name")
        press(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Destination"))
        press(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Organizer"))
        account = wait_for("the account shown", lambda: next(
            (n for n in nodes(frame) if n.getRole() == pyatspi.ROLE_LABEL and
             n.getState().contains(pyatspi.STATE_SHOWING) and
             n.name.startswith("Moved")), None), timeout=30)
        text = account.name
        check("6" in text, "the account is read back: %r" % text)
        wait_for("the account announced", lambda: any(n.startswith("Moved") for _, n in heard), 5)
        check(True, "the account was announced: %s" % [h for h in heard if h[1].startswith("Moved")])
        moved = os.path.isfile(os.path.join(pics, "Frondel", "beach", "beach01.jpg"))
        check(moved, "the run moved the files it was asked to")

        # After the run, the account's strip and its buttons are on the screen too; then the
        # About window, opened through its button.
        check(not unnamed_in(frame), "every control of the window with its account has a name "
              "(unnamed: %s)" % ", ".join(unnamed_in(frame)))
        press(find(frame, pyatspi.ROLE_PUSH_BUTTON, "About"))
        # The About window is the application's other window on the screen.
        about = wait_for("the About window", lambda: next(
            (w for i, w in enumerate(app) if w is not None and i != frame_index and
             w.getState().contains(pyatspi.STATE_SHOWING)), None))
        check(not unnamed_in(about), "every control of the About window %r has a name "
              "(unnamed: %s)" % (about.name, ", ".join(unnamed_in(about))))
    except TimeoutError as e:
        check(False, "waited in vain for %s" % e)
        for window in app:
            for n in nodes(window):
                if n.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
                    print("  seen: %s %r %r showing=%s" % (n.getRoleName(), n.name, n.description,
                          n.getState().contains(pyatspi.STATE_SHOWING)))
        for root, dirs, files in os.walk(pics):
            print("  disk:", root, sorted(files))
    finally:
        app_proc.terminate()
        try:
            app_proc.wait(10)
        except subprocess.TimeoutExpired:
            app_proc.kill()
        bus.terminate()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
