"""The real binary against servers and input that misbehave on purpose: every
run ends within its bound with the documented status, no result is lost, no
password shows anywhere, and each failure says what happened."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from cli_runs_common import SONDO, SONDO_COMMAND, env, json_of, run_on_terminal
from program import UNDER_WINE

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "hostile_server.py")
SECRET = "s3cretPW"
NO_OPEN_FILE_LIMIT = "Windows has no limit of open files per process to raise or keep within"


def sanitized_binary():
    """True when the binary carries AddressSanitizer, which then owns the
    allocator: a memory cap is set through its options, not ulimit -v."""
    with open(SONDO, "rb") as f:
        return b"__asan_init" in f.read()


class HostileServer:
    def __init__(self):
        self._process = subprocess.Popen([sys.executable, FIXTURE, "--until-stdin-closes"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self._process.stdout.readline())
        self.silent_dns = [int(p) for p in self._process.stdout.readline().split(b",")]
        self.garbage_dns = int(self._process.stdout.readline())

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=30)

    def url(self, path, scheme="http"):
        return f"{scheme}://127.0.0.1:{self.port}{path}"


class HostileCase(unittest.TestCase):
    """The fixture and the bounded runs both groups of tests use."""
    @classmethod
    def setUpClass(cls):
        cls.server = HostileServer()
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        cls.tmp.cleanup()

    def run_bounded(self, *args, bound, stdin=b"", extra_env=None, limits=None):
        """Runs the binary and asserts it ended within `bound` seconds."""
        start = time.monotonic()
        done = subprocess.run([*SONDO_COMMAND, *args], input=stdin, capture_output=True,
                              env={**env(), **(extra_env or {})}, timeout=bound + 60, preexec_fn=limits)
        took = time.monotonic() - start
        self.assertLess(took, bound, f"{args} took {took:.1f} s")
        self.assertGreaterEqual(done.returncode, 0, done.stderr[-2000:])  # no signal, no abort
        return done, took

    def batch_json(self, urls, *extra, bound, **kwargs):
        stdin = "".join(u + "\n" for u in urls).encode()
        done, took = self.run_bounded("batch", "-f", "json", "--fail-on-error", *extra, stdin=stdin, bound=bound,
                                      **kwargs)
        document = json_of(done.stdout)
        # Nothing lost: one element per input line, whatever happened to it.
        self.assertEqual(len(document), len(urls), done.stderr)
        return done, document


class Hostile(HostileCase):
    def test_time_limits_hold(self):
        tls = self.server.url("/", scheme="https")
        cases = {
            self.server.url("/silent"): "operation timed out",
            self.server.url("/stalled-head"): "operation timed out",
            self.server.url("/stalled-body"): "operation timed out",
            self.server.url("/drip"): "operation timed out",
            tls: "operation timed out",
            self.server.url("/loop"): "too many redirects",
        }
        urls = [*cases, self.server.url("/ok")]
        done, document = self.batch_json(urls, "-r", "--timeout", "2", "-c", "8", bound=30)
        self.assertEqual(done.returncode, 1)
        # The batch writes each target as it prepared it: without the scheme.
        by_url = {e["requested_url"]: e for e in document}
        for url, cause in cases.items():
            with self.subTest(url=url):
                self.assertIn(cause, by_url[url.split("://")[1]]["error"])
        self.assertEqual(by_url[self.server.url("/ok").split("://")[1]]["response"]["body"], "fine\n")

    def test_failures_say_what_happened(self):
        cases = {
            "/bad-status-line": "the reply is not HTTP",
            "/http09": "the reply is not HTTP",
            "/garbage": "the reply is not HTTP",
            "/long-header": "response header line too long",
            "/long-location": "response header line too long",
        }
        urls = [self.server.url(path) for path in cases]
        done, document = self.batch_json(urls, "-r", "--timeout", "5", bound=30)
        self.assertEqual(done.returncode, 1)
        for element, (path, cause) in zip(document, cases.items()):
            with self.subTest(path=path):
                self.assertIn(cause, element["error"])
                self.assertNotIn("builder error", element["error"])
                self.assertNotIn("Out of memory", element["error"])

    def test_hostile_heads_lose_nothing(self):
        paths = ["/header-name-ff", "/header-name-esc", "/http-line?before=set-cookie",
                 "/http-line?before=content-type", "/http-line?before=location", "/ok"]
        urls = [self.server.url(path) for path in paths]
        done, document = self.batch_json(urls, "-r", bound=30)
        self.assertEqual(done.returncode, 0, document)
        responses = [e["response"] for e in document]
        self.assertEqual(responses[2]["headers"]["set-cookie"], "a=1")
        self.assertEqual(responses[3]["body"], "caf\u00e9\n")
        self.assertEqual((responses[4]["status_code"], responses[4]["body"]), (200, "fine\n"))
        # The text report shows no control byte and no invalid UTF-8 from a header name.
        stdin = "".join(u + "\n" for u in urls[:2]).encode()
        status, _, screen = run_on_terminal("batch", stdin=stdin)
        self.assertEqual(status, 0)
        self.assertNotIn(b"\x1b", screen)
        screen.decode("utf-8")

    def test_directory_as_batch_file(self):
        done, _ = self.run_bounded("batch", self.tmp.name, bound=30)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"Failed to read file: Is a directory (os error 21): " + self.tmp.name.encode() + b"\n")

    def test_malformed_proxy_never_shows_its_password(self):
        url = self.server.url("/ok")
        # Windows' environment names ignore case: there http_proxy is HTTP_PROXY.
        lower = "HTTP_PROXY" if UNDER_WINE else "http_proxy"
        for variable, value, problem in (
            ("HTTP_PROXY", f"http://user:{SECRET}@127.0.0.1:99999", "invalid port number"),
            ("ALL_PROXY", f"http://user:{SECRET}@[::1:3128", "invalid IPv6 address"),
            (lower, f"gopher://user:{SECRET}@127.0.0.1:70", 'unsupported proxy scheme "gopher"'),
        ):
            for extra in (["-f", "json"], ["-f", "text"]):
                with self.subTest(variable=variable, format=extra[1]):
                    output = os.path.join(self.tmp.name, "out")
                    runs = [self.run_bounded(*extra, "--fail-on-error", url, extra_env={variable: value}, bound=30)[0],
                            self.run_bounded(*extra, "-o", output, url, extra_env={variable: value}, bound=30)[0]]
                    for done in runs:
                        self.assertNotIn(SECRET.encode(), done.stdout + done.stderr)
                        warning = f"Warning: {variable} is not a usable proxy ({problem}): ".encode()
                        self.assertEqual(done.stderr.count(warning), 1, done.stderr)
                        self.assertIn(b"user:***@", done.stderr)
                    self.assertEqual(runs[0].returncode, 1)
                    if os.path.exists(output):
                        with open(output, "rb") as f:
                            self.assertNotIn(SECRET.encode(), f.read())
                        os.remove(output)

    def test_four_silent_name_servers(self):
        # Through the fixture as a proxy, so that only the program's own lookup
        # meets the silent servers; its limit is 2 queries x 5 s x 2 attempts.
        servers = ",".join(f"127.0.0.1:{p}" for p in self.server.silent_dns)
        done, took = self.run_bounded(
            "-f", "json", "http://firewalled.test/ok", bound=30,
            extra_env={"SONDO_DNS_SERVERS": servers, "HTTP_PROXY": f"http://127.0.0.1:{self.server.port}"})
        self.assertEqual(done.returncode, 0, done.stderr)
        response = json_of(done.stdout)[0]["response"]
        self.assertEqual(response["server_ips"], ["Resolution failed"])
        self.assertEqual(response["body"], "fine\n")
        print(f"four silent name servers: the inspection took {took:.1f} s", file=sys.stderr)

    def test_garbage_from_the_name_server(self):
        done, _ = self.run_bounded(
            "-f", "json", "http://garbage-dns.test/ok", bound=30,
            extra_env={"SONDO_DNS_SERVERS": f"127.0.0.1:{self.server.garbage_dns}",
                       "HTTP_PROXY": f"http://127.0.0.1:{self.server.port}"})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json_of(done.stdout)[0]["response"]["server_ips"], ["Resolution failed"])

    def test_overlong_batch_line(self):
        stdin = b"a" * (3 << 20) + b"\n" + self.server.url("/ok").encode() + b"\n"
        done, _ = self.run_bounded("batch", "-f", "json", stdin=stdin, bound=30)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, b"Warning: line 1 of the batch input is longer than 1 MiB and was skipped\n")
        self.assertEqual(len(json_of(done.stdout)), 1)

    def test_max_body_size(self):
        ok = self.server.url("/ok")  # 5 bytes
        cases = [
            ("5", ok, None),
            ("4", ok, "response body larger than the limit of 4 bytes (--max-body-size)"),
            ("1k", self.server.url("/large?bytes=1024"), None),
            ("1k", self.server.url("/large?bytes=1025"), "response body larger than the limit of 1024 bytes"),
            ("1M", self.server.url("/large?bytes=5000000&unannounced=1"), "larger than the limit of 1048576 bytes"),
            ("1M", self.server.url("/large?bytes=1048576&unannounced=1"), None),
        ]
        small = self.server.url("/large?bytes=3")  # within every limit: the others go on
        for limit, url, cause in cases:
            with self.subTest(limit=limit, url=url):
                done, document = self.batch_json([url, small], "--max-body-size", limit, bound=30)
                self.assertEqual(done.returncode, 1 if cause else 0, done.stderr)
                if cause:
                    self.assertIn("request or response body error for url (", document[0]["error"])
                    self.assertIn(cause, document[0]["error"])
                else:
                    self.assertEqual(len(document[0]["response"]["body"]), int(url.split("=")[1].split("&")[0])
                                     if "bytes=" in url else 5)
                self.assertEqual(document[1]["response"]["body"], "xxx")
        # The request run, text and JSON, says the same.
        text, _ = self.run_bounded("--max-body-size", "4", ok, ok, bound=30)
        self.assertEqual(text.returncode, 0)
        self.assertEqual(text.stdout, b"")
        self.assertEqual(text.stderr.count(b"Error: request or response body error for url (" + ok.encode() +
                                           b"): response body larger than the limit of 4 bytes (--max-body-size)\n"), 2)
        done, _ = self.run_bounded("cli", "-f", "json", "--fail-on-error", "--max-body-size", "4", ok, bound=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("larger than the limit of 4 bytes", json_of(done.stdout)[0]["error"])

    def test_a_bound_far_above_the_work_costs_nothing(self):
        # No more slots are made than there are requests, whatever -c says;
        # a cap on memory ends a run that makes them all.
        if sanitized_binary():
            cap = {"extra_env": {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":hard_rss_limit_mb=1024"}}
        elif UNDER_WINE:
            cap = {}
        else:
            import resource
            cap = {"limits": lambda: resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))}
        urls = [self.server.url(f"/ok?n={i}") for i in range(3)]
        for concurrency in ("10000000", "4294967297", "18446744073709551615"):
            with self.subTest(concurrency=concurrency):
                done, document = self.batch_json(urls, "-c", concurrency, bound=60, **cap)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual([e["response"]["body"] for e in document], ["fine\n"] * 3)

    @unittest.skipIf(UNDER_WINE, NO_OPEN_FILE_LIMIT)
    def test_few_open_files(self):
        import resource

        def few_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        urls = [self.server.url(f"/ok?n={i}") for i in range(40)]
        done, document = self.batch_json(urls, "-c", "40", bound=60, limits=few_files)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(all(e.get("response", {}).get("body") == "fine\n" for e in document), document)
        self.assertEqual(done.stderr, b"Warning: concurrency lowered from 40 to 5 to stay within the limit of 64 open files\n")


    @unittest.skipIf(UNDER_WINE, NO_OPEN_FILE_LIMIT)
    def test_open_files_raised_to_the_hard_limit(self):
        # A batch of 300 at once needs more than 1024 descriptors: the soft
        # limit goes up to the hard one, and the bound comes down to fit it.
        import resource
        urls = [self.server.url(f"/ok?n={i}") for i in range(300)]
        for soft in (64, 1024):
            with self.subTest(soft=soft):
                done, document = self.batch_json(
                    urls, "-c", "1000", bound=120,
                    limits=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, 1024)))
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                self.assertEqual([e.get("response", {}).get("body") for e in document], ["fine\n"] * len(urls))
                self.assertEqual(done.stderr, b"Warning: concurrency lowered from 1000 to 165 to stay within the "
                                              b"limit of 1024 open files\n")


@unittest.skipIf(UNDER_WINE, "Wine: it cannot start under an address-space limit (its loader reserves "
                 "the address space first)")
class MemoryLimits(HostileCase):
    """Runs under an address-space limit. Under AddressSanitizer they skip:
    CI runs them against a build without it (scripts/test-memory)."""
    def memory_cap(self, megabytes):
        """Limits that make the program run out of address space beyond about
        `megabytes` of its own."""
        if sanitized_binary():
            # Its shadow memory needs terabytes of address space, and its
            # operator new ends the process rather than throw.
            self.skipTest("AddressSanitizer owns the allocator: run against an optimised build")
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, ((megabytes + 512) << 20, (megabytes + 512) << 20))
        return {}, limit

    def test_a_body_too_large_for_memory_fails_alone(self):
        extra_env, limits = self.memory_cap(128)
        ok, large = self.server.url("/ok"), self.server.url("/large?bytes=1000000000")
        urls = [ok, large, ok, ok]
        stdin = "".join(u + "\n" for u in urls).encode()
        cause = b"request or response body error for url (" + large.encode() + \
            b"): response body too large for memory\n"
        for form, args in (("batch json", ["batch", "-f", "json"]), ("batch jsonl", ["batch", "-f", "jsonl"]),
                           ("batch text", ["batch"]), ("json", ["-f", "json", *urls]), ("text", urls)):
            with self.subTest(form=form):
                done, _ = self.run_bounded(*args, "--fail-on-error", stdin=stdin if args[0] == "batch" else b"",
                                           bound=60, extra_env=extra_env, limits=limits)
                self.assertEqual(done.returncode, 1, done.stderr[-2000:])
                if "json" in form:
                    elements = json_of(done.stdout) if form.endswith(" json") or form == "json" else \
                        [json.loads(line) for line in done.stdout.splitlines()]
                    self.assertEqual([e["response"]["body"] for e in elements if "response" in e], ["fine\n"] * 3)
                    failures = [e for e in elements if "error" in e]
                    self.assertEqual([e["requested_url"] for e in failures], [large.split("://")[1]])
                    self.assertEqual(failures[0]["error"].encode() + b"\n", cause)
                else:
                    # Three reports, one failure line naming what happened.
                    self.assertEqual(done.stdout.count(b"Responded source code:\nfine\n"), 3)
                    prefix = b"Request error: " if args[0] == "batch" else b"Error: "
                    self.assertEqual(done.stderr, prefix + cause)

    def test_a_large_body_that_fits_once_is_written_whole(self):
        # The program and one copy of it fit in 512 MiB, two copies do not:
        # the output takes it from the record.
        size = 200_000_000
        extra_env, limits = self.memory_cap(0)
        large = self.server.url(f"/large?bytes={size}")
        for form, args in (("json", ["-f", "json", large]), ("text", [large]),
                           ("batch jsonl", ["batch", "-f", "jsonl"])):
            with self.subTest(form=form):
                done, _ = self.run_bounded(*args, "--fail-on-error", stdin=(large + "\n").encode(), bound=120,
                                           extra_env=extra_env, limits=limits)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
                self.assertEqual(done.stderr, b"")
                start = done.stdout.index(b"x" * 64)
                self.assertEqual(done.stdout.count(b"x", start, start + size), size)
                self.assertNotEqual(done.stdout[start + size:start + size + 1], b"x")

    def test_endless_batch_input(self):
        # `yes`: lines without end, under a memory cap.
        extra_env, limits = self.memory_cap(64)
        done, _ = self.run_bounded("batch", stdin=b"y\n" * 20_000_000, extra_env=extra_env, limits=limits, bound=60)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"The batch input does not fit in memory\n")


if __name__ == "__main__":
    unittest.main()
