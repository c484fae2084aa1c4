"""The real window under Xvfb: sondo started with no arguments, a loopback
URL typed into the field, Enter, and the result text read back the way a user
could (select all in the result area, copy, paste elsewhere); "Copy JSON"
against the console's JSON; the "Error: All requests failed" path with its
cause; the history after three requests, as a list at the minimum size and as
a side column when larger; a redirect chain with "Redirect" and "Trace"
ticked, against the console's --verbose text; closing the window, and the window error without a
display. Screenshots of each state go to the directory given as argument."""
import json
import os
import re
import socket
import subprocess
import sys
import time
import unittest

from program import COMMAND as SONDO_COMMAND, UNDER_WINE
from window_x11 import Desktop, Xvfb, poll

ARTIFACTS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.getcwd(), "test-artifacts", "window")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "fixtures", "http_fixture.py")

# Inner-area points of the widgets in the 960 x 600 window.
URL_FIELD = (250, 30)
RESULT_AREA = (480, 300)
REQUEST_BUTTON = (864, 30)
REDIRECT_BOX = (643, 30)
TRACE_BOX = (777, 30)
# The toolbar above the summary rows: "Copy JSON", then "History".
COPY_JSON_BUTTON = (45, 78)
HISTORY_BUTTON = (128, 78)
# In the history list opened from the button, the n-th row (from 0).
def history_row(n):
    return (300, 93 + 20 * n)
# How long the window may take to show what a click or key did before it
# counts as lost and is made again.
SLOW = 60


