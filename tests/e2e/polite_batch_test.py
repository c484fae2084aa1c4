"""The batch made polite and summarised: --rate and --per-host seen at a
loopback server that records when each request came, --retry against answers
that ask for patience, --resume after runs killed at random points, and the
summary on a terminal, on request, as JSON and on an interrupt."""
import http.server
import json
import os
import random
import signal
import subprocess
import threading
import time
import unittest
import urllib.parse

from cli_runs_common import SONDO_COMMAND, ServerTestCase, closed_port, env, page, run, run_on_terminal
from program import UNDER_WINE


class Recorder:
    """What the two gate servers saw: every request with its arrival time
    and server, the most in flight to each server, counters per key."""

    def __init__(self):
        self.lock = threading.Condition()
        self.arrivals = []  # (time.monotonic(), server address, path)
        self.in_flight = {}
        self.most_in_flight = {}
        self.counts = {}

    def arrived(self, server, path):
        with self.lock:
            self.arrivals.append((time.monotonic(), server, path))
            self.in_flight[server] = self.in_flight.get(server, 0) + 1
            self.most_in_flight[server] = max(self.most_in_flight.get(server, 0), self.in_flight[server])
            self.lock.notify_all()

    def left(self, server):
        with self.lock:
            self.in_flight[server] -= 1

    def count(self, key):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + 1
            self.lock.notify_all()
            return self.counts[key]

    def times(self, path_part):
        with self.lock:
            return [t for t, _, path in self.arrivals if path_part in path]


class GateHandler(http.server.BaseHTTPRequestHandler):
    """Routes:
      /page?...                          200 at once
      /b?key=K                           counts K, 200
      /wait?key=K&for=N                  holds the answer until N requests of
                                         /b?key=K came and N were in flight
                                         to this server at once (30 s at most),
                                         then 200
      /flaky?key=K&fail=N&status=S[&after=A]
                                         S (with Retry-After: A) for the first
                                         N requests of key K, then 200
    """
    protocol_version = "HTTP/1.1"
    recorder = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server.server_address[0]
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        self.recorder.arrived(server, self.path)
        try:
            status, headers = 200, []
            if url.path == "/b":
                self.recorder.count("b:" + query["key"])
            elif url.path == "/wait":
                want = int(query["for"])
                recorder = self.recorder
                with recorder.lock:
                    recorder.lock.wait_for(lambda: recorder.counts.get("b:" + query["key"], 0) >= want and
                                           recorder.most_in_flight[server] >= want, timeout=30)
            elif url.path == "/flaky":
                if self.recorder.count(query["key"]) <= int(query["fail"]):
                    status = int(query["status"])
                    if "after" in query:
                        headers.append(("Retry-After", query["after"]))
            body = b"status %d\n" % status
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        finally:
            self.recorder.left(server)


class GateServers:
    """Two servers on two loopback addresses, hence two hosts."""

    def __init__(self):
        self.recorder = Recorder()
        handler = type("Handler", (GateHandler,), {"recorder": self.recorder})
        self.servers = []
        for address in ("127.0.0.1", "127.0.0.2"):
            server = http.server.ThreadingHTTPServer((address, 0), handler)
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)

    def url(self, which, path):
        address, port = self.servers[which].server_address[:2]
        return f"http://{address}:{port}{path}"

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


def lines(*urls):
    return b"".join(u.encode() + b"\n" for u in urls)


