"""Failures of every kind the loopback fixtures can give, as the lines of
`--format jsonl` name them ("error_kind"), while the JSON document keeps the
members it always had."""
import json
import os
import re
import subprocess
import tempfile
import unittest

from cli_runs_common import FIXTURE as HTTP_FIXTURE, closed_port, json_of, run
from hostile_http2_test import FIXTURES, Fixture
from program import UNDER_WINE


class FailureKinds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run(["/bin/sh", os.path.join(FIXTURES, "make_test_ca.sh"), cls.tmp.name], check=True)
        cls.plain = Fixture(HTTP_FIXTURE)
        # Signed by the trusted CA, for another name.
        cls.tls = Fixture(HTTP_FIXTURE, "--tls", os.path.join(cls.tmp.name, "elsewhere.pem"),
                          os.path.join(cls.tmp.name, "elsewhere.key"))
        cls.hostile = Fixture(os.path.join(FIXTURES, "hostile_server.py"))
        cls.proxy = Fixture(os.path.join(FIXTURES, "proxy_fixture.py"))
        cls.h2 = Fixture(os.path.join(FIXTURES, "h2_hostile_server.py"), "--tls",
                         os.path.join(cls.tmp.name, "server.pem"), os.path.join(cls.tmp.name, "server.key"))

    @classmethod
    def tearDownClass(cls):
        for fixture in (cls.plain, cls.tls, cls.hostile, cls.proxy, cls.h2):
            fixture.close()
        cls.tmp.cleanup()

    def test_each_failure_line_names_its_kind(self):
        hostile = f"http://127.0.0.1:{self.hostile.port}"
        cases = [
            (f"http://127.0.0.1:{closed_port()}/", "connect_refused"),
            (hostile + "/silent", "time_limit"),
            (hostile + "/stalled-body", "time_limit"),
            (f"https://127.0.0.1:{self.plain.port}/", "tls_handshake"),
            (f"https://localhost:{self.tls.port}/", "certificate"),
            (hostile + "/bad-status-line", "protocol"),
            (hostile + "/garbage", "protocol"),
            (hostile + "/long-header", "too_large"),
            (hostile + "/loop", "redirect"),
            # Through the proxy, which opens tunnels to loopback only.
            ("https://named.test/", "proxy"),
            ("a.example:99999", "url"),
            (f"http://127.0.0.1:{self.plain.port}/status/200", None),
        ]
        if not UNDER_WINE:  # Schannel: see hostile_http2_test
            # libcurl words an HTTP/2 session nghttp2 ended as an empty reply.
            cases.append((f"https://localhost:{self.h2.port}/push", "protocol"))
        stdin = "".join(url + "\n" for url, _ in cases).encode()
        extra_env = {"SSL_CERT_FILE": os.path.join(self.tmp.name, "ca.pem"),
                     "HTTPS_PROXY": f"http://127.0.0.1:{self.proxy.port}", "NO_PROXY": "127.0.0.1,localhost"}
        done = run("batch", "-r", "-t", "1", "-f", "jsonl", stdin=stdin, extra_env=extra_env)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = {e["index"]: e for e in map(json.loads, done.stdout.splitlines())}
        self.assertEqual(len(lines), len(cases))
        for index, (url, kind) in enumerate(cases, 1):
            with self.subTest(url=url):
                self.assertEqual(lines[index].get("error_kind"), kind, lines[index].get("error"))
                if kind:
                    # The member goes where the sorted names put it, after "error".
                    names = list(lines[index])
                    self.assertEqual(names[names.index("error") + 1], "error_kind")

        # The JSON document: the same failures, word for word (but libcurl's
        # timings), and no new member.
        done = run("batch", "-r", "-t", "1", "-f", "json", stdin=stdin, extra_env=extra_env)
        self.assertNotIn(b"error_kind", done.stdout)
        by_url = {e["requested_url"]: e for e in json_of(done.stdout)}
        timing = re.compile(r" after \d+ ms")
        for line in lines.values():
            self.assertEqual(timing.sub("", by_url[line["requested_url"]].get("error", "")),
                             timing.sub("", line.get("error", "")))


if __name__ == "__main__":
    unittest.main()
