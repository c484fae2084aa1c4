"""The window's views and its list mode under Xvfb: a redirect chain over
TLS into each view of its result, then a list of 20 URLs run into the
results table, sorted by time, one row opened. Screenshots of each state at
960 x 600 and 1600 x 1000 go to the directory given as argument."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from cli_runs_har_test import check as har_check, consumers_missing as har_consumers_missing
from program import COMMAND as SONDO_COMMAND
from window_test import FIXTURE, REDIRECT_BOX, RESULT_AREA, SLOW, URL_FIELD, parses_as_json, sondo_env
from window_x11 import Desktop, Xvfb, poll

ARTIFACTS = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.getcwd(), "test-artifacts", "window-views")
CA_SCRIPT = os.path.join(os.path.dirname(__file__), "..", "fixtures", "make_test_ca.sh")

# The views and the list mode: points in the window's inner area, at the
# 960 x 600 it opens with.
LIST_BOX = (910, 30)
LIST_TARGETS = (300, 110)
LIST_SAVE_PATH = (800, 122)
LIST_SAVE_BUTTON = (912, 122)
LIST_TIME_HEADER = (790, 271)
LIST_FIRST_ROW = (300, 289)
# Below the toolbar, the summary row, the chain's warning and the tabs.
JSON_COPY_BUTTON = (27, 184)


def archive_in(path):
    """The file's bytes once it holds a whole JSON document, else None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
        json.loads(data)
        return data
    except (OSError, ValueError):
        return None


