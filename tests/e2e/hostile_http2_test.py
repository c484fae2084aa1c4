"""The real binary against an HTTP/2 server that breaks the protocol on
purpose (tests/fixtures/h2_hostile_server.py): a flood of empty frames ends
within the time limit and holds no other inspection up, a connection error
after the head is no complete response, and each failure says what
happened."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from cli_runs_common import FIXTURE as HTTP_FIXTURE, SONDO_COMMAND, env, json_of
from program import UNDER_WINE

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


class Fixture:
    """A fixture server on loopback; its first line of output is its port."""

    def __init__(self, *args):
        self._process = subprocess.Popen([sys.executable, *args, "--until-stdin-closes"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self._process.stdout.readline())

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=30)


@unittest.skipIf(UNDER_WINE, "Windows: libcurl's Schannel gives no hook inside its reads and no TLS context to "
                 "keep a connection's notes on, so these mends are the OpenSSL build's only")
class HostileHttp2(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run(["/bin/sh", os.path.join(FIXTURES, "make_test_ca.sh"), cls.tmp.name], check=True)
        cls.h2 = Fixture(os.path.join(FIXTURES, "h2_hostile_server.py"), "--tls",
                         os.path.join(cls.tmp.name, "server.pem"), os.path.join(cls.tmp.name, "server.key"))
        cls.healthy = Fixture(HTTP_FIXTURE)

    @classmethod
    def tearDownClass(cls):
        cls.h2.close()
        cls.healthy.close()
        cls.tmp.cleanup()

    def url(self, path):
        return f"https://127.0.0.1:{self.h2.port}{path}"

    def run_batch(self, urls, *extra, bound=60):
        """A JSON batch; returns the status, the elements by requested URL,
        standard error and how long it took."""
        start = time.monotonic()
        done = subprocess.run(
            [*SONDO_COMMAND, "batch", "-f", "json", "--fail-on-error", *extra],
            input="".join(u + "\n" for u in urls).encode(), capture_output=True, timeout=bound + 60,
            env={**env(), "SSL_CERT_FILE": os.path.join(self.tmp.name, "ca.pem")})
        took = time.monotonic() - start
        self.assertLess(took, bound, f"{urls[:2]} took {took:.1f} s")
        document = json_of(done.stdout)
        self.assertEqual(len(document), len(urls), done.stderr)
        return done.returncode, {e["requested_url"]: e for e in document}, done.stderr, took

    def element(self, elements, url):
        return elements[url.split("://", 1)[1]]

    def test_empty_data_flood_ends_within_the_time_limit(self):
        # The server floods for 30 s; the limit is 4 s.
        flood = self.url("/flood?seconds=30")
        status, elements, _, took = self.run_batch([flood], "-t", "4", bound=15)
        print(f"empty DATA flood at -t 4: the inspection took {took:.1f} s", file=sys.stderr)
        self.assertEqual(status, 1)
        error = self.element(elements, flood)["error"]
        self.assertTrue("operation timed out" in error or "the connection was cut" in error, error)

    def test_empty_data_flood_holds_no_other_inspection(self):
        flood = self.url("/flood?seconds=30")
        healthy = [f"http://127.0.0.1:{self.healthy.port}/delay?seconds=0.2&n={i}" for i in range(40)]
        status, elements, stderr, took = self.run_batch([flood, *healthy], "-c", "4", "-t", "3", bound=60)
        print(f"flood and 40 healthy URLs at -c 4 -t 3: {took:.1f} s", file=sys.stderr)
        self.assertEqual(status, 1)
        self.assertIn("error", self.element(elements, flood))
        failed = [u for u in healthy if "error" in self.element(elements, u)]
        self.assertEqual(failed, [], stderr)
        self.assertEqual({self.element(elements, u)["response"]["body"] for u in healthy}, {"late"})

    def test_connection_error_after_the_head_is_no_response(self):
        broken = [self.url(f"/error-after-head?kind={k}")
                  for k in ("data-on-stream-0", "oversized-frame", "bad-padding")]
        whole = [self.url("/no-length"), self.url("/no-length-then-goaway")]
        status, elements, _, _ = self.run_batch([*broken, *whole], "-t", "10", bound=40)
        self.assertEqual(status, 1)
        for url in broken:
            with self.subTest(url=url):
                element = self.element(elements, url)
                self.assertNotIn("response", element)
                self.assertIn("request or response body error", element["error"])
                self.assertIn("HTTP/2 protocol error", element["error"])
        # A body without a length that does end is a response like any other,
        # also when the server then closes the connection with a GOAWAY.
        for url in whole:
            with self.subTest(url=url):
                response = self.element(elements, url)["response"]
                self.assertEqual((response["status_code"], response["body"]), (200, "part:end\n"))

    def test_failures_say_what_happened(self):
        cases = {
            "/huge-headers": "response headers too large",
            "/push": "HTTP/2 protocol error",
            "/bad-settings": "HTTP/2 protocol error",
            "/window-overflow": "HTTP/2 protocol error",
            "/http1": "HTTP/2 protocol error",
        }
        urls = [self.url(path) for path in cases] + [self.url("/ok")]
        status, elements, _, _ = self.run_batch(urls, "-t", "10", bound=40)
        self.assertEqual(status, 1)
        for path, cause in cases.items():
            with self.subTest(path=path):
                error = self.element(elements, self.url(path))["error"]
                self.assertIn(cause, error)
                self.assertNotIn("Empty reply", error)
                self.assertNotIn("callback", error)
        self.assertEqual(self.element(elements, self.url("/ok"))["response"]["body"], "fine\n")


if __name__ == "__main__":
    unittest.main()
