"""SONDO_LOG: a batch run logs the engine's events on standard error, the
reports stay as they are, and nothing is logged by default."""
import json
import os
import re
import subprocess
import sys
import unittest

from cli_runs_common import ServerTestCase, run

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")


class Fixture:
    """A fixture script that prints its port first and ends with its standard input."""

    def __init__(self, script, *args):
        self.process = subprocess.Popen([sys.executable, os.path.join(FIXTURES, script), *args, "--until-stdin-closes"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class LoggedBatch(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dns = Fixture("dns_stub.py", "--zone-json", json.dumps({"named.test": {"A": ["127.0.0.1"]}}))
        cls.echo = Fixture("echo_server.py", "--routes", json.dumps({"/ip": {"body": "203.0.113.7\n"}}))

    @classmethod
    def tearDownClass(cls):
        cls.dns.close()
        cls.echo.close()
        super().tearDownClass()

    def batch(self, log=None):
        # named.test exists only in the stub's zone: the exchange goes through
        # the HTTP fixture as a proxy, and only the program's own lookup asks
        # for it. Loopback goes direct.
        urls = [
            "http://user:secret@named.test/redirect/1",
            self.url("/status/200"),
            self.url("/status/201"),
            self.url("/redirect-to?location=ftp://elsewhere.test/"),
            self.url("/delay?seconds=5"),
        ]
        extra_env = {"SONDO_DNS_SERVERS": f"127.0.0.1:{self.dns.port}",
                     "SONDO_ECHO_URLS": f"http://127.0.0.1:{self.echo.port}/ip",
                     "HTTP_PROXY": f"http://127.0.0.1:{self.server.port}", "NO_PROXY": "127.0.0.1"}
        if log is not None:
            extra_env.update(SONDO_LOG=log, SONDO_LOG_STYLE="never")
        # One at a time, so the second loopback request finds the first one's connection.
        done = run("batch", "-r", "-c", "1", "--timeout", "1", stdin="".join(u + "\n" for u in urls).encode(),
                   extra_env=extra_env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_debug_shows_the_engines_events_with_passwords_masked(self):
        port, dns, echo = self.server.port, self.dns.port, self.echo.port
        errors = self.batch("debug").stderr.decode()
        expected = [
            rf"\[dns\] \[debug\] A named\.test: asking 127\.0\.0\.1:{dns} \(limit \d+ ms\)",
            rf"\[dns\] \[debug\] A named\.test: 1 answer from 127\.0\.0\.1:{dns} in [\d.]+ ms, 0 retries",
            rf"\[dns\] \[debug\] AAAA named\.test: .+ from 127\.0\.0\.1:{dns} in [\d.]+ ms, 0 retries",
            rf"\[echo\] \[debug\] asking http://127\.0\.0\.1:{echo}/ip \(limit \d+ ms\)",
            rf"\[echo\] \[debug\] http://127\.0\.0\.1:{echo}/ip answered 203\.0\.113\.7 \(status 200\)",
            r"\[address\] \[debug\] local address read: ",
            r"\[run\] \[debug\] 1 inspection at a time on 1 event loop",
            rf"\[http\] \[debug\] loop \d+: GET http://user:\*\*\*@named\.test/redirect/1: connection opened to "
            rf"127\.0\.0\.1:{port} from local port \d+, in the client's pool; HTTP/1\.1 302",
            r"\[http\] \[debug\] redirect 1: 302 from http://user:\*\*\*@named\.test/redirect/1 to "
            r"http://named\.test/redirect/0",
            rf"\[http\] \[debug\] loop \d+: GET http://127\.0\.0\.1:{port}/status/200: connection opened to "
            rf"127\.0\.0\.1:{port} from local port \d+",
            rf"\[http\] \[debug\] loop \d+: GET http://127\.0\.0\.1:{port}/status/201: connection reused to "
            rf"127\.0\.0\.1:{port} from local port \d+, in the client's pool; HTTP/1\.1 201",
            rf"\[http\] \[warning\] 302 from http://127\.0\.0\.1:{port}/redirect-to\?location=ftp://elsewhere\.test/ "
            r"not followed: its Location is no http\(s\) URL",
            rf"\[http\] \[warning\] time limit hit: GET http://127\.0\.0\.1:{port}/delay\?seconds=5 had \d+ ms left",
        ]
        for pattern in expected:
            self.assertRegex(errors, r"(?m)^\[[-\d :.]+\] " + pattern, errors)
        self.assertNotIn("secret", errors)

    def test_levels_per_channel_and_nothing_by_default(self):
        quiet = self.batch()
        logged = self.batch("warn,dns=debug")
        # Besides the records, standard error holds what it always holds.
        record = re.compile(r"^\[[-\d :.]+\] \[(dns|echo|address|http|run)\] \[(debug|warning)\] ")
        errors = logged.stderr.decode()
        self.assertEqual([line for line in errors.splitlines() if not record.match(line)],
                         quiet.stderr.decode().splitlines())
        self.assertNotRegex(quiet.stderr.decode(), r"(?m)^\[")
        self.assertRegex(errors, r"\[dns\] \[debug\] A named\.test: 1 answer")
        self.assertRegex(errors, r"\[http\] \[warning\] time limit hit")
        self.assertNotRegex(errors, r"\[(http|echo|address|run)\] \[debug\]")
        # The reports themselves are the same either way.
        varying = re.compile(rb"(?im)^(date|x-connection): .*\n")
        self.assertEqual(varying.sub(b"", logged.stdout), varying.sub(b"", quiet.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)