class Polite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gate = GateServers()

    @classmethod
    def tearDownClass(cls):
        cls.gate.close()

    def test_rate_spaces_the_starts(self):
        urls = [self.gate.url(0, f"/page?rate={i}") for i in range(6)]
        launched = time.monotonic()
        done = run("batch", "-c", "6", "--rate", "4", "-f", "jsonl", stdin=lines(*urls))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        arrivals = sorted(self.gate.recorder.times("rate="))
        self.assertEqual(len(arrivals), 6)
        # Slot k is k quarter-seconds after the first, which comes after the launch.
        for k, arrived in enumerate(arrivals):
            self.assertGreaterEqual(arrived - launched, k * 0.25, f"request {k} came too soon")

    def test_per_host_caps_one_host_and_lets_the_others_go(self):
        # The first host's requests answer only once two of them are in
        # flight together and both of the second host's have come: a run
        # that waited behind the first host's third request would wait 30 s
        # and fail the bound below.
        held = [self.gate.url(0, f"/wait?key=ph&for=2&n={i}") for i in range(5)]
        other = [self.gate.url(1, f"/b?key=ph&n={i}") for i in range(2)]
        started = time.monotonic()
        done = run("batch", "-c", "7", "--per-host", "2", "-f", "jsonl", stdin=lines(*held, *other))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertLess(time.monotonic() - started, 25)
        results = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual(sorted(r["index"] for r in results), list(range(1, 8)))
        self.assertTrue(all(r["response"]["status_code"] == 200 for r in results))
        self.assertEqual(self.gate.recorder.most_in_flight["127.0.0.1"], 2)
        self.assertLessEqual(self.gate.recorder.most_in_flight["127.0.0.2"], 2)

    def test_retries_back_off_and_honour_retry_after(self):
        for key, fail, status, after, retries, attempts, least_gaps, final in (
            ("after", 2, 503, "1", 3, 3, [1.0, 1.0], 200),
            ("backoff", 2, 429, None, 3, 3, [0.25, 0.5], 200),
            ("last", 5, 503, None, 1, 2, [0.25], 503),
            ("not-again", 5, 404, None, 3, 1, [], 404),
        ):
            with self.subTest(key=key):
                url = self.gate.url(0, f"/flaky?key={key}&fail={fail}&status={status}" +
                                    (f"&after={after}" if after else ""))
                reason = {503: "Service Unavailable", 429: "Too Many Requests", 404: "Not Found"}[status]
                done = run("batch", "--retry", str(retries), "--verbose", "--summary", "-f", "jsonl",
                           stdin=lines(url))
                self.assertEqual(done.returncode, 0, done.stderr)
                result = json.loads(done.stdout)
                self.assertEqual(result["response"]["status_code"], final)
                # With --verbose the line keeps the earlier attempts too.
                self.assertEqual([r["reason"] for r in result.get("retries", [])],
                                 [f"{status} {reason}"] * (attempts - 1) if attempts > 1 else [])
                arrivals = self.gate.recorder.times(f"key={key}&")
                self.assertEqual(len(arrivals), attempts)
                for gap, least in zip((b - a for a, b in zip(arrivals, arrivals[1:])), least_gaps):
                    self.assertGreaterEqual(gap, least)
                told = [line for line in done.stderr.decode().splitlines() if line.startswith("Retry ")]
                self.assertEqual(len(told), attempts - 1, done.stderr)
                for number, line in enumerate(told, 1):
                    self.assertTrue(line.startswith(f"Retry {number} of {url} after "), line)
                    self.assertTrue(line.endswith(f": {status} {reason}"), line)
                retried = attempts - 1
                self.assertIn(f", {retried} retr{'y' if retried == 1 else 'ies'}\n", done.stderr.decode())

    def test_refused_connections_are_tried_again(self):
        dead = f"http://127.0.0.1:{closed_port()}/"
        done = run("batch", "--retry", "2", "--verbose", "-f", "jsonl", stdin=lines(dead))
        self.assertEqual(done.returncode, 0)
        self.assertEqual(json.loads(done.stdout)["error_kind"], "connect_refused")
        told = [line for line in done.stderr.decode().splitlines() if line.startswith("Retry ")]
        self.assertEqual([line.split(" after ")[0] for line in told], [f"Retry 1 of {dead}", f"Retry 2 of {dead}"])
        # Without --verbose the retries say nothing.
        done = run("batch", "--retry", "1", "-f", "jsonl", stdin=lines(dead))
        self.assertEqual(done.stderr, b"")


