"""A private X server and the few things a user does with a window: find it,
click, type, copy, look at it, close it."""
import ctypes
import ctypes.util
import os
import select
import subprocess
import time


def poll(timeout, interval=0.2):
    """Yields until `timeout` seconds have passed, pausing between turns: the
    caller breaks out once its condition holds."""
    deadline = time.monotonic() + timeout
    while True:
        yield
        if time.monotonic() >= deadline:
            return
        time.sleep(interval)


class Xvfb:
    """Xvfb on a free display number; stops when the test ends."""

    def __init__(self, width=1280, height=800):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def env(self):
        return {"DISPLAY": self.display}

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Desktop:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.window = None  # the program's, once found: the one that answers pings
        self._pinger = None

    def run(self, *args, timeout=30):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout, check=True).stdout

    def find_window(self, name, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(["xdotool", "search", "--name", f"^{name}$"], env=self.env,
                                    capture_output=True, text=True)
            ids = result.stdout.split()
            if ids:
                self.window = ids[0]
                return ids[0]
            time.sleep(0.2)
        raise AssertionError(f"no window named {name!r} appeared")

    def geometry(self, window):
        """(x, y, width, height) of the window's inner area on the screen."""
        values = {}
        for line in self.run("xdotool", "getwindowgeometry", "--shell", window).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def synced(self, frames=1):
        """Waits until the program's event loop has taken in everything sent
        so far and gone on for `frames` frames: each ping is answered by the
        loop's next look at its events, which comes after a whole frame.
        False when the program does not answer pings (then nothing waits)."""
        if self._pinger is None:
            self._pinger = Pinger(self.display, int(self.window))
        return all(self._pinger.ping() for _ in range(frames))

    def click(self, window, x, y):
        # Real (XTEST) events: with no window manager the keyboard follows the pointer.
        self.run("xdotool", "mousemove", "--window", window, str(x), str(y))
        if self.synced():
            # The toolkit reads the pointer's place when a frame begins, so the
            # button stays down for a frame there, and the pointer stays until
            # the frame that sees the release is over and one more is drawn
            # (a list opened by the click shows from its second frame).
            self.run("xdotool", "mousedown", "1")
            self.synced()
            self.run("xdotool", "mouseup", "1")
            self.synced(3)
            return
        time.sleep(0.2)
        self.run("xdotool", "click", "1")
        time.sleep(0.3)

    def key(self, *keys):
        if self.synced():
            # A key pressed and released between two frames is never seen:
            # each stays down until a frame has begun with it down.
            for chord in keys:
                self.run("xdotool", "keydown", chord)
                self.synced()
                self.run("xdotool", "keyup", chord)
            return
        self.run("xdotool", "key", "--delay", "80", *keys)
        time.sleep(0.3)

    def type(self, text):
        # Characters are queued by the toolkit, not lost between frames.
        self.run("xdotool", "type", "--delay", "60", text, timeout=120)
        if not self.synced():
            time.sleep(0.3)

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=10)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None

    def clear_clipboard(self):
        subprocess.run(["xclip", "-i", "-selection", "clipboard", "-loops", "1"], input=b"", env=self.env,
                       timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def set_clipboard(self, text):
        """Offers `text` as the clipboard, as a program a user copied from
        would; xclip stays in the background serving it."""
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode("utf-8"), env=self.env,
                       timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def copied(self, *keys, accept=bool, timeout=60):
        """Empties the clipboard, presses keys that copy, and waits for the
        clipboard to hold text that `accept` takes. None if none came."""
        self.clear_clipboard()
        self.key(*keys)
        return self.wait_for_clipboard(accept, timeout)

    def wait_for_clipboard(self, accept=bool, timeout=60):
        """The clipboard's text once `accept` holds for it (it was emptied
        before: any text by default); None if it never does."""
        for _ in poll(timeout):
            text = self.clipboard()
            if text is not None and accept(text):
                return text
        return None

    def screenshot(self, path, window="root"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", window, path)

    def close(self, window):
        """Asks the window to close, as a window manager's close button does."""
        send_delete_window(self.display, int(window))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class Pinger:
    """Sends _NET_WM_PING to a window and waits for the answer, which its
    program sends to the root window from its event loop (GLFW's and Wine's
    both do). A program that never answers is not pinged again."""

    TIMEOUT = 60

    def __init__(self, display_name, window):
        self.x11 = _xlib()
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.window = window
        # A window gone before its ping is the test's failure to report, not
        # Xlib's default of ending the process.
        self.x11.XSetErrorHandler(_IGNORE_X_ERRORS)
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.x11.XSelectInput(self.display, self.root, 0x80000)  # SubstructureNotifyMask
        self.protocols = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", False)
        self.ping_atom = self.x11.XInternAtom(self.display, b"_NET_WM_PING", False)
        self.answers = True
        self.count = 0

    def ping(self):
        if not self.answers:
            return False
        self.count += 1
        event = _ClientMessage()
        event.type = 33  # ClientMessage
        event.window = self.window
        event.message_type = self.protocols
        event.format = 32
        event.data[0] = self.ping_atom
        event.data[1] = self.count  # stands for the time stamp; comes back as it went
        event.data[2] = self.window
        self.x11.XSendEvent(self.display, self.window, False, 0, ctypes.byref(event))
        self.x11.XFlush(self.display)
        deadline = time.monotonic() + self.TIMEOUT
        reply = _ClientMessage()
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(reply))
                if (reply.type == 33 and reply.message_type == self.protocols and reply.data[0] == self.ping_atom
                        and reply.data[1] == self.count):
                    return True
            left = deadline - time.monotonic()
            if left <= 0:
                self.answers = False
                return False
            select.select([self.x11.XConnectionNumber(self.display)], [], [], left)


_IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    return x11


def send_delete_window(display_name, window):
    x11 = _xlib()
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        event = _ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window, False, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
