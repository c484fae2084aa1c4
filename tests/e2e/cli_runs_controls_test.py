"""The request controls (-H, --resolve, --connect-to, -k, --cacert, -4, -6,
--http1.1, --http2, --http2-prior-knowledge, --max-redirs) on the top level,
`cli` and `batch`: the real binary against the loopback fixtures, as the
servers see the requests and as the reports and traces show them."""
import json
import os
import socket
import subprocess
import sys
import unittest

from cli_runs_common import FIXTURE, ServerTestCase, json_of, run
from cli_runs_verbose_test import hops
from program import UNDER_WINE

FIXTURES = os.path.dirname(FIXTURE)
CA_SCRIPT = os.path.join(FIXTURES, "make_test_ca.sh")
DNS_STUB = os.path.join(FIXTURES, "dns_stub.py")


class Fixture:
    """A fixture script on loopback; its port is the first line it prints."""

    def __init__(self, script, *args):
        self._process = subprocess.Popen([sys.executable, script, *args, "--until-stdin-closes"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self._process.stdout.readline()
        if not line:
            self._process.wait(timeout=30)
            raise OSError(f"{os.path.basename(script)} {' '.join(args)} did not start")
        self.port = int(line)

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=30)


def ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


class Controls(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fixtures = []
        subprocess.run(["/bin/sh", CA_SCRIPT, cls.tmp.name], check=True)
        pem = lambda name: os.path.join(cls.tmp.name, name)
        cls.ca, cls.other_ca = pem("ca.pem"), pem("other-ca.pem")
        cls.tls = cls.start(FIXTURE, "--tls", pem("server.pem"), pem("server.key"))
        cls.elsewhere = cls.start(FIXTURE, "--tls", pem("elsewhere.pem"), pem("elsewhere.key"))
        cls.h2c = cls.start(FIXTURE, "--h2c")
        cls.other = cls.start(FIXTURE)  # another origin for redirects
        # Two servers on one port that answer apart: which one a request
        # reached shows in the body of /whoami.
        cls.second = cls.start(FIXTURE, "--host", "127.0.0.2")
        cls.third = cls.start(FIXTURE, "--host", "127.0.0.3", "--port", str(cls.second.port))
        # Public DNS gives the name the second address only.
        cls.dns = cls.start(DNS_STUB, "--zone-json", json.dumps({"pinned.test": {"A": ["127.0.0.2"]}}))

    @classmethod
    def start(cls, *args):
        fixture = Fixture(*args)
        cls.fixtures.append(fixture)
        return fixture

    @classmethod
    def tearDownClass(cls):
        for fixture in cls.fixtures:
            fixture.close()
        super().tearDownClass()

    def echoed(self, *args, level=()):
        """The request the echo route saw: its headers as a list of pairs."""
        done = run(*level, "-f", "json", *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(json_of(done.stdout)[0]["response"]["body"])

    def batch(self, *args, urls):
        listing = self.path("urls.txt")
        with open(listing, "w") as f:
            f.write("".join(url + "\n" for url in urls))
        return run("batch", *args, listing)

    # -H, --header

    def test_headers_added_left_out_and_replaced_as_the_server_sees_them(self):
        args = ["-H", "X-One: 1", "--header", "Accept:", "-H", "X-Empty;", "-H", "User-Agent: probe/1",
                "-H", "X-One: again", self.url("/echo")]
        for level in ((), ("cli",)):
            with self.subTest(level=level):
                headers = self.echoed(*args, level=level)["headers"]
                names = [name.lower() for name, _ in headers]
                self.assertNotIn("accept", names)
                # In the order given, repeats kept.
                self.assertEqual([h for h in headers if h[0].lower().startswith(("x-", "user-agent"))],
                                 [["X-One", "1"], ["X-Empty", ""], ["User-Agent", "probe/1"], ["X-One", "again"]])
        # A header of the user's replaces the program's own.
        headers = self.echoed("-H", "accept: text/html", self.url("/echo"))["headers"]
        self.assertEqual([v for n, v in headers if n.lower() == "accept"], ["text/html"])
        # Without -H the request is what it always was.
        headers = self.echoed(self.url("/echo"))["headers"]
        self.assertEqual([n.lower() for n, _ in headers], ["host", "accept"])
        self.assertEqual(dict(headers)["Accept"], "*/*")

        done = self.batch("-f", "json", "-H", "X-Batch: yes", "-H", "Accept:", urls=[self.url("/echo")] * 2)
        for element in json_of(done.stdout):
            seen = json.loads(element["response"]["body"])["headers"]
            self.assertIn(["X-Batch", "yes"], seen)
            self.assertNotIn("accept", [n.lower() for n, _ in seen])

    def test_credentials_in_headers_stay_with_the_first_origin(self):
        away = f"http://127.0.0.1:{self.other.port}/echo"
        args = ["-r", "-H", "Authorization: Bearer secret", "-H", "Cookie: c=1", "-H", "X-Keep: k"]
        body = self.echoed(*args, self.url("/redirect-to?location=" + away))
        self.assertEqual([n for n, _ in body["headers"]], ["Host", "Accept", "X-Keep"])
        same = self.echoed(*args, self.url("/redirect-to?location=/echo"))
        self.assertIn(["Authorization", "Bearer secret"], same["headers"])
        self.assertIn(["Cookie", "c=1"], same["headers"])
        # The user's Authorization wins over the URL's credentials.
        url = self.url("/echo").replace("http://", "http://user:pass@")
        sent = dict(self.echoed("-H", "Authorization: Bearer mine", url)["headers"])
        self.assertEqual(sent["Authorization"], "Bearer mine")

    def test_malformed_headers_are_usage_errors_and_nothing_is_sent(self):
        before = self.server.request_count()
        cases = (
            ("Bad Header", "is not a header"),
            ("X-A: a\r\nX-B: b", "line break"),
            ("Bad Name: x", "may hold only letters"),
        )
        for header, message in cases:
            for level in ((), ("cli",), ("batch",)):
                with self.subTest(header=header, level=level):
                    # A batch reads its URL from standard input.
                    done = run(*level, "-H", header, *([] if level == ("batch",) else [self.url("/echo")]),
                               stdin=(self.url("/echo") + "\n").encode())
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertIn(message.encode(), done.stderr)
                    self.assertNotIn(b"\r", done.stderr)
        self.assertEqual(self.server.request_count(), before)

    # --resolve, --connect-to

    def test_resolve_and_connect_to_pick_the_server_and_keep_the_name(self):
        port = self.second.port
        base = f"http://pinned.test:{port}"
        dns = {"SONDO_DNS_SERVERS": f"127.0.0.1:{self.dns.port}"}
        cases = (
            # words, which server answers, the warning's "pinned by" part (none: DNS gave the address)
            (["--resolve", f"pinned.test:{port}:127.0.0.3"], "127.0.0.3", f"--resolve pinned.test:{port}:127.0.0.3"),
            (["--resolve", f"pinned.test:{port}:127.0.0.2"], "127.0.0.2", None),
            (["--resolve", f"*:{port}:127.0.0.3"], "127.0.0.3", f"--resolve *:{port}:127.0.0.3"),
            (["--connect-to", f"pinned.test:{port}:127.0.0.3:"], "127.0.0.3",
             f"--connect-to pinned.test:{port}:127.0.0.3:"),
            (["--connect-to", f"::127.0.0.2:{port}"], "127.0.0.2", None),
        )
        for words, address, pinned in cases:
            for level in ((), ("cli",)):
                with self.subTest(words=words, level=level):
                    done = run(*level, "--verbose", *words, base + "/whoami", extra_env=dns)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    text = done.stdout.decode()
                    self.assertIn(f"Responded source code:\nserved by {address}\n", text)
                    self.assertIn("Responded IP(s): 127.0.0.2\n", text)  # public DNS, unchanged
                    (block,) = hops(text)
                    self.assertEqual((block["url"], block["address"]), ([base + "/whoami"], [address]))
                    expected = [] if pinned is None else [
                        f"connected to {address} (pinned by {pinned}), not an address public DNS gave for pinned.test"]
                    self.assertEqual(block.get("warning", []), expected)

                    document = json_of(run(*level, "--verbose", "-f", "json", *words, base + "/echo",
                                           extra_env=dns).stdout)
                    self.assertIn(["Host", f"pinned.test:{port}"], json.loads(document[0]["response"]["body"])["headers"])
                    self.assertEqual(document[0]["trace"][0]["warnings"], expected)
        # Without --verbose the report is the default one: no trace, no warning.
        done = run("--resolve", f"pinned.test:{port}:127.0.0.3", base + "/whoami", extra_env=dns)
        self.assertNotIn(b"Trace", done.stdout)
        self.assertNotIn(b"pinned by", done.stdout)

        done = self.batch("-f", "jsonl", "--verbose", "--connect-to", f"pinned.test:{port}:127.0.0.3:",
                          urls=[base + "/whoami", base + "/echo"])
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        self.assertEqual([line["index"] for line in lines], [1, 2])
        self.assertEqual(lines[0]["response"]["body"], "served by 127.0.0.3\n")
        self.assertIn(["Host", f"pinned.test:{port}"], json.loads(lines[1]["response"]["body"])["headers"])
        self.assertEqual({line["trace"][0]["remote_address"] for line in lines}, {"127.0.0.3"})

    @unittest.skipIf(UNDER_WINE, "Windows: Schannel's own certificate checks")
    def test_pinned_tls_keeps_the_name_for_sni_and_the_certificate(self):
        # The certificate names elsewhere.example only: it passes only when
        # the name of the URL is the one checked, whatever the address.
        roots = {"SSL_CERT_FILE": self.ca}
        port = self.elsewhere.port
        cases = (
            ((), ["--resolve", f"elsewhere.example:{port}:127.0.0.1"], f"https://elsewhere.example:{port}/whoami"),
            (("cli",), ["--connect-to", f"elsewhere.example:443:127.0.0.1:{port}"], "https://elsewhere.example/whoami"),
        )
        for level, words, url in cases:
            with self.subTest(words=words):
                done = run(*level, "--verbose", *words, url, extra_env=roots)
                self.assertEqual(done.returncode, 0, done.stderr)
                (block,) = hops(done.stdout.decode())
                self.assertEqual(block["cert alt name"], ["DNS:elsewhere.example"])
                self.assertEqual(block["address"], ["127.0.0.1"])
        done = self.batch("--fail-on-error", "--resolve", f"elsewhere.example:{port}:127.0.0.1",
                          urls=[f"https://elsewhere.example:{port}/whoami"])
        self.assertEqual(done.returncode, 1)  # no SSL_CERT_FILE: the test CA is unknown

    def test_malformed_entries_are_usage_errors(self):
        cases = (
            ("--resolve", "pinned.test:80", "is not HOST:PORT:ADDR[,ADDR...]"),
            ("--resolve", "pinned.test:80:not-an-address", "'not-an-address' is not an IP address"),
            ("--resolve", "pinned.test:65536:127.0.0.1", "'65536' is not a port"),
            ("--connect-to", "pinned.test:80:127.0.0.1", "is not HOST:PORT:HOST2:PORT2"),
            ("--connect-to", "pinned.test:80::http", "'http' is not a port"),
        )
        for option, value, message in cases:
            for level in ((), ("cli",), ("batch",)):
                with self.subTest(value=value, level=level):
                    done = run(*level, option, value, *([] if level == ("batch",) else ["pinned.test"]))
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertIn(f"{option}: ".encode(), done.stderr)
                    self.assertIn(message.encode(), done.stderr)

    # -k, --cacert

    @unittest.skipIf(UNDER_WINE, "Windows: Schannel's own certificate checks")
    def test_trust_by_option_variable_or_neither(self):
        url = f"https://localhost:{self.tls.port}/whoami"
        cases = (
            # level, words, SSL_CERT_FILE, succeeds
            ((), [], None, False),
            ((), [], self.ca, True),
            ((), ["--cacert", self.ca], None, True),
            (("cli",), ["--cacert", self.ca], self.other_ca, True),  # the option wins
            ((), ["--cacert", self.other_ca], self.ca, False),
            ((), ["-k"], None, True),
            (("cli",), ["--insecure"], self.other_ca, True),
        )
        for level, words, variable, succeeds in cases:
            with self.subTest(words=words, variable=variable):
                env = {"SSL_CERT_FILE": variable} if variable else {}
                done = run(*level, "-f", "jsonl", *words, url, extra_env=env)
                (line,) = [json.loads(text) for text in done.stdout.decode().splitlines()]
                if succeeds:
                    self.assertEqual(line["response"]["status_code"], 200, line)
                else:
                    self.assertEqual(line["error_kind"], "certificate", line)
        # -k checks no name either; the trace still shows the certificate.
        done = run("-k", "--verbose", f"https://localhost:{self.elsewhere.port}/whoami")
        self.assertEqual(done.returncode, 0, done.stderr)
        (block,) = hops(done.stdout.decode())
        self.assertEqual(block["cert alt name"], ["DNS:elsewhere.example"])

        listing_urls = [url, f"https://127.0.0.1:{self.tls.port}/whoami"]
        done = self.batch("-f", "json", "--fail-on-error", "--cacert", self.ca, urls=listing_urls)
        self.assertEqual(done.returncode, 0, done.stdout)
        done = self.batch("-f", "json", "--fail-on-error", "-k", urls=listing_urls)
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_unreadable_ca_file_is_a_usage_error(self):
        for level, path, message in (((), "/nonexistent/ca.pem", b"No such file or directory"),
                                     (("cli",), self.tmp.name, b"Is a directory"),
                                     (("batch",), "/nonexistent/ca.pem", b"No such file or directory")):
            with self.subTest(level=level):
                done = run(*level, "--cacert", path, *([] if level == ("batch",) else ["localhost"]))
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertIn(b"--cacert: cannot read " + path.encode() + b": " + message, done.stderr)

    # --http1.1, --http2, --http2-prior-knowledge

    def test_http_version_as_asked(self):
        tls = f"https://localhost:{self.tls.port}/echo"
        clear = self.url("/echo")
        h2c = f"http://127.0.0.1:{self.h2c.port}/echo"
        cases = (
            # level, words, URL, the version the trace shows
            ((), [], tls, "2"),
            ((), ["--http1.1"], tls, "1.1"),
            (("cli",), ["--http2"], tls, "2"),
            ((), ["--http2"], clear, "1.1"),  # the fixture does not take the upgrade
            ((), ["--http2-prior-knowledge"], h2c, "2"),
            (("cli",), ["--http1.1", "--http2-prior-knowledge"], h2c, "2"),
        )
        if UNDER_WINE:
            cases = tuple(c for c in cases if c[2] != tls)  # libcurl turns ALPN off under Wine
        for level, words, url, version in cases:
            with self.subTest(words=words, url=url):
                done = run(*level, "--verbose", *words, url, extra_env={"SSL_CERT_FILE": self.ca})
                self.assertEqual(done.returncode, 0, done.stderr)
                (block,) = hops(done.stdout.decode())
                self.assertEqual(block["http version"], [version])
                done = run(*level, "--verbose", "-f", "json", *words, url, extra_env={"SSL_CERT_FILE": self.ca})
                (element,) = json_of(done.stdout)
                self.assertEqual(element["trace"][0]["http_version"], version)
                protocol = json.loads(element["response"]["body"])["protocol"]
                self.assertEqual(protocol, "h2" if version == "2" else "http/1.1")
        # In clear, --http2 asks for the upgrade.
        seen = dict(self.echoed("--http2", clear)["headers"])
        self.assertEqual(seen.get("Upgrade"), "h2c")
        # A server that speaks only HTTP/2 fails a request without prior knowledge.
        self.assertEqual(run("--fail-on-error", h2c).returncode, 1)
        # One after another to one server: each over a connection of its own
        # (libcurl 7.88 fails a reused one).
        done = self.batch("-f", "jsonl", "--verbose", "--http2-prior-knowledge", urls=[h2c, h2c, h2c])
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        self.assertEqual([line["trace"][0]["http_version"] for line in lines], ["2", "2", "2"], lines)

    # --max-redirs

    def test_max_redirs_bounds_a_followed_chain(self):
        cases = (
            # level, words, redirects in the chain, succeeds
            ((), [], 9, True),
            ((), [], 10, False),
            ((), ["--max-redirs", "2"], 2, True),
            (("cli",), ["--max-redirs", "2"], 3, False),
            ((), ["--max-redirs", "0"], 1, False),
            ((), ["--max-redirs", "0"], 0, True),
            (("cli",), ["--max-redirs", "12"], 12, True),
        )
        for level, words, chain, succeeds in cases:
            with self.subTest(words=words, chain=chain):
                before = self.server.request_count()
                done = run(*level, "-r", "-f", "jsonl", *words, self.url(f"/redirect/{chain}"))
                (line,) = [json.loads(text) for text in done.stdout.decode().splitlines()]
                if succeeds:
                    self.assertEqual(line["response"]["body"], "done")
                    self.assertEqual(self.server.request_count() - before, chain + 1)
                else:
                    self.assertEqual(line["error_kind"], "redirect")
                    self.assertIn("too many redirects", line["error"])
                    limit = int(words[1]) if words else 9
                    self.assertEqual(self.server.request_count() - before, limit + 1)
        # Without -r the first answer is the report, whatever the limit.
        done = run("--max-redirs", "0", self.url("/redirect/1"))
        self.assertIn(b"Responded status code: 302", done.stdout)
        done = self.batch("-r", "--max-redirs", "1", "-f", "json", urls=[self.url("/redirect/1"),
                                                                          self.url("/redirect/2")])
        document = json_of(done.stdout)
        self.assertEqual(document[0]["response"]["body"], "done")
        self.assertIn("too many redirects", document[1]["error"])
        done = run("--max-redirs", "-1", self.url("/redirect/1"))
        self.assertEqual((done.returncode, done.stdout), (2, b""))

    # -4, -6

    @unittest.skipUnless(ipv6_loopback(), "no IPv6 loopback in this kernel")
    def test_ip_family(self):
        # libcurl gives "localhost" both loopback addresses; a server on each,
        # on one port, answers which one was reached.
        v4 = self.start(FIXTURE, "--host", "127.0.0.1")
        try:
            v6 = self.start(FIXTURE, "--host", "::1", "--port", str(v4.port))
        except OSError:
            self.skipTest("the port is taken on ::1")
        url = f"http://localhost:{v4.port}/whoami"
        for level, words, address in (((), ["-4"], "127.0.0.1"), (("cli",), ["-6"], "::1"),
                                      ((), ["--ipv6", "--ipv4"], "127.0.0.1"), (("cli",), ["--ipv6"], "::1")):
            with self.subTest(words=words):
                done = run(*level, "--verbose", *words, url)
                self.assertIn(f"served by {address}\n".encode(), done.stdout)
                self.assertEqual(hops(done.stdout.decode())[0]["address"], [address])
        done = self.batch("-6", "-f", "jsonl", urls=[url])
        self.assertEqual(json.loads(done.stdout)["response"]["body"], "served by ::1\n")
        # A family the name has no address of fails the request.
        done = run("-f", "jsonl", "-6", self.url("/whoami"))
        self.assertIn("error", json.loads(done.stdout))


if __name__ == "__main__":
    unittest.main()
