#!/usr/bin/python3
"""Smoke run of a Windows build's game under Wine, driven as a person would.

    /usr/bin/python3 tools/wine-smoke.py i686|x86_64

Needs a display (tools/run-wine-tests.sh runs it under Xvfb), xdotool and
ImageMagick, and the Linux build's game (build/ui/gomoku, or the path in
GOMOKU_LINUX_GAME). On one display it
  1. starts gomoku.exe, waits for its first complete paint and compares the
     client area with the Linux game's first frame, pixel for pixel;
  2. plays a few moves against the computer with mouse clicks;
  3. plays a network game on loopback, gomoku.exe hosting and the Linux
     game as the guest.
The frames are kept in build-win-ARCH/smoke/ for a look afterwards. Every
wait is for a condition, with a generous limit.

Only ASCII is typed. Chinese typed with xdotool into the Windows game under
Wine arrives as "?" (two for each character: "ab你好" becomes "ab????"),
in the address box as in the chat box. The address box is the system's
own EDIT control, created with CreateWindowExA and not subclassed, so no
code of the game lies between the keyboard and that text: it is Wine's
keyboard path, not ours. The game's own character path (GBK through
WM_CHAR) is tested on Linux by the panel and chat tests, and Chinese sent
from a Linux peer shows correctly in the Windows game.
"""
import atexit
import glob
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARCH = sys.argv[1] if len(sys.argv) > 1 else "x86_64"
BUILD = os.path.join(ROOT, "build-win-" + ARCH)
OUT = os.path.join(BUILD, "smoke")
LINUX_GAME = os.environ.get("GOMOKU_LINUX_GAME", os.path.join(ROOT, "build", "ui", "gomoku"))
WINDOWS_GAME = os.path.join(BUILD, "ui", "gomoku.exe")

CLIENT_W, CLIENT_H = 648, 515  # the main window's client area
START, OPTIONS = (550, 200), (550, 280)  # menu buttons
NETWORK_MODE, GUEST_ROLE, RETURN = (464, 163), (354, 213), (70, 462)
ADDRESS_BOX = (570, 214)
CLOSE_BOX = (631, 16)
WAIT = 90  # seconds for anything to happen (Wine under load is slow)


def fail(message):
    print("wine-smoke: FAILED: " + message, file=sys.stderr)
    if os.path.isdir(OUT):
        # The whole display, for what the check did not foresee, a few
        # times over two seconds: while a game's window thread runs, its
        # last stone blinks (500 ms shown, 500 ms hidden), so frames that
        # never change point to a thread that is stuck.
        for n in range(5):
            subprocess.run(["import", "-window", "root", os.path.join(OUT, f"failure-display-{n}.png")],
                           capture_output=True)
            time.sleep(0.4)
    sys.exit(1)


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.2)


def xdotool(*args):
    result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else ""


def visible_windows():
    return set(xdotool("search", "--onlyvisible", "--class", ".").split())


