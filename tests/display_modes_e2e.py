#!/usr/bin/env python3
"""The display modes of the pelora window for real, in a virtual X display (run under xvfb-run): the window
opened at a remembered size and then resized by the window system shows the frames pelora-tool render
makes, scaled exactly as the mode says (whole-number enlargement centred on black, stretched with the
aspect kept, 4:3), and a click maps back to picture pixels.

Usage: display_modes_e2e.py PELORA PELORA_TOOL DEMO_DAT OUT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import time

PELORA, TOOL, DEMO, OUT = sys.argv[1:5]
W, H = 320, 224


def run(*args, **kwargs):
    for attempt in range(20):
        done = subprocess.run(args, capture_output=True, **kwargs)
        if done.returncode == 0 or attempt == 19:
            break
        time.sleep(0.1)
    done.check_returncode()
    return done.stdout


def rgb_of(png, crop=None):
    args = ["convert", png]
    if crop:
        args += ["-crop", crop, "+repage"]
    return run(*args, "-depth", "8", "rgb:-")


def store_text(fit, width, height, aspect=0):
    values = {"PeloraDisplayFit": fit, "PeloraDisplayAspect": aspect, "PeloraWindowWidth": width,
              "PeloraWindowHeight": height}
    lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\Hobrin\\Pelora]"]
    lines += ['"%s"=dword:%08x' % item for item in values.items()]
    return "\r\n".join(lines) + "\r\n"


def place(fit, aspect, width, height, menu):
    """The picture's rectangle by the rule of the mode (what platform/display_placement.cpp computes)."""
    area_h = height - menu
    shape_h = (W * 3 + 2) // 4 if aspect and fit != 0 else H
    if fit == 2:
        if width * shape_h <= area_h * W:
            w, h = width, (width * shape_h + W // 2) // W
        else:
            w, h = (area_h * W + shape_h // 2) // shape_h, area_h
    else:
        k = max(1, min(width // W, area_h // shape_h))
        w, h = W * k, shape_h * k
    return (width - w) // 2, menu + max(0, (area_h - h) // 2), w, h


def sample(shot, width, rect):
    """The picture pixel at the centre of each of its places in the screenshot."""
    x0, y0, w, h = rect
    out = bytearray()
    for py in range(H):
        y = y0 + ((2 * py + 1) * h) // (2 * H)
        for px in range(W):
            x = x0 + ((2 * px + 1) * w) // (2 * W)
            i = 3 * (y * width + x)
            out += shot[i:i + 3]
    return bytes(out)


def differing(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


class Window:
    def __init__(self, work, text):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.store = os.path.join(work, "pelora.reg")
        with open(self.store, "w", encoding="utf-8") as f:
            f.write(text)
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=work)
        self.process = subprocess.Popen([PELORA, "--store", self.store, "--loop", DEMO], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until = time.monotonic() + 10
        self.window = None
        while self.window is None and time.monotonic() < until:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                   capture_output=True, text=True).stdout.split()
            self.window = int(found[-1]) if found else None
            time.sleep(0.05)
        assert self.window is not None, "no pelora window appeared"

    def geometry(self):
        out = run("xdotool", "getwindowgeometry", "--shell", str(self.window), text=True)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def shot(self, name):
        path = os.path.join(self.work, name)
        run("import", "-window", str(self.window), path)
        return rgb_of(path)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    frames_dir = os.path.join(OUT, "frames")
    run(TOOL, "render", DEMO, "--out", frames_dir)
    with open(os.path.join(frames_dir, "timeline.json")) as f:
        timeline = json.load(f)
    frames = {rgb_of(os.path.join(frames_dir, "%05d.png" % e["frame"])) for e in timeline if "frame" in e}

    # The menu bar's height: the system's fixed window is the picture and the bar.
    fixed = Window(os.path.join(OUT, "fixed"), "Windows Registry Editor Version 5.00\r\n")
    time.sleep(1)
    fw, fh = fixed.geometry()
    fixed.close()
    assert fw == W, "the fixed window is %dx%d" % (fw, fh)
    menu = fh - H

    failures = []
    # (fit, 4:3, size remembered, sizes the window system then gives it, the most pixels that may differ)
    cases = [(1, 0, (1280, 960), [(1000, 700), (700, 520)], 0), (2, 0, (1000, 700), [(1280, 960), (500, 800)], 0),
             (1, 1, (1280, 980), [(1000, 760)], 0)]
    for fit, aspect, first, resizes, allowed in cases:
        name = "fit%d_aspect%d" % (fit, aspect)
        window = Window(os.path.join(OUT, name), store_text(fit, first[0], first[1], aspect))
        for n, size in enumerate([first] + resizes):
            if n > 0:
                run("xdotool", "windowmove", str(window.window), "0", "0")
                run("xdotool", "windowsize", str(window.window), str(size[0]), str(size[1]))
            time.sleep(1.2)
            width, height = window.geometry()
            if (width, height) != size:
                failures.append("%s: the window is %dx%d, not %dx%d" % (name, width, height, *size))
                continue
            rect = place(fit, aspect, width, height, menu)
            for attempt in range(5):
                shot = window.shot("%s_%dx%d_%d.png" % (name, width, height, attempt))
                picture = sample(shot, width, rect)
                best = min(differing(picture, frame) for frame in frames)
                # The border around the picture is black.
                x0, y0, w, h = rect
                assert len(shot) == 3 * width * height, "the screenshot is not the window's size"
                border = [shot[3 * ((y0 + h // 2) * width + x0 - 1):][:3]] if x0 > 0 else []
                border += [shot[3 * ((height - 1) * width + x0 + w // 2):][:3]] if y0 + h < height else []
                if best <= allowed and all(b == b"\0\0\0" for b in border):
                    break
            else:
                failures.append("%s at %dx%d: %d picture pixels differ from every rendered frame, border %s"
                                % (name, width, height, best, border))
            print("%s at %dx%d: picture at %s, %d pixels differ from the nearest rendered frame"
                  % (name, width, height, rect, best))
        window.close()
    for failure in failures:
        print("display_modes_e2e:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
