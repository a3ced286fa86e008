"""Drives the shipped `trivalo` as a person does, through its accessibility tree.

A walk runs in a world of its own: a private network namespace (the app's backend address is
fixed at build time, and other runs may hold that port), its own X server, its own D-Bus session
(the accessibility bus and the run's keyring live on it) and its own data folder. It starts the
program with scripts/launch, the very launch step of scripts/run, reads the program's log as it
goes, and fails on a crash or on any QML warning or error in that log.

Controls are found by their accessible role and name, never by where they are drawn.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

SKIP_CODE = 77
INSIDE_MARK = "TRIVALO_E2E_INSIDE_NAMESPACE"

# Lines of the app's log that fail a walk: QML warnings and errors carry their file and line;
# the rest are the engine's own words for a missing module or page.
LOG_FAULTS = [
    re.compile(r"\.qml:\d+"),
    re.compile(r"[Bb]inding loop"),
    re.compile(r"\bTypeError\b"),
    re.compile(r"\bReferenceError\b"),
    re.compile(r"is not installed"),
    re.compile(r"could not be loaded"),
    re.compile(r"is not a type"),
    re.compile(r"Segmentation fault|Aborted|core dumped"),
]


class StepFailed(Exception):
    pass


def enter_private_world(argv):
    """Re-runs this program in a private network namespace, with loopback up. Returns only inside."""
    if os.environ.get(INSIDE_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    env = dict(os.environ, **{INSIDE_MARK: "1"})
    command = [sys.executable] + argv
    if os.geteuid() == 0:
        prefix = ["unshare", "--net"]
    else:
        # A user namespace maps us to root inside it, which is enough for a network namespace.
        prefix = ["unshare", "--user", "--map-root-user", "--net"]
    probe = subprocess.run(prefix + ["true"], capture_output=True)
    if probe.returncode != 0:
        print("e2e: skipped: no private network namespace can be made here "
              f"({probe.stderr.decode(errors='replace').strip()})", flush=True)
        sys.exit(SKIP_CODE)
    os.execvpe(prefix[0], prefix + command, env)


def give_network_address():
    """Gives the private network an address beside loopback (a pair of virtual interfaces), as a
    machine on a network has: the media engine leaves loopback-only interfaces out, so without one
    the run starts no TURN relay and a call carries no sound or picture."""
    commands = [
        ["ip", "link", "add", "trv-e2e0", "type", "veth", "peer", "name", "trv-e2e1"],
        ["ip", "addr", "add", "10.78.0.1/24", "dev", "trv-e2e0"],
        ["ip", "link", "set", "trv-e2e0", "up"],
        ["ip", "link", "set", "trv-e2e1", "up"],
    ]
    for command in commands:
        done = subprocess.run(command, capture_output=True)
        if done.returncode != 0:
            raise StepFailed(f"{' '.join(command)} failed: {done.stderr.decode(errors='replace').strip()}")


class World:
    """The walk's X server, D-Bus session, runtime and data folders."""

    def __init__(self, root, build_dir, screenshots):
        self.root = root
        self.build_dir = build_dir
        self.screenshots = screenshots
        self.temp = tempfile.mkdtemp(prefix="trivalo-e2e-")
        self.data = os.path.join(self.temp, "run")
        self.runtime = os.path.join(self.temp, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self._processes = []
        self.display = None
        self.env = None
        self.sound_env = None

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self._processes.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as source:
            number = source.readline().strip()
        if not number:
            raise StepFailed("Xvfb did not start")
        self.display = ":" + number.decode()

        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            # Services the bus starts (the accessibility bus, its registry, which types keys) draw
            # on the walk's display.
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.display))
        self._processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise StepFailed("the D-Bus session did not start")

        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "WAYLAND_", "QT_", "QML", "XDG_"))}
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": address,
            "TRIVALO_PRIVATE_BUS": "1",
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TRIVALO_RUN_DATA": self.data,
            "TRIVALO_BUILD_DIR": self.build_dir,
            # Qt Quick exposes its tree on the accessibility bus only when asked to or when an
            # assistive technology is known to run.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "NO_AT_BRIDGE": "0",
        })
        self._start_sound(env)
        self.env = env
        # pyatspi, in this process, reads the same bus.
        os.environ.update(env)

    def _start_sound(self, env):
        """A private sound server, as a desktop has: the program's output goes to a silent
        speaker, and its microphone hears what `speak` plays (a remapped source, since the
        program lists no monitor source as an input). Without pulseaudio the program has no sound
        devices, which it tells in its log."""
        if not shutil.which("pulseaudio"):
            return
        folder = os.path.join(self.temp, "sound")
        os.makedirs(folder, mode=0o700)
        socket_path = os.path.join(folder, "native")
        script = os.path.join(folder, "server.pa")
        with open(script, "w", encoding="utf-8") as out:
            out.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket_path}\n"
                      "load-module module-null-sink sink_name=speaker\n"
                      "load-module module-null-sink sink_name=voice_in\n"
                      "load-module module-remap-source master=voice_in.monitor source_name=microphone\n"
                      "set-default-sink speaker\n"
                      "set-default-source microphone\n")
        server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--disable-shm=yes", "-F", script],
            env=dict(env, HOME=folder, XDG_CONFIG_HOME=folder), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self._processes.append(server)
        end = time.monotonic() + 10
        while not os.path.exists(socket_path):
            if server.poll() is not None or time.monotonic() > end:
                raise StepFailed("the private sound server did not start")
            time.sleep(0.05)
        env["PULSE_SERVER"] = "unix:" + socket_path
        self.sound_env = dict(env)
        # A source over a monitor that nothing plays into goes mute for a moment when a stream
        # opens on it and drops what it hears then; a stream of silence keeps it awake.
        with open("/dev/zero", "rb") as zeros:
            self._processes.append(subprocess.Popen(
                ["pacat", "--playback", "--device=voice_in", "--raw", "--format=s16le", "--rate=44100",
                 "--channels=1"], stdin=zeros, env=self.sound_env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))

    def play_recording(self, path, rate=16000):
        """Plays a raw recording (signed 16-bit mono at `rate`) into the program's microphone."""
        subprocess.run(["paplay", "--device=voice_in", "--raw", "--format=s16le", f"--rate={rate}",
                        "--channels=1", path], env=self.sound_env, check=True, timeout=60)

    def speak(self, text):
        """Says `text` into the program's microphone (espeak-ng played into the source it hears);
        returns once it has been said."""
        speech = subprocess.Popen(["espeak-ng", "--stdout", text], stdout=subprocess.PIPE)
        subprocess.run(["paplay", "--device=voice_in"], stdin=speech.stdout, env=self.sound_env,
                       check=True, timeout=60)
        speech.wait(timeout=10)

    def desktop_env(self):
        """The environment of a desktop tool run beside the program: the walk's display and bus,
        and the data and configuration folders scripts/launch gives the program."""
        return dict(self.env, XDG_DATA_HOME=os.path.join(self.data, "data"),
                    XDG_CONFIG_HOME=os.path.join(self.data, "config"),
                    XDG_CACHE_HOME=os.path.join(self.data, "cache"))

    def start_notification_daemon(self):
        """dunst on the walk's display and bus, with a configuration of its own (no notice times
        out), before anything asks the bus for the service (which would start dunst as the
        machine configures it)."""
        folder = os.path.join(self.temp, "dunst")
        os.makedirs(folder, exist_ok=True)
        config = os.path.join(folder, "dunstrc")
        with open(config, "w", encoding="utf-8") as out:
            out.write("[global]\n    monitor = 0\n    follow = none\n    markup = full\n"
                      "[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n")
        env = dict(self.env, HOME=folder, XDG_CONFIG_HOME=folder)
        self._dunst = subprocess.Popen(["dunst", "-config", config], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self._processes.append(self._dunst)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self._dunst.poll() is not None:
                raise StepFailed("dunst ended at its start")
            if subprocess.run(["dunstctl", "is-paused"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        raise StepFailed("dunst did not take the notification service")

    def start_notification_monitor(self, path):
        """dbus-monitor writing every call of the notification service on the walk's bus to
        `path`: what the program asked the desktop to show or withdraw."""
        out = open(path, "w", encoding="utf-8")
        monitor = subprocess.Popen(["dbus-monitor", "--session", "interface='org.freedesktop.Notifications'"],
                                   env=self.env, stdout=out, stderr=subprocess.DEVNULL)
        out.close()
        self._processes.append(monitor)

    def start_window_manager(self):
        """openbox on the walk's display, with a configuration folder of its own, before the
        program maps its window: minimising and restoring are the window manager's to do."""
        folder = os.path.join(self.temp, "openbox")
        os.makedirs(folder, exist_ok=True)
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.env, XDG_CONFIG_HOME=folder),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(manager)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if manager.poll() is not None:
                raise StepFailed("openbox ended at its start")
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if b"window id" in check.stdout:
                return
            time.sleep(0.1)
        raise StepFailed("openbox did not take the display")

    def window_tool(self, *args):
        """xdotool on the walk's display; its output."""
        done = subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=30)
        if done.returncode != 0:
            raise StepFailed(f"xdotool {' '.join(args)} failed ({done.returncode}): {done.stdout.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def notification_daemon_runs(self):
        return getattr(self, "_dunst", None) is not None and self._dunst.poll() is None

    def screenshot(self, name, folder=None, crop=None):
        """The screen as a PNG named `name` in `folder` (the walk's screenshots by default); with
        `crop` (x, y, width, height) only that part of it."""
        folder = folder or self.screenshots
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        region = ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"] if crop else []
        subprocess.run(["import", "-display", self.display, "-window", "root"] + region + [path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return path

    def stop(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.temp, ignore_errors=True)


class Program:
    """One start of scripts/launch (the backend and `trivalo`), with its log."""

    def __init__(self, world, args, log_path):
        self.world = world
        self.lines = []
        self.faults = []
        self._lock = threading.Lock()
        self._log = open(log_path, "a", encoding="utf-8", errors="replace")
        self._log.write(f"==== scripts/launch {' '.join(args)}\n")
        self.process = subprocess.Popen(
            [os.path.join(world.root, "scripts", "launch")] + list(args),
            cwd=world.root, env=world.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            with self._lock:
                self.lines.append(line)
                if any(pattern.search(line) for pattern in LOG_FAULTS):
                    self.faults.append(line)
            self._log.write(line + "\n")
            self._log.flush()

    def log_since(self, start):
        with self._lock:
            return list(self.lines[start:])

    def mark(self):
        with self._lock:
            return len(self.lines)

    def wait_for_line(self, pattern, deadline_s=30, since=0):
        regex = re.compile(pattern)
        end = time.monotonic() + deadline_s
        while time.monotonic() < end:
            for line in self.log_since(since):
                found = regex.search(line)
                if found:
                    return found
            self.check_alive()
            time.sleep(0.1)
        raise StepFailed(f"the log never said /{pattern}/")

    def check_alive(self):
        if self.process.poll() is not None:
            raise StepFailed(f"the program ended (exit {self.process.returncode}); last lines:\n"
                             + "\n".join(self.log_since(max(0, self.mark() - 25))))

    def check_log(self):
        with self._lock:
            faults = list(self.faults)
        if faults:
            raise StepFailed("the log shows QML warnings or errors:\n" + "\n".join(faults[:20]))

    def stop(self, app_pid=None):
        """Closes the program the ordinary way: SIGTERM to `trivalo` closes its window, and the
        launch step then stops the backend and ends with the program's exit code, which it returns.
        Without the program's pid the whole launch step is stopped."""
        if self.process.poll() is None:
            if app_pid:
                os.kill(app_pid, signal.SIGTERM)
            else:
                os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
                raise StepFailed("the program did not close within 30 s of SIGTERM")
        self._reader.join(timeout=10)
        self._log.close()
        return self.process.returncode


class Tree:
    """The program's accessibility tree, read over AT-SPI."""

    def __init__(self, program, application_name="trivalo"):
        import pyatspi  # imported once the walk's bus is in the environment
        self.pyatspi = pyatspi
        self.program = program
        self.application_name = application_name

    def process_id(self):
        app = self.application()
        try:
            return app.get_process_id() if app is not None else None
        except Exception:
            return None

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name.lower().startswith(self.application_name):
                    return app
            except Exception:
                continue
        return None

    @staticmethod
    def _role(node):
        try:
            return node.getRoleName()
        except Exception:
            return ""

    @staticmethod
    def _name(node):
        try:
            return node.name or ""
        except Exception:
            return ""

    def _showing(self, node):
        try:
            states = node.getState()
            return states.contains(self.pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def nodes(self, within=None, scrolled_away=False):
        """Every showing node under `within` (the application by default), in tree order; with
        `scrolled_away`, also those scrolled out of sight."""
        start = within if within is not None else self.application()
        if start is None:
            return
        stack = [start]
        while stack:
            node = stack.pop()
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            children = []
            for index in range(min(count, 2000)):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    child = None
                if child is not None and (scrolled_away or self._showing(child)):
                    children.append(child)
            stack.extend(reversed(children))

    def find_all(self, role=None, name=None, within=None, scrolled_away=False):
        """Showing nodes of `role` (an AT-SPI role name, e.g. "push button") whose name equals
        `name`, or matches it when it is a compiled pattern."""
        found = []
        for node in self.nodes(within, scrolled_away):
            if role is not None and self._role(node) != role:
                continue
            if name is not None:
                text = self._name(node)
                if hasattr(name, "search"):
                    if not name.search(text):
                        continue
                elif text != name:
                    continue
            found.append(node)
        return found

    def wait(self, what, condition, deadline_s=20):
        """Polls `condition` (returning a true value when met) until the deadline."""
        end = time.monotonic() + deadline_s
        while True:
            self.program.check_alive()
            result = condition()
            if result:
                return result
            if time.monotonic() >= end:
                # The program's last lines often say why (a request that failed, a page that did not load).
                recent = self.program.log_since(max(0, self.program.mark() - 15))
                raise StepFailed(f"never saw {what} within {deadline_s} s; showing now:\n" + self.describe()
                                 + "\nthe program's last lines:\n" + "\n".join(recent))
            time.sleep(0.1)

    def wait_for(self, role=None, name=None, within=None, deadline_s=20, scrolled_away=False):
        def first():
            nodes = self.find_all(role, name, within, scrolled_away)
            return nodes[0] if nodes else None
        return self.wait(f"{role or 'a control'} named {getattr(name, 'pattern', name)!r}", first, deadline_s)

    def wait_for_enabled(self, role=None, name=None, within=None, deadline_s=20):
        """The first such control that takes input: a disabled one ignores a press without a word
        (the call buttons stay off for a moment after a call ends)."""
        def first():
            for node in self.find_all(role, name, within):
                try:
                    if node.getState().contains(self.pyatspi.STATE_ENABLED):
                        return node
                except Exception:
                    continue
            return None
        return self.wait(f"{role or 'a control'} named {getattr(name, 'pattern', name)!r} enabled", first, deadline_s)

    def extents(self, node):
        """Where `node` is drawn on the screen: (x, y, width, height)."""
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def wait_gone(self, role=None, name=None, deadline_s=20):
        self.wait(f"{role or 'a control'} named {getattr(name, 'pattern', name)!r} go",
                  lambda: not self.find_all(role, name), deadline_s)

    def dump(self, path):
        """Writes every showing node, indented by depth, with its role and name."""
        app = self.application()
        with open(path, "w", encoding="utf-8") as out:
            def walk(node, depth):
                out.write(f"{'  ' * depth}{self._role(node)}: {self._name(node)!r}\n")
                try:
                    count = node.childCount
                except Exception:
                    return
                for index in range(min(count, 2000)):
                    try:
                        child = node.getChildAtIndex(index)
                    except Exception:
                        continue
                    if child is not None and self._showing(child):
                        walk(child, depth + 1)
            if app is not None:
                walk(app, 0)

    def describe(self, limit=120):
        lines = []
        for node in self.nodes():
            name = self._name(node)
            if name:
                lines.append(f"  {self._role(node)}: {name!r}")
            if len(lines) >= limit:
                lines.append("  …")
                break
        return "\n".join(lines)

    # ---- acting ---------------------------------------------------------------------------------
    def press(self, node):
        """Presses a control as a keyboard user does: gives it the focus through its accessible
        action and presses Space. Qt Quick Controls 6.4 report their accessible press action as
        done without clicking, so the action serves only controls that cannot take the focus
        (those that handle Accessible.onPressAction themselves)."""
        action = node.queryAction()
        names = [action.getName(index).lower() for index in range(action.nActions)]
        focusable = node.getState().contains(self.pyatspi.STATE_FOCUSABLE)
        if "setfocus" in names:
            action.doAction(names.index("setfocus"))
            end = time.monotonic() + (10 if focusable else 2)
            while time.monotonic() < end and not node.getState().contains(self.pyatspi.STATE_FOCUSED):
                time.sleep(0.05)
            if node.getState().contains(self.pyatspi.STATE_FOCUSED):
                self.key(SPACE)
                return
        for wanted in ("press", "click", "activate", "toggle", "showmenu"):
            if wanted in names:
                action.doAction(names.index(wanted))
                return
        raise StepFailed(f"{self._role(node)} {self._name(node)!r} can be neither focused nor pressed: {names}")

    def focus(self, node):
        try:
            action = node.queryAction()
            names = [action.getName(index).lower() for index in range(action.nActions)]
            if "setfocus" in names:
                action.doAction(names.index("setfocus"))
                return
        except NotImplementedError:
            pass
        node.queryComponent().grabFocus()

    def set_text(self, node, text):
        """Types `text` into an (empty) editable field, as a person would: focus, then keys."""
        self.focus(node)
        self.wait("the field to take the keyboard focus",
                  lambda: node.getState().contains(self.pyatspi.STATE_FOCUSED), 10)
        self.type_text(text)
        self.wait(f"{text!r} in the field", lambda: self.text_of(node) == text, 10)

    def type_text(self, text):
        """Types into whatever has the keyboard focus."""
        for character in text:
            code = ord(character)
            # X keysyms: Latin-1 as is, the rest of Unicode above 0x1000000.
            keysym = code if 0x20 <= code <= 0xFF else 0x1000000 + code
            self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)

    def key(self, keysym):
        """Presses and releases one key (an X keysym, e.g. 0xff0d for Return)."""
        self.pyatspi.Registry.generateKeyboardEvent(keysym, None, self.pyatspi.KEY_SYM)

    def act(self, node, wanted):
        """Runs one of a control's own accessible actions by name ("toggle", "showmenu", …)."""
        action = node.queryAction()
        names = [action.getName(index).lower() for index in range(action.nActions)]
        if wanted not in names:
            raise StepFailed(f"{self._role(node)} {self._name(node)!r} offers no {wanted!r} action: {names}")
        action.doAction(names.index(wanted))

    @staticmethod
    def text_of(node):
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""


SPACE = 0x20
RETURN = 0xFF0D
ESCAPE = 0xFF1B


class Walk:
    """Runs named steps in order, a screenshot after each, and reports which passed."""

    def __init__(self, world, name, selected=None, skipped=()):
        self.world = world
        self.name = name
        self.steps = []
        self.selected = selected
        self.skipped = set(skipped)
        self.program = None
        self.tree = None

    def step(self, name):
        def register(function):
            self.steps.append((name, function))
            return function
        return register

    def check(self, name, function):
        """A part of a step that --skip can leave out on its own (a fault being mended elsewhere)."""
        if name in self.skipped:
            print(f"e2e {self.name}: check {name}: left out", flush=True)
            return None
        return function()

    def run(self):
        failures = 0
        for name, function in self.steps:
            if (self.selected and name not in self.selected) or name in self.skipped:
                print(f"e2e {self.name}: {name}: left out", flush=True)
                continue
            started = time.monotonic()
            try:
                function()
                if self.program is not None:
                    self.program.check_alive()
                    self.program.check_log()
            except StepFailed as failure:
                self._shot(name)
                self._tree(name)
                print(f"e2e {self.name}: {name}: FAILED after {time.monotonic() - started:.1f} s\n{failure}",
                      flush=True)
                return 1
            except Exception:
                details = traceback.format_exc()
                if self.program is not None:
                    try:
                        self.program.check_alive()
                    except StepFailed as ended:
                        details = str(ended)
                self._shot(name)
                self._tree(name)
                print(f"e2e {self.name}: {name}: FAILED\n{details}", flush=True)
                return 1
            self._shot(name)
            print(f"e2e {self.name}: {name}: passed in {time.monotonic() - started:.1f} s", flush=True)
        return failures

    def _tree(self, name):
        try:
            if self.tree is not None:
                self.tree.dump(os.path.join(self.world.screenshots, name + "-tree.txt"))
        except Exception as error:
            print(f"e2e {self.name}: no tree for {name}: {error}", flush=True)

    def _shot(self, name):
        try:
            self.world.screenshot(name)
        except Exception as error:
            print(f"e2e {self.name}: no screenshot for {name}: {error}", flush=True)