class Summary(ServerTestCase):
    def urls(self):
        return lines(self.url(page("one")), self.dead, self.url(page("three")))

    def test_on_a_terminal_and_only_there_unless_asked(self):
        status, out, screen = run_on_terminal("batch", stdin=self.urls(), terminal="stderr")
        self.assertEqual(status, 0)
        self.assertIn(b"Summary: 3 inspections in ", screen)
        self.assertIn(b"  Status:   2xx 2, failed 1\n", screen)
        self.assertIn(b"  Failures: connect_refused 1", screen)
        self.assertIn(b"  Latency:  p50 ", screen)
        self.assertIn("█".encode(), screen)
        self.assertIn(b"  Slowest:", screen)
        # Not a terminal, not asked: the same bytes as ever.
        done = run("batch", stdin=self.urls())
        self.assertEqual(done.stderr.count(b"\n"), 1)
        self.assertTrue(done.stderr.startswith(b"Request error: "))
        # Asked: on standard error whatever it is, and as JSON.
        summary_json = self.path("summary.json")
        done = run("batch", "--summary", "--summary-json", summary_json, stdin=self.urls())
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"\nSummary: 3 inspections in ", done.stderr)
        with open(summary_json, encoding="utf-8") as f:
            summary = json.load(f)
        self.assertEqual(summary["inspections"], 3)
        self.assertEqual(summary["status_classes"], {"2xx": 2, "failed": 1})
        self.assertEqual(summary["failure_kinds"], {"connect_refused": 1})
        self.assertFalse(summary["interrupted"])
        # The JSON alone leaves standard error as it was.
        done = run("batch", "--summary-json", summary_json, stdin=self.urls())
        self.assertEqual(done.stderr.count(b"\n"), 1)

    @unittest.skipIf(UNDER_WINE, "Wine: a POSIX signal sent to the emulator is not the program's")
    def test_on_an_interrupt(self):
        urls = [self.url(page(f"q{i}") + "&run=summary") for i in range(5)]
        stuck = self.url("/delay?seconds=60&run=summary-stuck")
        summary_json = self.path("interrupted.json")
        listed = self.path("interrupted.txt")
        with open(listed, "wb") as f:
            f.write(lines(*urls, stuck, *urls))
        child = subprocess.Popen([*SONDO_COMMAND, "batch", listed, "-c", "1", "--summary", "--summary-json",
                                  summary_json, "-f", "jsonl"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=env())
        deadline = time.monotonic() + 60
        while not any("summary-stuck" in p for p in self.server.requested_paths()):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
        self.assertEqual(child.returncode, 130)
        self.assertEqual(len(out.splitlines()), 5)
        self.assertIn(b"Summary: 5 inspections in ", err)
        self.assertIn(b"  Interrupted: 6 of 11 not inspected\n", err)
        with open(summary_json, encoding="utf-8") as f:
            self.assertTrue(json.load(f)["interrupted"])


@unittest.skipIf(UNDER_WINE, "Wine: a POSIX signal sent to the emulator is not the program's")
class Resume(ServerTestCase):
    def result_lines(self, path):
        with open(path, "rb") as f:
            data = f.read()
        return [json.loads(line) for line in data.split(b"\n")[:-1]], data

    def test_runs_killed_at_random_points_then_resumed_give_every_index_once(self):
        rng = random.Random(os.environ.get("SONDO_TEST_SEED", "resume"))
        count = 60
        listed = self.path("resume.txt")
        with open(listed, "wb") as f:
            f.write(b"# not a URL, fails alike\n")
            f.write(lines(*(self.url(f"/delay?seconds=0.05&i={i}") for i in range(count - 1))))
        out = self.path("resume.jsonl")
        args = ["batch", listed, "-c", "3", "-f", "jsonl", "-o", out, "--resume", out]
        statuses = []
        for attempt in range(40):
            before = len(self.result_lines(out)[0]) if os.path.exists(out) else 0
            child = subprocess.Popen([*SONDO_COMMAND, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     env=env())
            more = rng.randint(1, 8)
            deadline = time.monotonic() + 60
            while child.poll() is None and time.monotonic() < deadline:
                if os.path.exists(out) and len(self.result_lines(out)[0]) >= before + more:
                    break
                time.sleep(0.005)
            sig = rng.choice([signal.SIGKILL, signal.SIGINT])
            if child.poll() is None:
                child.send_signal(sig)
            _, err = child.communicate(timeout=60)
            statuses.append(child.returncode)
            if child.returncode == 0:
                break
            # -SIGINT: the signal came as the run had ended, after its own
            # handling of signals had gone.
            self.assertIn(child.returncode, (-signal.SIGKILL, 130, -signal.SIGINT), err)
        self.assertEqual(statuses[-1], 0, statuses)
        self.assertGreater(len(statuses), 2, "no run was stopped on the way")
        results, data = self.result_lines(out)
        self.assertTrue(data.endswith(b"\n"))
        self.assertEqual(sorted(r["index"] for r in results), list(range(1, count + 1)))
        # A last line cut short is dropped and inspected again.
        with open(out, "r+b") as f:
            f.truncate(len(data) - 7)
        done = run(*args)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        results, again = self.result_lines(out)
        self.assertEqual(sorted(r["index"] for r in results), list(range(1, count + 1)))
        self.assertEqual(len(again), len(data))
        # Nothing left: nothing is requested.
        requests = self.server.request_count()
        self.assertEqual(run(*args).returncode, 0)
        self.assertEqual(self.server.request_count(), requests)

    def test_another_list_or_form_is_refused(self):
        out = self.path("other.jsonl")
        first = lines(self.url(page("a")), self.url(page("b")))
        self.assertEqual(run("batch", "-f", "jsonl", "-o", out, stdin=first).returncode, 0)
        with open(out, "rb") as f:
            kept = f.read()
        other = lines(self.url(page("b")), self.url(page("a")))
        done = run("batch", "-f", "jsonl", "-o", out, "--resume", out, stdin=other)
        self.assertEqual(done.returncode, 2)
        self.assertTrue(done.stderr.startswith(f"Cannot resume from {out}: its line ".encode()), done.stderr)
        self.assertIn(b"resume with the same list", done.stderr)
        for args in (["-o", out], ["-f", "jsonl"], ["-f", "json", "-o", out], ["-f", "jsonl", "-o", out + ".x"]):
            with self.subTest(args=args):
                done = run("batch", *args, "--resume", out, stdin=first)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, f"--resume {out} needs -f jsonl and -o {out}: a run goes on in the "
                                              "JSON Lines file it wrote\n".encode())
        with open(out, "rb") as f:
            self.assertEqual(f.read(), kept)
        # The same list goes on: nothing left to do, nothing written.
        done = run("batch", "-f", "jsonl", "-o", out, "--resume", out, "--fail-on-error", stdin=first)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(out, "rb") as f:
            self.assertEqual(f.read(), kept)


if __name__ == "__main__":
    unittest.main()
