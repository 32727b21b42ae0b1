#!/usr/bin/env python3
"""The pelora window for real, in a virtual X display (run under xvfb-run): the demo plays and its
pictures are the frames pelora-tool render makes, at their times; the settings dialog opens from the
keyboard and saves; a second file dropped while the first plays takes over; closing during playback
ends the process within a second with status 0; a failed allocation shows "mallocエラー" and ends with 1.
SIGTERM and SIGINT end it as a close does at any moment (idle, playing, the settings dialog or the save
question open), with nothing saved that a box would have saved; an X server that dies (each on a display
of its own) ends it within a second with status 1 and a line that says why; drops whose programs exit at
once leave it playing.

Usage: window_e2e.py PELORA PELORA_TOOL DEMO_DAT FAIL_ALLOC_LIBRARY OUT_DIR DEMO_DISC [UNITTEST_ARGUMENT...]
"""
import json
import os
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, Xatom, display, error, protocol

PELORA, TOOL, DEMO, FAIL_ALLOC, OUT, DISC = sys.argv[1:7]
WIDTH, HEIGHT = 320, 224


# A busy X server refuses a new connection now and then (its queue of connections waiting to be
# accepted is full); the tools' connections are tried again, as pelora tries its own.
CONNECT_TRIES = 20


def run(*args, **kwargs):
    for attempt in range(CONNECT_TRIES):
        done = subprocess.run(args, capture_output=True, **kwargs)
        message = done.stderr if isinstance(done.stderr, bytes) else done.stderr.encode()
        refused = done.returncode != 0 and re.search(b"[Cc]an't open display|unable to open X server", message)
        if not refused or attempt == CONNECT_TRIES - 1:
            break
        time.sleep(0.1)
    done.check_returncode()
    return done.stdout


def connect():
    for attempt in range(CONNECT_TRIES):
        try:
            return display.Display()
        except (error.DisplayConnectionError, ConnectionError):
            if attempt == CONNECT_TRIES - 1:
                raise
            time.sleep(0.1)


def rgb_of(png, crop=None):
    """The pixels of an image file (or a crop WxH+X+Y of it) as RGB bytes."""
    args = ["convert", png]
    if crop:
        args += ["-crop", crop, "+repage"]
    return run(*args, "-depth", "8", "rgb:-")


class Pelora:
    """One pelora process with a store of its own, and its window."""

    def __init__(self, work, *args, env=None, store_text=None):
        self.work = work
        self.store = os.path.join(work, "pelora.reg")
        if store_text is not None:
            with open(self.store, "w", encoding="utf-8") as f:
                f.write(store_text)
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work, XDG_PICTURES_DIR=work)
        environment.update(env or {})
        self.environment = environment
        self.started = time.monotonic()
        self.process = subprocess.Popen([PELORA, "--store", self.store, *args], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.window = self.find_window()

    def find_window(self, timeout=10.0):
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                   capture_output=True, text=True, env=self.environment).stdout.split()
            if found:
                return int(found[-1])
            if self.process.poll() is not None:
                raise AssertionError("pelora ended at start: " + self.process.stderr.read().decode())
            time.sleep(0.05)
        raise AssertionError("no pelora window appeared")

    def geometry(self):
        out = run("xdotool", "getwindowgeometry", "--shell", str(self.window), text=True, env=self.environment)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def title(self):
        return run("xdotool", "getwindowname", str(self.window), text=True, env=self.environment).strip()

    def picture(self, name):
        """A screenshot of the window's picture: the client area below the menu bar."""
        shot = os.path.join(self.work, name)
        run("import", "-window", str(self.window), shot, env=self.environment)
        width, height = self.geometry()
        return rgb_of(shot, f"{WIDTH}x{HEIGHT}+0+{height - HEIGHT}"), time.monotonic()

    def click(self, x, y, button=1):
        """A click at a point of the picture (client pixels below the menu bar)."""
        width, height = self.geometry()
        run("xdotool", "mousemove", "--window", str(self.window), str(x), str(height - HEIGHT + y), env=self.environment)
        time.sleep(0.2)
        run("xdotool", "click", str(button), env=self.environment)

    def ended_within(self, seconds, since):
        status = self.wait(seconds - (time.monotonic() - since))
        if status is None:
            return None, "pelora did not end within %g s" % seconds
        return status, self.process.stderr.read().decode()

    def keys(self, *keys):
        for key in keys:
            run("xdotool", "key", "--window", str(self.window), key, env=self.environment)
            time.sleep(0.15)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


