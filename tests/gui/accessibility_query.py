#!/usr/bin/env python3
"""A screen reader's questions must not end the program.

Starts each program on its own Xvfb display and private D-Bus session with
the accessibility bridge forced on, finds it on the accessibility bus and
sends what screen readers send: Properties.GetAll on the application
object, and a Get that lacks its property name. The program must answer
(an error is fine), stay alive, and still answer a proper Get.

    accessibility_query.py PROGRAM [ARGUMENT...]
Exit 0 passed, 1 failed, 77 skipped (no Xvfb or D-Bus tools).
"""
import os
import random
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
ROOT = "/org/a11y/atspi/accessible/root"
APPLICATION = "org.a11y.atspi.Application"


def dbus_send(bus, dest, path, method, *args, timeout=5):
    """(exit code, stdout, stderr) of one dbus-send call."""
    command = ["dbus-send", bus, "--print-reply", "--reply-timeout=%d" % (timeout * 1000),
               "--dest=" + dest, path, method, *args]
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout + 5)
    except subprocess.TimeoutExpired:
        return -1, "", "dbus-send did not return"
    return done.returncode, done.stdout, done.stderr


def quoted_strings(text):
    return [part.split('"')[1] for part in text.splitlines() if part.count('"') >= 2]


def wait_for(what, deadline):
    while time.monotonic() < deadline:
        value = what()
        if value:
            return value
        time.sleep(0.2)
    return None


def accessibility_bus(deadline):
    def ask():
        code, out, _ = dbus_send("--session", "org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress")
        addresses = quoted_strings(out) if code == 0 else []
        return "--bus=" + addresses[0] if addresses else None
    return wait_for(ask, deadline)


def toolkit_of(bus, name):
    code, out, _ = dbus_send(bus, name, ROOT, "org.freedesktop.DBus.Properties.Get",
                             "string:" + APPLICATION, "string:ToolkitName")
    return quoted_strings(out)[0] if code == 0 and quoted_strings(out) else None


def find_program(bus, deadline):
    """The unique name of the one Qt application on the bus."""
    def ask():
        code, out, _ = dbus_send(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.ListNames")
        if code != 0:
            return None
        for name in quoted_strings(out):
            if name.startswith(":") and toolkit_of(bus, name) == "Qt":
                return name
        return None
    return wait_for(ask, deadline)


def start_program(program_args, env):
    """The running program. A start that the X server refuses (it may still
    be settling while parallel tests start theirs) is tried again."""
    for _ in range(3):
        program = subprocess.Popen(program_args, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        try:
            program.wait(1.5)
        except subprocess.TimeoutExpired:
            return program
        messages = program.stderr.read()
        if "could not connect to display" not in messages:
            print("the program ended at once; its messages:\n" + messages)
            break
        time.sleep(0.5)
    return program


def inner(program_args):
    """Runs inside dbus-run-session: the program and the questions."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = start_program(program_args, env)
    failures = []
    try:
        deadline = time.monotonic() + 30
        bus = accessibility_bus(deadline)
        if bus is None:
            print("the accessibility bus did not start")
            return SKIP
        name = find_program(bus, deadline)
        if name is None:
            failures.append("the program did not appear on the accessibility bus")
            return 1
        questions = [
            ("GetAll", ["org.freedesktop.DBus.Properties.GetAll", "string:" + APPLICATION]),
            ("Get without a property",
             ["org.freedesktop.DBus.Properties.Get", "string:" + APPLICATION]),
        ]
        for what, call in questions:
            code, out, err = dbus_send(bus, name, ROOT, *call)
            if "NoReply" in err or code == -1 or program.poll() is not None:
                failures.append("%s: no answer (%s)" % (what, err.strip()))
            time.sleep(0.5)
            if program.poll() is not None:
                failures.append("%s ended the program (exit %s)" % (what, program.returncode))
                break
        if program.poll() is None and toolkit_of(bus, name) != "Qt":
            failures.append("a proper Get is no longer answered")
    finally:
        if program.poll() is None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        for failure in failures:
            print("FAIL %s: %s" % (os.path.basename(program_args[0]), failure))
        if failures:
            print("its exit: %s; its messages:\n%s" % (program.returncode, program.stderr.read()))
    return 1 if failures else 0


def display_in_use(number):
    """Whether an X server answers on the display, by either of its sockets
    (the abstract one may belong to a server that another /tmp hides)."""
    if os.path.exists("/tmp/.X%d-lock" % number):
        return True
    for path in ("\0/tmp/.X11-unix/X%d" % number, "/tmp/.X11-unix/X%d" % number):
        probe = socket.socket(socket.AF_UNIX)
        try:
            probe.connect(path)
            return True
        except OSError:
            pass
        finally:
            probe.close()
    return False


def start_xvfb(env):
    """(process, display) of an Xvfb on a free display, or (None, None)."""
    number = next((n for n in random.sample(range(200, 900), 50) if not display_in_use(n)), None)
    if number is None:
        return None, None
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen",
                               "0", "1024x768x24", "-nolisten", "tcp"],
                              env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready = b""
    deadline = time.monotonic() + 10
    while b"\n" not in ready and time.monotonic() < deadline:
        readable, _, _ = select.select([read_end], [], [], 0.2)
        if readable:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            ready += chunk
    os.close(read_end)
    if b"\n" in ready and server.poll() is None:
        return server, ":%d" % number
    server.kill()
    server.wait()
    return None, None


def main(args):
    if len(args) >= 2 and args[0] == "--inner":
        return inner(args[1:])
    if not args:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "dbus-run-session", "dbus-daemon", "dbus-send"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        print("skipped: the accessibility bus (at-spi2-core) is not installed")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="ark-a11y-") as root:
        env = {"PATH": "/usr/bin:/bin"}
        for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_RUNTIME_DIR", "run"), ("TMPDIR", "tmp")):
            os.makedirs(os.path.join(root, sub), mode=0o700)
            env[key] = os.path.join(root, sub)
        server, display = None, None
        for _ in range(3):
            server, display = start_xvfb(env)
            if server is not None:
                break
        if server is None:
            print("Xvfb did not start")
            return 1
        env["DISPLAY"] = display
        try:
            session = subprocess.run(
                ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner",
                 *args], env=env, timeout=90)
            return session.returncode
        except subprocess.TimeoutExpired:
            print("FAIL: the test did not end within 90 s")
            return 1
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