class ViewsUnderXvfb(unittest.TestCase):
    """A redirect chain over TLS into the Timing and TLS views, then a list of
    20 URLs into the table; each state shot at 960 x 600 and 1600 x 1000."""

    def setUp(self):
        self.xvfb = Xvfb(1700, 1100)
        self.addCleanup(self.xvfb.stop)
        self.desktop = Desktop(self.xvfb.display)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        subprocess.run(["/bin/sh", CA_SCRIPT, self.tmp.name], check=True)
        pem = lambda name: os.path.join(self.tmp.name, name)
        self.servers = []
        # A certificate that expires in 10 days: the badge is amber and the
        # trace warns.
        self.tls_port = self.start_server("--tls", pem("soon.pem"), pem("soon.key"))
        self.port = self.start_server()
        # Signed for another name: every loopback name is a mismatch.
        self.elsewhere_port = self.start_server("--tls", pem("elsewhere.pem"), pem("elsewhere.key"))
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.stderr_file = open(os.path.join(ARTIFACTS, "sondo-views-stderr.txt"), "w+", encoding="utf-8")
        self.addCleanup(self.stderr_file.close)
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        self.env = sondo_env(dict(self.xvfb.env(), ASAN_OPTIONS=asan, SSL_CERT_FILE=pem("ca.pem")))
        self.sondo = subprocess.Popen(SONDO_COMMAND, env=self.env, stdout=subprocess.PIPE, stderr=self.stderr_file,
                                      cwd=self.tmp.name)
        self.addCleanup(self.stop_sondo)

    def start_server(self, *args):
        server = subprocess.Popen([sys.executable, FIXTURE, "--until-stdin-closes", *args],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (server.stdin.close(), server.wait(timeout=10)))
        return int(server.stdout.readline())

    def stop_sondo(self):
        if self.sondo.poll() is None:
            self.sondo.kill()
            self.sondo.wait()

    def shot(self, window, name):
        self.desktop.synced(3)
        self.desktop.screenshot(os.path.join(ARTIFACTS, f"{name}.png"), window)

    def resize(self, window, width, height):
        # From the screen's corner, so the whole window is on the screen.
        self.desktop.run("xdotool", "windowmove", window, "0", "0")
        self.desktop.run("xdotool", "windowsize", window, str(width), str(height))
        for _ in poll(60):
            if self.desktop.geometry(window)[2:] == (width, height):
                break
        self.desktop.synced(3)

    def report_text(self, window):
        self.desktop.click(window, *RESULT_AREA)
        return self.desktop.copied("ctrl+a", "ctrl+c", timeout=15)

    def test_views_and_list(self):
        window = self.desktop.find_window("sondo")
        self.desktop.synced(2)
        self.desktop.click(window, *REDIRECT_BOX)
        chain = f"https://127.0.0.1:{self.tls_port}/redirect/2"
        for _ in range(3):
            self.desktop.click(window, *URL_FIELD)
            self.desktop.key("ctrl+a")
            self.desktop.type(chain)
            self.desktop.key("ctrl+Return")
            text = None
            for _ in poll(SLOW, interval=0.5):
                text = self.report_text(window)
                if text and text.startswith("Your requested address is: "):
                    break
            if text and text.startswith("Your requested address is: "):
                break
        else:
            self.fail(f"the chain never showed; last seen: {text!r}")
        # Without Trace the report is the console's plain one.
        self.assertTrue(text.startswith(f"Your requested address is: {chain}\n"), text)
        self.assertNotIn("\nTrace:\n", text)
        views = ["report", "timing", "headers", "tls", "body", "json"]
        for width, height in ((960, 600), (1600, 1000)):
            self.resize(window, width, height)
            for number, name in enumerate(views, start=1):
                self.desktop.key(f"ctrl+{number}")
                self.shot(window, f"views-{number}-{name}-{width}x{height}")
        # The JSON view's Copy gives the console's JSON of this result.
        self.desktop.key("ctrl+6")
        for _ in range(3):
            self.desktop.clear_clipboard()
            self.desktop.click(window, *JSON_COPY_BUTTON)
            copied = self.desktop.wait_for_clipboard(parses_as_json, timeout=SLOW)
            if copied:
                break
        self.assertIsNotNone(copied)
        [element] = json.loads(copied)
        self.assertEqual(element["response"]["final_url"], f"https://127.0.0.1:{self.tls_port}/redirect/0")
        self.assertNotIn("trace", element)  # Trace is not ticked
        self.resize(window, 960, 600)

        # A refused certificate: the TLS view gives the reason.
        refused = f"https://127.0.0.1:{self.elsewhere_port}/"
        self.desktop.click(window, *URL_FIELD)
        self.desktop.key("ctrl+a")
        self.desktop.type(refused)
        self.desktop.key("ctrl+Return")
        self.desktop.key("ctrl+1")
        text = None
        for _ in poll(SLOW, interval=0.5):
            text = self.report_text(window)
            if text and text.startswith("Error: "):
                break
        self.assertTrue(text.startswith(f"Error: All requests failed\nRequest failed for {refused}: "), text)
        self.desktop.key("ctrl+4")
        self.shot(window, "views-7-tls-refused-960x600")

        # A list of 20 URLs, each a little slower than the one before.
        self.desktop.click(window, *LIST_BOX)
        self.desktop.click(window, *LIST_TARGETS)
        lines = [f"http://127.0.0.1:{self.port}/delay?seconds={(n % 7) * 0.05:.2f}" for n in range(20)]
        self.desktop.set_clipboard("\n".join(lines) + "\n")
        self.desktop.key("ctrl+v")
        self.shot(window, "list-0-pasted-960x600")
        self.desktop.key("ctrl+Return")
        saved = os.path.join(self.tmp.name, "sondo-list.jsonl")
        for _ in poll(SLOW * 2, interval=1):
            self.desktop.click(window, *LIST_SAVE_BUTTON)
            if os.path.exists(saved):
                break
        with open(saved, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        self.assertEqual([r["index"] for r in records], list(range(1, 21)))
        self.assertTrue(all(r["response"]["status_code"] == 200 for r in records), records)
        # The same run as HAR, picked by the path's extension: an archive the
        # validator accepts, a page per URL and an entry per hop.
        self.assertIsNone(har_consumers_missing())
        self.desktop.click(window, *LIST_SAVE_PATH)
        self.desktop.key("ctrl+a")
        self.desktop.type("sondo-list.har")
        saved = os.path.join(self.tmp.name, "sondo-list.har")
        har = None
        for _ in poll(SLOW, interval=1):
            self.desktop.click(window, *LIST_SAVE_BUTTON)
            har = archive_in(saved)
            if har:
                break
        self.assertIsNotNone(har)
        verdict = har_check(har)
        self.assertTrue(verdict["valid"], verdict.get("errors"))
        document = json.loads(har)
        self.assertEqual([page["title"] for page in document["log"]["pages"]], lines)
        self.assertEqual([entry["request"]["url"] for entry in document["log"]["entries"]], lines)
        for width, height in ((960, 600), (1600, 1000)):
            self.resize(window, width, height)
            self.shot(window, f"list-1-table-{width}x{height}")
        self.resize(window, 960, 600)

        # Sorted by time, fastest first: the first row is one of the
        # pages that answer at once; a click opens its views.
        self.desktop.click(window, *LIST_TIME_HEADER)
        self.shot(window, "list-2-sorted-by-time-960x600")
        self.desktop.click(window, *LIST_FIRST_ROW)
        self.desktop.key("ctrl+1")
        text = None
        for _ in poll(SLOW, interval=0.5):
            text = self.report_text(window)
            if text and text.startswith("Your requested address is: "):
                break
        self.assertTrue(text.startswith(f"Your requested address is: http://127.0.0.1:{self.port}/delay?seconds=0.00\n"),
                        text)
        self.desktop.key("ctrl+2")
        for width, height in ((960, 600), (1600, 1000)):
            self.resize(window, width, height)
            self.shot(window, f"list-3-row-timing-{width}x{height}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