def send_client_message(d, window, type_name, data):
    event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom(type_name),
                                         data=(32, (list(data) + [0] * 5)[:5]))
    window.send_event(event, event_mask=0)
    d.flush()


def close_window(window_id):
    """What a window manager does for the close box: WM_DELETE_WINDOW."""
    d = connect()
    window = d.create_resource_object("window", window_id)
    send_client_message(d, window, "WM_PROTOCOLS", [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime])
    # A round trip before the connection closes: the server drops the requests of a client that hangs
    # up before they were read, and the close would never reach the window.
    d.sync()
    d.close()


def drop_file(window_id, path, timeout=5.0):
    """Drops `path` on the window through the XDND protocol, as a file manager does."""
    d = connect()
    root = d.screen().root
    target = d.create_resource_object("window", window_id)
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    uri_list = d.intern_atom("text/uri-list")
    selection = d.intern_atom("XdndSelection")
    source.set_selection_owner(selection, X.CurrentTime)
    send_client_message(d, target, "XdndEnter", [source.id, 5 << 24, uri_list])
    geometry = target.get_geometry()
    position = root.translate_coords(target, geometry.width // 2, geometry.height // 2)
    send_client_message(d, target, "XdndPosition",
                        [source.id, 0, (position.x << 16) | position.y, X.CurrentTime,
                         d.intern_atom("XdndActionCopy")])
    dropped = finished = False
    until = time.monotonic() + timeout
    while not finished and time.monotonic() < until:
        if not d.pending_events():
            time.sleep(0.01)
            continue
        event = d.next_event()
        if event.type == X.ClientMessage and event.client_type == d.intern_atom("XdndStatus") and not dropped:
            dropped = True
            send_client_message(d, target, "XdndDrop", [source.id, 0, X.CurrentTime])
        elif event.type == X.SelectionRequest:
            data = ("file://" + path + "\r\n").encode()
            event.requestor.change_property(event.property, event.target, 8, data)
            notify = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                    selection=event.selection, target=event.target,
                                                    property=event.property)
            event.requestor.send_event(notify)
            d.flush()
        elif event.type == X.ClientMessage and event.client_type == d.intern_atom("XdndFinished"):
            finished = True
    d.sync()
    d.close()
    return finished


def drop_and_vanish(window_id):
    """Starts a drop on the window and exits at once, as a program that dies mid-drop: the window's
    answers then name a window that is gone."""
    d = connect()
    root = d.screen().root
    target = d.create_resource_object("window", window_id)
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    uri_list = d.intern_atom("text/uri-list")
    source.set_selection_owner(d.intern_atom("XdndSelection"), X.CurrentTime)
    send_client_message(d, target, "XdndEnter", [source.id, 5 << 24, uri_list])
    send_client_message(d, target, "XdndPosition", [source.id, 0, (10 << 16) | 10, X.CurrentTime,
                                                    d.intern_atom("XdndActionCopy")])
    send_client_message(d, target, "XdndDrop", [source.id, 0, X.CurrentTime])
    d.sync()
    d.close()


