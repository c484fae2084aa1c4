"""--verbose: the trace of every hop after each report and in each JSON
element, its warnings, and error lines that name their URL; the real binary
against the loopback fixtures (HTTP/1.1 in clear, HTTP/2 over TLS)."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from cli_runs_common import FIXTURE, ServerTestCase, closed_port, json_of, run
from program import UNDER_WINE

CA_SCRIPT = os.path.join(os.path.dirname(FIXTURE), "make_test_ca.sh")


class TlsServer:
    """The fixture over TLS (h2 and http/1.1 by ALPN) with the given certificate."""

    def __init__(self, directory, name, *options):
        self._process = subprocess.Popen(
            [sys.executable, FIXTURE, "--tls", os.path.join(directory, name + ".pem"),
             os.path.join(directory, name + ".key"), *options, "--until-stdin-closes"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self._process.stdout.readline())

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=30)


def summary(text):
    """The trace section's summary: one list of columns per hop."""
    section = text.split("\nTrace:\n", 1)[1]
    return [line.split() for line in section.split("\n\nHop ", 1)[0].splitlines()]


def hops(text):
    """The trace section's blocks: one dict per hop, label -> list of values."""
    section = text.split("\nTrace:\n", 1)[1]
    blocks = []
    for block in section.split("\nHop ")[1:]:
        fields = {}
        for line in block.splitlines()[1:]:
            match = re.match(r"  (\S+(?: \S+)*)  +(.*)$", line)
            if match:
                fields.setdefault(match.group(1), []).append(match.group(2))
        blocks.append(fields)
    return blocks