class Game:
    """One game process and its top-level window."""

    def __init__(self, name, argv, env):
        self.name = name
        before = visible_windows()
        self.log = open(os.path.join(OUT, name + ".log"), "w")
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        atexit.register(self.close)  # also when a check fails

        def new_window():
            if self.process.poll() is not None:
                fail(f"{name} ended (status {self.process.returncode}) before showing a window")
            for window in visible_windows() - before:
                geometry = self.geometry(window)
                if geometry and geometry[2] >= CLIENT_W and geometry[3] >= CLIENT_H:
                    return window
            return None

        self.window = wait_for(new_window, name + "'s main window")

    @staticmethod
    def geometry(window):
        fields = {}
        for line in xdotool("getwindowgeometry", "--shell", window).split():
            key, _, value = line.partition("=")
            fields[key] = int(value)
        if not fields:
            return None
        return fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]

    def origin(self):
        # The client area sits in the middle of the window (a border of
        # equal width all round, or none).
        x, y, w, h = self.geometry(self.window)
        return x + (w - CLIENT_W) // 2, y + (h - CLIENT_H) // 2

    def shot(self):
        x, y = self.origin()
        return subprocess.run(["import", "-window", "root", "-crop", f"{CLIENT_W}x{CLIENT_H}+{x}+{y}", "+repage",
                               "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout

    def steady_shot(self, what):
        """The frame once painting has finished: two captures alike, not blank."""
        previous = [None]

        def steady():
            frame = self.shot()
            alike = frame == previous[0] and len(set(frame[::997])) > 8
            previous[0] = frame
            return frame if alike else None

        return wait_for(steady, f"{self.name}: {what}")

    def click(self, point):
        """A press and release at a person's pace. The game reads the pointer
        (GetCursorPos) when it handles a press, so the pointer arrives as a
        hand brings it, from a few pixels away, and stays put for a while
        afterwards rather than racing on to the next place. (Wine learns
        where the pointer is from its motion over Wine's own windows: a
        single jump into its window from another program's leaves its
        position where it last saw it, and the press lands there.)"""
        x, y = self.origin()
        xdotool("mousemove", "--sync", x + point[0] + 3, y + point[1] + 3)
        time.sleep(0.3)
        xdotool("mousemove", "--sync", x + point[0], y + point[1])
        time.sleep(0.3)
        xdotool("mousedown", "1")
        time.sleep(0.1)
        xdotool("mouseup", "1")
        time.sleep(1.0)

    def type_text(self, text):
        xdotool("type", "--delay", 60, text)

    def move_to(self, x, y):
        xdotool("windowmove", "--sync", self.window, x, y)

    def quit(self):
        """Closes the game as a player does, with its close box, and checks
        that it ends by itself and reports success."""
        self.click(CLOSE_BOX)
        try:
            status = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            fail(f"{self.name} did not end after its close box was pressed")
        if status != 0:
            fail(f"{self.name} ended with status {status} after its close box was pressed")
        self.close()

    def close(self):
        if self.log.closed:
            return
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def save(frame, name):
    subprocess.run(["convert", "-size", f"{CLIENT_W}x{CLIENT_H}", "-depth", "8", "rgb:-",
                    os.path.join(OUT, name + ".png")], input=frame, check=True)


# The status plaque's three lines are text in the system's own edit controls,
# which Wine draws in its own font: those rectangles (client coordinates,
# right and bottom edges out) are left out of a comparison of whole frames.
STATUS_LINES = [(476, 47, 626, 65), (509, 77, 626, 95), (476, 104, 626, 122)]


def in_status_line(i):
    x, y = (i // 3) % CLIENT_W, (i // 3) // CLIENT_W
    return any(left <= x < right and top <= y < bottom for left, top, right, bottom in STATUS_LINES)


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3] and not in_status_line(i))


def stone_cell(frame, x, y):
    """The 25 x 25 square of board point (x, y)."""
    cx, cy = point_centre(x, y)
    rows = []
    for row in range(cy - 12, cy + 13):
        start = (row * CLIENT_W + cx - 12) * 3
        rows.append(frame[start:start + 25 * 3])
    return b"".join(rows)


def point_centre(x, y):
    return 43 + 28 * x, 77 + 28 * y


def changed_points(base, frame, rows=15):
    return {(x, y) for y in range(rows) for x in range(15) if stone_cell(base, x, y) != stone_cell(frame, x, y)}


# In a network game the message panel comes and goes over the board's last
# rows (connection notices, chat, the ticker): only the rows above it are
# compared there.
ROWS_ABOVE_PANEL = 12


def windows_env():
    env = dict(os.environ)
    env["GOMOKU_WINE_BUILD"] = BUILD
    return env


# The games keep their settings (the mode, the role, the address) from one
# start to the next: every game here starts from none, as on a new machine,
# and leaves the user's own alone.
def start_windows_game():
    prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wine-prefix"))
    for folder in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "gomoku")):
        shutil.rmtree(folder)
    return Game("windows-" + ARCH, ["bash", os.path.join(ROOT, "tools", "wine-run.sh"), ARCH, WINDOWS_GAME],
                windows_env())