class OwnDisplay:
    """An X server of this test's own (with its own cookie), so that it can be killed."""

    def __init__(self, work):
        self.auth = os.path.join(work, "Xauthority")
        cookie = os.urandom(16).hex()
        # The server reads every cookie of its file; the client's entry names the number it is given.
        run("xauth", "-f", self.auth, "add", ":0", ".", cookie)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp", "-auth", self.auth], pass_fds=(write_end,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        run("xauth", "-f", self.auth, "add", ":" + number, ".", cookie)
        self.env = {"DISPLAY": ":" + number, "XAUTHORITY": self.auth}

    def kill(self):
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pelora-e2e-")

    def rendered_frames(self):
        """(time in ms, pixels) of every frame pelora-tool render presents of the demo."""
        frames = os.path.join(self.work, "frames")
        run(TOOL, "render", DEMO, "--out", frames)
        with open(os.path.join(frames, "timeline.json")) as f:
            timeline = json.load(f)
        return [(entry["timeMs"], rgb_of(os.path.join(frames, "%05d.png" % entry["frame"])))
                for entry in timeline if "frame" in entry]

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("PELORA_KEEP_SHOTS"):
            print("screenshots kept in", cls.work, file=sys.stderr)
        else:
            shutil.rmtree(cls.work, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def test_pictures_are_the_rendered_frames_at_their_times(self):
        frames = self.rendered_frames()
        def times_of(pixels):
            return [t for t, frame in frames if frame == pixels]
        pelora = Pelora(self.folder("play"), DEMO)
        try:
            self.assertEqual(pelora.geometry()[0], WIDTH)
            time.sleep(1.0)
            first, at_first = pelora.picture("first.png")
            time.sleep(1.0)
            second, at_second = pelora.picture("second.png")
            first_times, second_times = times_of(first), times_of(second)
            self.assertTrue(first_times, "the first screenshot is no rendered frame")
            self.assertTrue(second_times, "the second screenshot is no rendered frame")
            # A frame or two of timing slack (a frame of the demo lasts two to six ticks), and the time a
            # screenshot takes.
            elapsed = (at_second - at_first) * 1000
            self.assertTrue(any(abs((b - a) - elapsed) <= 250 for a in first_times for b in second_times),
                            f"frames at {first_times[:3]} and {second_times[:3]} ms, {elapsed:.0f} ms apart")
            self.assertEqual(pelora.title(), "PELORA - DEMO.DAT")
        finally:
            pelora.kill()

    def test_settings_dialog_opens_from_the_keyboard_and_saves(self):
        pelora = Pelora(self.folder("settings"))
        try:
            self.assertFalse(os.path.exists(pelora.store), "no store before the first save")
            pelora.keys("alt+o", "o")
            run("import", "-window", str(pelora.window), os.path.join(pelora.work, "dialog.png"))
            pelora.keys("Return")  # the default button, "終了"
            until = time.monotonic() + 3
            while not os.path.exists(pelora.store) and time.monotonic() < until:
                time.sleep(0.05)
            with open(pelora.store, encoding="utf-8-sig") as f:
                text = f.read()
            self.assertIn("[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]", text)
            self.assertIn('"Large"=dword:00000001', text)
            self.assertIn('"CdDrive"=dword:00000010', text)
        finally:
            pelora.kill()

    def test_a_second_drop_takes_over_and_close_during_playback_ends_at_once(self):
        work = self.folder("drop")
        second = os.path.join(work, "SECOND.DAT")
        shutil.copy(DEMO, second)
        # Closed while the second file waits for the first to end, and once it plays.
        for moment in ("during the hand-over", "while the second plays"):
            with self.subTest(moment=moment):
                pelora = Pelora(work, "--loop", DEMO)
                try:
                    time.sleep(0.5)
                    self.assertEqual(pelora.title(), "PELORA - DEMO.DAT")
                    self.assertTrue(drop_file(pelora.window, second), "the drop was not finished")
                    if moment == "while the second plays":
                        until = time.monotonic() + 5
                        while pelora.title() != "PELORA - SECOND.DAT" and time.monotonic() < until:
                            time.sleep(0.05)
                        self.assertEqual(pelora.title(), "PELORA - SECOND.DAT")
                    asked = time.monotonic()
                    close_window(pelora.window)
                    status = pelora.wait(1.0)
                    self.assertIsNotNone(status, "pelora did not end within a second of the close")
                    self.assertLess(time.monotonic() - asked, 1.0)
                    self.assertEqual(status, 0, pelora.process.stderr.read().decode())
                finally:
                    pelora.kill()

    STORE = ("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\n"
             "\"Large\"=dword:00000001\n\"CdDrive\"=dword:00000010\n")

    def reach(self, pelora, moment):
        """Brings the window to a moment: idle, playing, the settings dialog open, the save question open."""
        if moment == "the settings dialog":
            pelora.keys("alt+o", "o")  # only its 終了 stores the settings
        elif moment == "the save question":
            time.sleep(1.5)
            pelora.keys("space")  # the opening skipped
            time.sleep(3)
            pelora.keys("Escape")  # the choice's save/load dialog
            time.sleep(1.5)
            pelora.click(105, 74)  # SAVE of DATA2: "No.2にセーブします"
        time.sleep(0.7)

    def start_at(self, moment, work, env=None):
        args = {"idle": [], "playing": ["--loop", DEMO], "the settings dialog": [],
                "the save question": ["--play", "--disc", DISC]}[moment]
        pelora = Pelora(work, *args, env=env, store_text=self.STORE)
        self.reach(pelora, moment)
        self.assertIsNone(pelora.process.poll(), "pelora ended before the test")
        return pelora

    def assert_nothing_saved(self, pelora, moment):
        with open(pelora.store, encoding="utf-8-sig") as f:
            text = f.read()
        if moment == "the save question":
            # --disc remembers its folder at the start; the question's save is never made.
            self.assertNotIn("sav_", text)
        else:
            self.assertEqual(text, self.STORE, "the store was written")

    def test_signals_end_it_as_a_close_at_any_moment_with_nothing_saved(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            for moment in ("idle", "playing", "the settings dialog", "the save question"):
                with self.subTest(signal=number.name, moment=moment):
                    pelora = self.start_at(moment, self.folder("signal-%s-%s" % (number.name, moment[-5:])))
                    try:
                        asked = time.monotonic()
                        pelora.process.send_signal(number)
                        status, output = pelora.ended_within(1.0, asked)
                        self.assertEqual(status, 0, output)
                        self.assert_nothing_saved(pelora, moment)
                    finally:
                        pelora.kill()

    def test_a_lost_display_ends_it_within_a_second_saying_why(self):
        for moment in ("idle", "playing", "the settings dialog", "the save question", "a box of the playback"):
            with self.subTest(moment=moment):
                work = self.folder("lost-" + moment.replace(" ", "-"))
                server = OwnDisplay(work)
                try:
                    if moment == "a box of the playback":
                        wrong = os.path.join(work, "WRONG.TXT")
                        shutil.copy(DEMO, wrong)
                        pelora = Pelora(work, wrong, env=server.env, store_text=self.STORE)
                        time.sleep(1.0)  # "データファイルが違います." waits for its OK
                    else:
                        pelora = self.start_at(moment, work, env=server.env)
                    try:
                        asked = time.monotonic()
                        server.kill()
                        status, output = pelora.ended_within(1.0, asked)
                        self.assertEqual(status, 1, output)
                        self.assertIn("pelora: the display has gone away", output)
                        self.assertNotIn("terminate called", output)
                        self.assert_nothing_saved(pelora, moment)
                        # The store's lock file stays beside it once anything was written: it holds nothing.
                        left = [name for name in os.listdir(work) if name != "pelora.reg.lock"]
                        self.assertEqual(sorted(left), sorted(["Xauthority", "pelora.reg"] +
                                         (["WRONG.TXT"] if moment == "a box of the playback" else [])),
                                         "a file was left half-written")
                    finally:
                        pelora.kill()
                finally:
                    server.kill()

    def test_drops_whose_programs_exit_at_once_leave_it_playing(self):
        pelora = Pelora(self.folder("vanishing-drops"), "--loop", DEMO)
        try:
            time.sleep(0.5)
            for _ in range(50):
                drop_and_vanish(pelora.window)
            time.sleep(0.5)
            self.assertIsNone(pelora.process.poll(), pelora.process.stderr.read().decode()
                              if pelora.process.poll() is not None else "")
            self.assertEqual(pelora.title(), "PELORA - DEMO.DAT")
            asked = time.monotonic()
            close_window(pelora.window)
            status, output = pelora.ended_within(1.0, asked)
            self.assertEqual(status, 0, output)
        finally:
            pelora.kill()

    def test_exit_from_the_menu_ends_with_status_zero(self):
        pelora = Pelora(self.folder("menu-exit"), DEMO)
        try:
            time.sleep(0.3)
            pelora.keys("alt+f", "x")
            self.assertEqual(pelora.wait(2.0), 0)
        finally:
            pelora.kill()

    def test_without_a_display_it_says_why_and_ends_with_status_one(self):
        # No display named, and one that nobody serves (tried again for two seconds, as a busy one is).
        for name, says in ((None, "no display to open the window on"),
                           (":65535", "cannot connect to the display :65535")):
            with self.subTest(display=name):
                environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                environment.update({"SDL_AUDIODRIVER": "dummy"}, **({"DISPLAY": name} if name else {}))
                done = subprocess.run([PELORA, "--store", os.path.join(self.work, "none.reg")], env=environment,
                                      capture_output=True, text=True, timeout=10)
                self.assertEqual(done.returncode, 1)
                self.assertIn("pelora: " + says, done.stderr)

    def test_failed_allocation_shows_its_box_and_ends_with_status_one(self):
        pelora = Pelora(self.folder("malloc"), env={"LD_PRELOAD": FAIL_ALLOC})
        try:
            time.sleep(0.5)
            self.assertIsNone(pelora.process.poll(), "the box waits for its OK")
            # The OK ends the program at once: the window may be gone before xdotool sends the key's release.
            subprocess.run(["xdotool", "key", "--window", str(pelora.window), "Return"], capture_output=True)
            self.assertEqual(pelora.wait(3.0), 1)
        finally:
            pelora.kill()


if __name__ == "__main__":
    # Arguments after the six are unittest's own, e.g. -k hand_over to run one test again and again.
    unittest.main(argv=sys.argv[:1] + sys.argv[7:], verbosity=2)