def parses_as_json(text):
    try:
        json.loads(text)
        return True
    except ValueError:
        return False


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sondo_env(extra=None):
    env = {k: v for k, v in os.environ.items()
           if not k.lower().endswith("_proxy") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # Nothing leaves loopback: no echo services, DNS to a port nobody answers.
    env.update(SONDO_ECHO_URLS="", SONDO_DNS_SERVERS=f"127.0.0.1:{closed_port()}")
    env.update(extra or {})
    return env


def without_varying_headers(text):
    """The report minus the headers that differ from one request to the next."""
    return [line for line in text.split("\n") if not re.match(r"(?i)(date|x-connection): ", line)]


def without_varying_trace_lines(text):
    """The report and its trace minus what differs from one run to the next:
    those headers, timings, sizes of a head holding them, connection reuse."""
    varying = r"(?i)(  header +)?(date|x-connection): |  \S.* ms  |  (response head bytes|new connection)  "
    return [line for line in text.split("\n") if not re.match(varying, line)]


def json_without_varying_headers(text):
    """The JSON document's lines minus those same headers."""
    return [line for line in text.split("\n") if not re.match(r'\s*"(date|x-connection)": ', line)]


class WindowWithoutDisplay(unittest.TestCase):
    def test_gui_error_and_status_1(self):
        for args in ([], ["--quiet"]):
            result = subprocess.run([*SONDO_COMMAND, *args], env=sondo_env(), capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertTrue(result.stderr.startswith("GUI error: "), result.stderr)
            self.assertTrue(result.stderr.endswith("\n"))
            self.assertEqual(result.stdout, "")


class WindowUnderXvfb(unittest.TestCase):
    def setUp(self):
        self.xvfb = Xvfb(1280, 800)
        self.addCleanup(self.xvfb.stop)
        self.desktop = Desktop(self.xvfb.display)
        self.server = subprocess.Popen([sys.executable, FIXTURE, "--until-stdin-closes"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_server)
        self.port = int(self.server.stdout.readline())
        self.stderr_path = os.path.join(ARTIFACTS, "sondo-stderr.txt")
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.stderr_file = open(self.stderr_path, "w+", encoding="utf-8")
        self.addCleanup(self.stderr_file.close)
        # Mesa's software OpenGL driver leaves a few allocations behind when
        # it is unloaded, with no symbols left to name them; the program's own
        # code is leak-checked by the screenless frame tests instead.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        self.env = sondo_env(dict(self.xvfb.env(), ASAN_OPTIONS=asan))
        self.shown = None  # the result area's text when last seen for sure
        self.sondo = subprocess.Popen(SONDO_COMMAND, env=self.env, stdout=subprocess.PIPE, stderr=self.stderr_file)
        self.addCleanup(self.stop_sondo)

    def stop_server(self):
        self.server.stdin.close()
        self.server.wait(timeout=10)

    def stop_sondo(self):
        if self.sondo.poll() is None:
            self.sondo.kill()
            self.sondo.wait()

    def shot(self, name):
        self.desktop.screenshot(os.path.join(ARTIFACTS, f"{name}.png"))

    def request(self, window, text, field_after, press_button=False):
        """Replaces the URL field's text, checks what the field made of it,
        presses Enter in it or clicks the request button, and waits until the
        result area shows that the batch began. Typing is tried again if keys
        went astray, and so is the press when the area keeps the last batch's
        text for long: a press taken late would start a second batch."""
        for _ in range(3):
            self.desktop.click(window, *URL_FIELD)
            self.desktop.key("ctrl+a")
            self.desktop.type(text)
            # Typing again is harmless, so a copy that does not come soon
            # (or an earlier one that Wine still gives) counts as a miss.
            held = self.desktop.copied("ctrl+a", "ctrl+c", accept=lambda t: t == field_after, timeout=20)
            if held == field_after:
                break
        else:
            self.fail(f"the URL field never held {field_after!r}; last seen: {held!r}")
        before = self.shown
        for _ in range(3):
            if press_button:
                self.desktop.click(window, *REQUEST_BUTTON)
            else:
                self.desktop.click(window, *URL_FIELD)
                self.desktop.key("Return")
            # Under Wine the clipboard may still give an earlier copy (this
            # field's text among them) for a while after it was emptied.
            now = self.wait_for_result(window, lambda t: t not in (before, field_after), timeout=SLOW, must=False)
            if now is not None:
                return
        self.fail(f"no batch began for {field_after!r}; the result area still showed {before!r}")

    def result_text(self, window):
        """The result area's text, copied as a user would; None while it is
        empty, or when the copy did not come soon: a batch that ends between
        the click and the keys replaces the clicked field, and the keys then
        copy nothing. Callers read again."""
        self.desktop.click(window, *RESULT_AREA)
        return self.desktop.copied("ctrl+a", "ctrl+c", timeout=15)

    def wait_for_result(self, window, done, timeout=90, must=True):
        """The result area's text once `done` holds for it, kept as the last
        shown; when it never does, a failure, or None if not `must`."""
        text = None
        for _ in poll(timeout, interval=0.5):
            text = self.result_text(window)
            if text is not None and done(text):
                self.shown = text
                return text
        if must:
            self.fail(f"the result area never showed the expected text; last seen: {text!r}")
        return None

    def test_request_error_and_close(self):
        window = self.desktop.find_window("sondo")
        # The first frame centres the window on the 1280 x 800 screen.
        for _ in poll(60):
            x, y, width, height = self.desktop.geometry(window)
            if (x, y) != (0, 0):
                break
        self.desktop.synced(2)
        x, y, width, height = self.desktop.geometry(window)
        self.assertEqual((width, height), (960, 600))
        if not UNDER_WINE:  # Wine's own X window holds the client area, at its frame's offset
            self.assertEqual((x, y), (160, 100))
        # Wine sets the icon hint some frames after the window shows.
        deadline = time.monotonic() + 60
        while True:
            hints = self.desktop.run("xprop", "-id", window, "WM_NORMAL_HINTS", "_NET_WM_ICON")
            if "_NET_WM_ICON(CARDINAL)" in hints or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if not UNDER_WINE:  # Wine keeps the minimum size to itself, not in the X hints
            self.assertIn("program specified minimum size: 960 by 600", hints)
        self.assertIn("_NET_WM_ICON(CARDINAL) = \tIcon (64 x 64):", hints)
        self.shot("1-idle")

        # A loopback page, typed with its scheme: the field takes the scheme off
        # and the SSL switch goes off.
        # The page answers after two seconds, long enough to see the batch run.
        url = f"http://127.0.0.1:{self.port}/delay?seconds=2"
        self.request(window, url, url.removeprefix("http://"))
        self.shot("2-loading")
        text = self.wait_for_result(window, lambda t: t.startswith("Your requested address is: "))
        self.shot("3-result")
        self.assertTrue(text.startswith(f"Your requested address is: {url}\n"), text)
        self.assertIn("Responded status code: 200\n", text)
        self.assertTrue(text.endswith("Responded source code:\nlate"), text)
        # The window shows the console's report, character for character.
        console = subprocess.run([*SONDO_COMMAND, url], env=sondo_env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(console.returncode, 0, console.stderr)
        self.assertEqual(without_varying_headers(text), without_varying_headers(console.stdout[:-1]))

        # "Copy JSON" gives what the console writes with --format json.
        # A click that did not take is made again; copying twice is harmless.
        for _ in range(3):
            self.desktop.clear_clipboard()
            self.desktop.click(window, *COPY_JSON_BUTTON)
            copied = self.desktop.wait_for_clipboard(parses_as_json, timeout=SLOW)
            if copied:
                break
        console = subprocess.run([*SONDO_COMMAND, "--format", "json", url], env=sondo_env(), capture_output=True, text=True,
                                 timeout=120)
        self.assertEqual(console.returncode, 0, console.stderr)
        self.assertIsNotNone(copied)
        json.loads(copied)
        self.assertEqual(json_without_varying_headers(copied), json_without_varying_headers(console.stdout))

        # Nobody listens: the failure goes to standard error, the area says so.
        # The password in the target stays masked there.
        refused = f"user:secret@127.0.0.1:{closed_port()}"
        self.request(window, refused, refused, press_button=True)
        text = self.wait_for_result(window, lambda t: t.startswith("Error: "))
        self.shot("4-all-failed")
        # The line it always had, then the cause, the password masked.
        self.assertTrue(text.startswith(f"Error: All requests failed\nRequest failed for http://{refused.replace('secret', '***')}: "),
                        text)
        self.assertEqual(text.count("\n"), 1, text)
        self.assertNotIn("secret", text)
        self.stderr_file.flush()
        with open(self.stderr_path, encoding="utf-8") as f:
            errors = f.read()
        self.assertRegex(errors, r"(?m)^Request failed: .+$")
        self.assertIn("user:***@127.0.0.1", errors)
        self.assertNotIn("secret", errors)

        # A third request, then the history: newest first, and a click shows
        # an earlier batch again.
        second = f"127.0.0.1:{self.port}/redirect/0"
        self.request(window, second, second)
        self.wait_for_result(window, lambda t: t.startswith(f"Your requested address is: http://{second}\n"))
        # When the first batch does not come back, both clicks are made again
        # (a row clicked before the list showed closes it); picking the same
        # row twice is harmless.
        for _ in range(3):
            self.desktop.click(window, *HISTORY_BUTTON)
            self.shot("5-history-list")
            self.desktop.click(window, *history_row(2))
            text = self.wait_for_result(window, lambda t: t.startswith(f"Your requested address is: {url}\n"),
                                        timeout=SLOW, must=False)
            if text is not None:
                break
        else:
            self.fail("the history never showed the first batch again")
        self.shot("6-history-shown")
        # Larger: the history takes a column of its own.
        self.desktop.run("xdotool", "windowmove", window, "0", "0")
        self.desktop.run("xdotool", "windowsize", window, "1260", "780")
        for _ in poll(60):
            if self.desktop.geometry(window)[2:] == (1260, 780):
                break
        # Read after the resize: the window has drawn at its new size.
        self.result_text(window)
        self.shot("7-history-column")
        self.stderr_file.flush()
        with open(self.stderr_path, encoding="utf-8") as f:
            errors = f.read()

        # "Redirect" and "Trace" ticked: a chain of three hops, and the trace
        # section the console prints with --verbose after the report.
        self.desktop.click(window, *REDIRECT_BOX)
        self.desktop.click(window, *TRACE_BOX)
        chain = f"127.0.0.1:{self.port}/redirect/2"
        self.request(window, chain, chain, press_button=True)
        text = self.wait_for_result(window, lambda t: "\nTrace:\n" in t)
        self.shot("8-trace")
        self.assertEqual(re.findall(r"(?m)^  status +(\d+)$", text), ["302", "302", "200"])
        self.assertEqual(re.findall(r"(?m)^Hop \d+$", text), ["Hop 1", "Hop 2", "Hop 3"])
        console = subprocess.run([*SONDO_COMMAND, "--verbose", "-r", f"http://{chain}"], env=sondo_env(), capture_output=True,
                                 text=True, timeout=120)
        self.assertEqual(console.returncode, 0, console.stderr)
        self.assertEqual(without_varying_trace_lines(text), without_varying_trace_lines(console.stdout[:-1]))
        self.stderr_file.flush()
        with open(self.stderr_path, encoding="utf-8") as f:
            errors = f.read()

        # Closing the window during a batch ends the process at once, quietly.
        slow = f"127.0.0.1:{self.port}/delay?seconds=20"
        self.request(window, slow, slow)
        self.desktop.close(window)
        started = time.monotonic()
        self.assertEqual(self.sondo.wait(timeout=60), 0, errors)
        self.assertLess(time.monotonic() - started, 15)
        self.assertEqual(self.sondo.stdout.read(), b"")
        self.stderr_file.seek(0)
        self.assertEqual(self.stderr_file.read(), errors)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