def start_linux_game():
    env = dict(os.environ)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.pop("SDL_VIDEODRIVER", None)  # the real X display, not offscreen
    config = os.path.join(OUT, "linux-config")
    shutil.rmtree(config, ignore_errors=True)
    os.makedirs(config)
    env["XDG_CONFIG_HOME"] = config
    return Game("linux", [LINUX_GAME], env)


def first_frames():
    linux = start_linux_game()
    reference = linux.steady_shot("first complete paint")
    save(reference, "linux-first-frame")
    linux.close()
    windows = start_windows_game()
    frame = windows.steady_shot("first complete paint")
    save(frame, ARCH + "-first-frame")
    differing = differing_pixels(reference, frame)
    print(f"wine-smoke: {ARCH}: first frame differs from the Linux build's in {differing} pixels")
    if differing:
        fail("the first frames differ (see " + OUT + ")")
    return windows


def game_against_computer(game):
    game.click(START)
    base = game.steady_shot("a new game")
    mine = []
    for point in [(7, 7), (3, 11), (11, 3), (1, 1)]:
        if len(mine) == 3:
            break
        if point in changed_points(base, game.shot()):
            continue  # the computer took it
        mine.append(point)
        game.click(point_centre(*point))

        def answered():
            # Each of our stones is answered by one of the computer's.
            frame = game.steady_shot("a move")
            points = changed_points(base, frame)
            return frame if point in points and len(points) == 2 * len(mine) else None

        frame = wait_for(answered, f"our stone at {point} and the computer's reply")
    save(frame, ARCH + "-against-computer")
    theirs = sorted(changed_points(base, frame) - set(mine))
    print(f"wine-smoke: {ARCH}: played {mine} against the computer, which answered {theirs}")


def network_game():
    host = start_windows_game()
    host.steady_shot("first complete paint")
    host.click(OPTIONS)
    host.steady_shot("the options screen")
    host.click(NETWORK_MODE)  # the host role is chosen from the start
    host.steady_shot("network mode")
    host.click(RETURN)
    host.steady_shot("the board screen")
    host.click(START)
    host_base = host.steady_shot("hosting")

    guest = start_linux_game()
    guest.move_to(0, 0)  # beside the host's window
    wait_for(lambda: guest.origin()[0] < 20, "the guest's window to move aside")
    guest.steady_shot("first complete paint")
    guest.click(OPTIONS)
    guest.steady_shot("the options screen")
    guest.click(NETWORK_MODE)
    guest.steady_shot("network mode")
    guest.click(GUEST_ROLE)
    guest.steady_shot("the address box")
    guest.click(ADDRESS_BOX)
    xdotool("key", "End")
    for _ in range(20):
        xdotool("key", "BackSpace")
    guest.type_text("127.0.0.1")
    guest.click(RETURN)
    guest.steady_shot("the board screen")
    guest.click(START)
    guest_base = guest.steady_shot("joining")

    moves = [(host, (7, 7)), (guest, (8, 8)), (host, (7, 8)), (guest, (9, 9))]
    for count, (player, point) in enumerate(moves, start=1):
        player.click(point_centre(*point))
        for side, base in ((host, host_base), (guest, guest_base)):

            def shown():
                frame = side.steady_shot("a move")
                save(frame, f"{ARCH}-network-{side.name}")  # the last one seen, if this fails
                points = changed_points(base, frame, ROWS_ABOVE_PANEL)
                return point in points and len(points) == count

            wait_for(shown, f"the stone at {point} on the {side.name} game")
    print(f"wine-smoke: {ARCH}: network game, Windows host and Linux guest: {[p for _, p in moves]} on both")
    guest.quit()
    host.quit()


def main():
    os.makedirs(OUT, exist_ok=True)
    for path in (LINUX_GAME, WINDOWS_GAME):
        if not os.path.exists(path):
            fail(path + " is missing")
    game = first_frames()
    game_against_computer(game)
    game.quit()
    network_game()
    print(f"wine-smoke: {ARCH}: passed")


if __name__ == "__main__":
    main()
