#!/usr/bin/env python3
"""Fast-forward and the volume dialog in the pelora window for real, in a virtual X display (run under
xvfb-run): with the fast-forward key held, the pictures are the frames pelora-tool render makes, at four
times their pace; after it is let go, at their own pace again. The volume dialog opens from the options
menu, its screenshot is kept, and its keys and its "閉じる" store the volume.

Usage: fast_forward_e2e.py PELORA PELORA_TOOL DEMO_DAT [UNITTEST_ARGUMENT...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PELORA, TOOL, DEMO = sys.argv[1:4]
WIDTH, HEIGHT = 320, 224


def run(*args, **kwargs):
    for attempt in range(20):
        done = subprocess.run(args, capture_output=True, **kwargs)
        if done.returncode == 0 or b"open display" not in (done.stderr if isinstance(done.stderr, bytes) else done.stderr.encode()):
            break
        time.sleep(0.1)
    done.check_returncode()
    return done.stdout


def rgb_of(png, crop=None):
    args = ["convert", png] + (["-crop", crop, "+repage"] if crop else [])
    return run(*args, "-depth", "8", "rgb:-")


class Pelora:
    def __init__(self, work, *args, store_text=None):
        self.work = work
        self.store = os.path.join(work, "pelora.reg")
        if store_text is not None:
            with open(self.store, "w", encoding="utf-8") as f:
                f.write(store_text)
        self.env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work, XDG_PICTURES_DIR=work)
        self.process = subprocess.Popen([PELORA, "--store", self.store, *args], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        until = time.monotonic() + 10
        self.window = None
        while self.window is None and time.monotonic() < until:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.window = int(found[-1])
            elif self.process.poll() is not None:
                raise AssertionError("pelora ended at start: " + self.process.stderr.read().decode())
            else:
                time.sleep(0.05)
        if self.window is None:
            raise AssertionError("no pelora window appeared")

    def height(self):
        out = run("xdotool", "getwindowgeometry", "--shell", str(self.window), text=True)
        return int(dict(line.split("=", 1) for line in out.split())["HEIGHT"])

    def shot(self, name):
        path = os.path.join(self.work, name)
        run("import", "-window", str(self.window), path)
        return path

    def picture(self, name):
        taken = time.monotonic()
        path = self.shot(name)
        return rgb_of(path, f"{WIDTH}x{HEIGHT}+0+{self.height() - HEIGHT}"), taken

    def key(self, action, key):
        run("xdotool", action, "--window", str(self.window), key)

    def keys(self, *keys):
        for key in keys:
            self.key("key", key)
            time.sleep(0.2)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()


class FastForwardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pelora-ff-e2e-")
        frames = os.path.join(cls.work, "frames")
        run(TOOL, "render", DEMO, "--out", frames)
        with open(os.path.join(frames, "timeline.json")) as f:
            timeline = json.load(f)
        cls.frames = [(e["timeMs"], rgb_of(os.path.join(frames, "%05d.png" % e["frame"]))) for e in timeline if "frame" in e]

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("PELORA_KEEP_SHOTS"):
            print("screenshots kept in", cls.work, file=sys.stderr)
        else:
            shutil.rmtree(cls.work, ignore_errors=True)

    def times_of(self, pixels):
        times = [t for t, frame in self.frames if frame == pixels]
        self.assertTrue(times, "a screenshot is no rendered frame")
        return times

    def pace(self, first, second):
        """The show time between two screenshots over the real time between them (the nearest pair)."""
        (a_pixels, at_a), (b_pixels, at_b) = first, second
        elapsed = (at_b - at_a) * 1000
        gaps = [b - a for a in self.times_of(a_pixels) for b in self.times_of(b_pixels) if b > a]
        self.assertTrue(gaps, "the second screenshot is no later frame")
        return gaps, elapsed

    def test_a_held_key_shows_the_frames_at_four_times_their_pace(self):
        work = os.path.join(self.work, "held")
        os.makedirs(work)
        # The messages on screen off ("速度: 4x" would stand over the picture): the screenshots are the frames.
        quiet = ("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]\r\n"
                 '"PeloraNotices"=dword:00000000\r\n')
        pelora = Pelora(work, DEMO, store_text=quiet)
        try:
            time.sleep(1.0)
            pelora.key("keydown", "Tab")
            time.sleep(0.3)
            first = pelora.picture("fast-1.png")
            time.sleep(1.5)
            second = pelora.picture("fast-2.png")
            gaps, elapsed = self.pace(first, second)
            # Four times the real time between the screenshots, with a frame's slack (a demo frame lasts
            # up to six ticks, 4 x 100 ms at this pace) and the time a screenshot takes.
            self.assertTrue(any(abs(g - 4 * elapsed) <= 4 * 250 for g in gaps),
                            f"{sorted(gaps)[:3]} ms of show in {elapsed:.0f} ms: not 4x")
            pelora.key("keyup", "Tab")
            time.sleep(0.3)
            third = pelora.picture("normal-1.png")
            time.sleep(1.5)
            fourth = pelora.picture("normal-2.png")
            gaps, elapsed = self.pace(third, fourth)
            self.assertTrue(any(abs(g - elapsed) <= 250 for g in gaps),
                            f"{sorted(gaps)[:3]} ms of show in {elapsed:.0f} ms after the key: not 1x")
        finally:
            pelora.kill()

    def test_the_volume_dialog_and_keys_store_the_volume(self):
        work = os.path.join(self.work, "volume")
        os.makedirs(work)
        pelora = Pelora(work)
        try:
            pelora.keys("F5", "F5", "F9")  # the voices 20 % down, muted
            pelora.keys("alt+o", "v")
            pelora.shot("volume-dialog.png")
            pelora.keys("Return")  # the default button, "閉じる"
            until = time.monotonic() + 3
            text = ""
            while time.monotonic() < until and '"SoundMute"=dword:00000001' not in text:
                if os.path.exists(pelora.store):
                    with open(pelora.store, encoding="utf-8-sig") as f:
                        text = f.read()
                time.sleep(0.05)
            self.assertIn('"VoiceVolume"=dword:00000050', text)
            self.assertIn('"MusicVolume"=dword:00000064', text)
            self.assertIn('"SoundMute"=dword:00000001', text)
        finally:
            pelora.kill()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