class Verbose(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        subprocess.run(["/bin/sh", CA_SCRIPT, cls.tmp.name], check=True)
        cls.tls = TlsServer(cls.tmp.name, "server")
        cls.soon = TlsServer(cls.tmp.name, "soon")
        cls.elsewhere = TlsServer(cls.tmp.name, "elsewhere")
        cls.handshakes = os.path.join(cls.tmp.name, "handshakes.jsonl")
        cls.elsewhere12 = TlsServer(cls.tmp.name, "elsewhere", "--tls12", "--handshake-log", cls.handshakes)

    @classmethod
    def tearDownClass(cls):
        cls.tls.close()
        cls.soon.close()
        cls.elsewhere.close()
        cls.elsewhere12.close()
        super().tearDownClass()

    def run_tls(self, *args, roots="ca.pem"):
        return run(*args, extra_env={"SSL_CERT_FILE": os.path.join(self.tmp.name, roots)})

    def test_default_output_has_no_trace(self):
        for args in (["-r", self.url("/redirect/2")], ["-r", "-f", "json", self.url("/redirect/2")]):
            done = run(*args)
            self.assertNotIn(b"Trace", done.stdout)
            self.assertNotIn(b'"trace"', done.stdout)

    def test_three_hops_over_http1_in_text_and_json(self):
        done = run("--verbose", "-r", self.url("/redirect/2"))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode()
        # The report is the default one, byte for byte, and the trace follows it.
        plain = run("-r", self.url("/redirect/2")).stdout.decode()
        steady = lambda t: re.sub(r"(date|x-connection): [^\n]*\n", "", t)
        self.assertTrue(steady(text).startswith(steady(plain)[:-1] + "\n\nTrace:\n"), text)
        blocks = hops(text)
        self.assertEqual(len(blocks), 3)
        for i, block in enumerate(blocks):
            self.assertEqual(block["url"], [self.url(f"/redirect/{2 - i}")])
            self.assertEqual(block["method"], ["GET"])
            self.assertEqual(block["status"], ["302" if i < 2 else "200"])
            self.assertEqual(block["reason"], ["Custom Reason"])
            self.assertEqual(block["http version"], ["1.1"])
            self.assertEqual(block["address"], ["127.0.0.1"])
            self.assertEqual(block["port"], [str(self.server.port)])
            self.assertEqual(block["new connection"], ["yes" if i == 0 else "no"])
            for timing in ("name lookup ms", "connect ms", "first byte ms", "total ms"):
                self.assertRegex(block[timing][0], r"^\d+\.\d{3}$")
            self.assertNotIn("tls version", block)
            # The request as sent.
            self.assertEqual(block["target"], [f"/redirect/{2 - i}"])
            self.assertEqual(block["request header"], [f"Host: 127.0.0.1:{self.server.port}", "Accept: */*"])
        self.assertIn(f"location: /redirect/{1}", blocks[0]["header"])
        # The summary above the blocks: number, status, version, address, total time, URL.
        lines = summary(text)
        self.assertEqual([line[:4] for line in lines],
                         [[str(i + 1), status, "HTTP/1.1", f"127.0.0.1:{self.server.port}"]
                          for i, status in enumerate(["302", "302", "200"])])
        self.assertEqual([line[5:] for line in lines], [["ms", self.url(f"/redirect/{n}")] for n in (2, 1, 0)])

        document = json_of(run("--verbose", "-r", "-f", "json", self.url("/redirect/2")).stdout)
        trace = document[0]["trace"]
        self.assertEqual([h["status_code"] for h in trace], [302, 302, 200])
        self.assertEqual([h["new_connection"] for h in trace], [True, False, False])
        self.assertEqual({h["http_version"] for h in trace}, {"1.1"})
        self.assertEqual({h["remote_address"] for h in trace}, {"127.0.0.1"})
        self.assertTrue(all(h["total_ms"] >= h["first_byte_ms"] >= 0 for h in trace))
        self.assertEqual(trace[2]["headers"][-1], ["content-length", "4"])
        self.assertEqual([h["request_target"] for h in trace], ["/redirect/2", "/redirect/1", "/redirect/0"])
        self.assertEqual(trace[0]["request_headers"], [["Host", f"127.0.0.1:{self.server.port}"], ["Accept", "*/*"]])
        self.assertEqual(sorted(document[0]), ["requested_url", "response", "trace"])

    @unittest.skipIf(UNDER_WINE, "Wine: libcurl turns ALPN off under Wine, so TLS gets no HTTP/2")
    def test_tls_with_h2_chain_and_certificate(self):
        base = f"https://localhost:{self.tls.port}"
        done = self.run_tls("--verbose", "-r", base + "/redirect/2")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        blocks = hops(done.stdout.decode())
        self.assertEqual([b["status"] for b in blocks], [["302"], ["302"], ["200"]])
        self.assertEqual([b["new connection"] for b in blocks], [["yes"], ["no"], ["no"]])
        for i, block in enumerate(blocks):
            self.assertEqual(block["http version"], ["2"])
            self.assertEqual(block["alpn"], ["h2"])
            self.assertTrue(block["tls version"][0].startswith("TLSv1."), block)
            self.assertNotIn("warning", block)  # 90 days left
            self.assertNotIn("reason", block)  # HTTP/2 has no reason phrase
            self.assertEqual(block["target"], [f"/redirect/{2 - i}"])
            self.assertEqual(block["request header"][0], f"Host: localhost:{self.tls.port}")
        # The certificate once per connection: the hops that reuse it point at the first.
        self.assertEqual(blocks[0]["cert subject"], ["CN=localhost"])
        self.assertEqual(blocks[0]["cert issuer"], ["CN=sondo test CA"])
        self.assertEqual(blocks[0]["cert alt name"], ["DNS:localhost", "IP:127.0.0.1", "IP:::1"])
        for block in blocks[1:]:
            self.assertEqual(block["cert shown in hop"], ["1"])
            self.assertFalse({"cert subject", "cert issuer", "cert alt name", "cert not after"} & set(block), block)
        document = json_of(self.run_tls("--verbose", "-r", "-f", "json", base + "/redirect/2").stdout)
        trace = document[0]["trace"]
        self.assertEqual([h["status_code"] for h in trace], [302, 302, 200])
        self.assertEqual({h["http_version"] for h in trace}, {"2"})
        self.assertEqual({h["remote_port"] for h in trace}, {self.tls.port})
        self.assertRegex(trace[0]["cert_not_after"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual([h["cert_shown_in_hop"] for h in trace], [0, 1, 1])
        self.assertEqual([h["cert_subject"] for h in trace], ["CN=localhost", "", ""])
        self.assertGreater(trace[0]["tls_handshake_ms"], 0)

    @unittest.skipIf(UNDER_WINE, "Windows: a handshake that Schannel refuses leaves no certificate to show, "
                     "and its reasons are Schannel's own texts")
    def test_failed_handshake_keeps_what_the_server_showed(self):
        cases = (
            # name, server, trusted roots, names the certificate holds, why it was refused
            ("untrusted issuer", self.tls, "other-ca.pem", ["DNS:localhost", "IP:127.0.0.1", "IP:::1"],
             "unable to get local issuer certificate"),
            ("name mismatch", self.elsewhere, "ca.pem", ["DNS:elsewhere.example"],
             "no alternative certificate subject name matches target host name"),
        )
        for name, server, roots, alt_names, refused in cases:
            with self.subTest(name):
                url = f"https://localhost:{server.port}/"
                done = self.run_tls("--verbose", url, roots=roots)
                self.assertEqual(done.stdout, b"")
                (block,) = hops(done.stderr.decode())
                self.assertEqual(block["url"], [url])
                self.assertIn(refused, block["error"][0])
                self.assertTrue(block["tls version"][0].startswith("TLSv1."), block)
                self.assertEqual(len(block["tls cipher"]), 1)
                self.assertEqual(block["cert subject"], ["CN=localhost"])
                self.assertEqual(block["cert issuer"], ["CN=sondo test CA"])
                self.assertEqual(block["cert alt name"], alt_names)
                self.assertIn(refused, block["cert error"][0])
                self.assertNotIn("status", block)
                (hop,) = json_of(self.run_tls("--verbose", "-f", "json", url, roots=roots).stdout)[0]["trace"]
                self.assertEqual((hop["status_code"], hop["cert_subject"]), (0, "CN=localhost"))
                self.assertEqual(hop["cert_alt_names"], alt_names)
                self.assertIn(refused, hop["cert_error"])
                self.assertIn(refused, hop["error"])
        # A handshake that succeeds has no certificate error, in either form.
        done = self.run_tls("--verbose", "-f", "json", f"https://localhost:{self.tls.port}/")
        self.assertEqual(json_of(done.stdout)[0]["trace"][0]["cert_error"], "")

    @unittest.skipIf(UNDER_WINE, "Windows: a certificate that Schannel refuses leaves no session to show")
    def test_cipher_after_failed_verification_is_the_one_chosen(self):
        # TLS 1.2: the certificate is verified before the cipher is in use.
        url = f"https://localhost:{self.elsewhere12.port}/"
        done = self.run_tls("--verbose", url)
        (block,) = hops(done.stderr.decode())
        with open(self.handshakes, encoding="utf-8") as f:
            chosen = json.loads(f.readlines()[-1])
        self.assertEqual(block["tls version"], [chosen["version"]])
        self.assertEqual(block["tls version"], ["TLSv1.2"])
        self.assertEqual(block["tls cipher"], [chosen["cipher"]])
        self.assertEqual(block["alpn"], [chosen["alpn"]])
        self.assertIn("no alternative certificate subject name matches", block["cert error"][0])
        (hop,) = json_of(self.run_tls("--verbose", "-f", "json", url).stdout)[0]["trace"]
        self.assertEqual((hop["tls_version"], hop["tls_cipher"]), ("TLSv1.2", chosen["cipher"]))

    def test_what_else_the_hop_saw_in_every_format(self):
        # name, path, label -> values in the text, member -> value in JSON
        cases = (
            ("early hints", "/interim", {"interim": ["103 Early Hints"], "interim header": ["link: early"]},
             {"interim": [{"status_code": 103, "reason": "Early Hints", "headers": [["link", "early"]]}]}),
            ("trailers", "/trailers", {"response body bytes": ["5"], "trailer": ["x-checksum: abc", "x-second: 2"]},
             {"trailers": [["x-checksum", "abc"], ["x-second", "2"]]}),
            ("ftp Location", "/redirect-to?location=ftp://elsewhere.test/",
             {"warning": ["redirect not followed: its Location is no http(s) URL"]},
             {"warnings": ["redirect not followed: its Location is no http(s) URL"]}),
            ("unparseable Location", "/redirect-to?location=http://a.test:99999/",
             {"warning": ["redirect not followed: its Location is no valid URL (invalid port number)"]},
             {"warnings": ["redirect not followed: its Location is no valid URL (invalid port number)"]}),
        )
        for name, path, text_values, json_values in cases:
            with self.subTest(name):
                done = run("--verbose", "-r", self.url(path))
                self.assertEqual(done.returncode, 0)
                (block,) = hops(done.stdout.decode())
                for label, values in text_values.items():
                    self.assertEqual(block[label], values)
                for form in ("json", "jsonl"):
                    out = run("--verbose", "-r", "-f", form, self.url(path)).stdout
                    element = json_of(out)[0] if form == "json" else json.loads(out.splitlines()[0])
                    (hop,) = element["trace"]
                    for member, value in json_values.items():
                        self.assertEqual(hop[member], value, form)
                # Without --verbose the output is what it always was.
                self.assertNotIn(b"Trace:", run("-r", self.url(path)).stdout)

    def test_credentials_are_masked_in_the_request(self):
        url = f"http://user:secret@127.0.0.1:{self.server.port}/status/200"
        for form in ("text", "json"):
            done = run("--verbose", "-f", form, url)
            self.assertNotIn(b"secret", done.stdout)
            self.assertNotIn(b"dXNlcjpzZWNyZXQ", done.stdout)  # user:secret in base64
            self.assertIn(b"Basic ***", done.stdout)

    def test_warnings(self):
        away = self.url("/status/404")
        done = self.run_tls("--verbose", "-r",
                            f"https://localhost:{self.soon.port}/redirect-to?location={away}")
        blocks = hops(done.stdout.decode())
        self.assertEqual(len(blocks), 2)
        self.assertEqual(len(blocks[0]["warning"]), 1)
        self.assertRegex(blocks[0]["warning"][0], r"^certificate expires in 10 days \(on \d{4}-\d\d-\d\d\)$")
        self.assertEqual(blocks[1]["warning"], ["redirect from https to http", "status 404: client error"])
        trace = json_of(self.run_tls("--verbose", "-r", "-f", "json",
                                     f"https://localhost:{self.soon.port}/redirect-to?location={away}").stdout)[0]["trace"]
        self.assertEqual(trace[1]["warnings"], ["redirect from https to http", "status 404: client error"])

    def test_repeated_and_non_ascii_headers_exactly(self):
        text = run("--verbose", self.url("/headers")).stdout.decode()
        block = hops(text)[0]
        self.assertEqual([h for h in block["header"] if h.startswith(("set-cookie", "x-latin"))],
                         ["set-cookie: a=1", "set-cookie: b=2", "x-latin: caf\\xE9"])
        self.assertIn("\nx-latin: \n", text)  # the report itself keeps the record's rule
        headers = json_of(run("--verbose", "-f", "json", self.url("/headers")).stdout)[0]["trace"][0]["headers"]
        self.assertEqual([h for h in headers if h[0] in ("set-cookie", "x-latin")],
                         [["set-cookie", "a=1"], ["set-cookie", "b=2"], ["x-latin", "caf\\xE9"]])

    def test_failed_hops_keep_their_trace_and_name_the_url(self):
        refused = f"127.0.0.1:{closed_port()}/"
        cases = (
            ("refused", [self.url("/redirect-to?location=http://" + refused)], "http://" + refused),
            ("timed out", ["-t", "1", self.url("/delay?seconds=3")], self.url("/delay?seconds=3")),
        )
        for name, args, failed_url in cases:
            with self.subTest(name):
                done = run("--verbose", "-r", *args)
                err = done.stderr.decode()
                first = err.splitlines()[0]
                self.assertTrue(first.startswith("Error: "), err)
                self.assertTrue(first.endswith(f" (url: {args[-1]})"), first)
                blocks = hops(err)
                self.assertEqual(blocks[-1]["url"], [failed_url])
                self.assertIn(failed_url, blocks[-1]["error"][0])
                self.assertEqual(len(blocks), 2 if name == "refused" else 1)
                # A hop that never got a connection has no connection to tell of.
                connected = name != "refused"
                self.assertEqual("new connection" in blocks[-1], connected)
                self.assertEqual("connect ms" in blocks[-1], connected)
                self.assertEqual(summary(err)[-1][1], "failed")
                document = json_of(run("--verbose", "-r", "-f", "json", *args).stdout)
                self.assertIn(failed_url, document[0]["trace"][-1]["error"])
                self.assertEqual(document[0]["trace"][-1]["connected"], connected)
                self.assertEqual(sorted(document[0]), ["error", "requested_url", "trace"])
        # The default error line stays as it was.
        self.assertEqual(run("http://" + refused).stderr.count(b"(url: "), 0)

    def test_batch_verbose(self):
        listing = os.path.join(self.tmp.name, "urls.txt")
        with open(listing, "w") as f:
            f.write(self.url("/redirect/1") + "\nhttp://" + f"127.0.0.1:{closed_port()}/\n")
        done = run("batch", "--verbose", "-r", listing)
        self.assertEqual(done.returncode, 0)
        out = done.stdout.decode()
        self.assertTrue(out.startswith("========== Request 1 ==========\n\n"), out)
        self.assertEqual(len(hops(out)), 2)
        self.assertRegex(done.stderr.decode(), r"^Request error: .* \(url: http://127\.0\.0\.1:\d+/\)\nTrace:\n")
        document = json_of(run("batch", "--verbose", "-f", "json", "-r", listing).stdout)
        self.assertEqual(sorted(len(e["trace"]) for e in document), [1, 2])


if __name__ == "__main__":
    unittest.main()
