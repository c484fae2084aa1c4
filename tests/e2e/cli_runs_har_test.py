"""--format har: the HTTP Archive of single, redirected, TLS, failed and batch
runs (an interrupted one too), checked by real consumers: har-validator
against the HAR 1.2 schema, and the request module, which replays an entry's
request (its `har` option) against the same fixture."""
import base64
import json
import os
import shutil
import signal
import subprocess
import time
import unittest
import urllib.parse

from cli_runs_common import SONDO_COMMAND, ServerTestCase, env, json_of, page, run
from cli_runs_verbose_test import CA_SCRIPT, TlsServer
from program import UNDER_WINE

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "har_check.js")
# Debian installs node modules here; scripts/install-deps installs both.
NODE_PATH = "/usr/share/nodejs"


def consumers_missing():
    """Why the consumers cannot run, or None. CI installs them: a missing one
    fails the tests rather than skipping them."""
    if shutil.which("node") is None:
        return "node is not installed (scripts/install-deps)"
    for module in ("har-validator", "request"):
        done = subprocess.run(["node", "-e", f"require('{module}')"], capture_output=True,
                              env={**os.environ, "NODE_PATH": NODE_PATH})
        if done.returncode != 0:
            return f"the node module {module} is missing (scripts/install-deps)"
    return None


def check(document, *replay, extra_env=None):
    """har-validator's verdict on the document, and what replaying the
    entries at the given indexes got: [{"status", "body"}]."""
    done = subprocess.run(["node", CHECK, *map(str, replay)], input=document, capture_output=True, timeout=120,
                          env={**os.environ, "NODE_PATH": NODE_PATH, **(extra_env or {})})
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    return json.loads(done.stdout)


class HarTestCase(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        missing = consumers_missing()
        if missing:
            raise AssertionError(missing)
        super().setUpClass()

    def valid(self, document, *replay, extra_env=None, as_base64=False):
        """The document parsed, once the validator accepts it; and the replays
        ({"status", "body"}; with as_base64 also the body's bytes in base64)."""
        verdict = check(document, *replay, extra_env=extra_env)
        self.assertTrue(verdict["valid"], verdict.get("errors"))
        if not as_base64:
            for replayed in verdict["replayed"]:
                del replayed["base64"]
        return json_of(document), verdict["replayed"]

    def assert_timings_add_up(self, entry):
        timings = entry["timings"]
        for phase in ("send", "wait", "receive"):
            self.assertGreaterEqual(timings[phase], 0, entry)
        # HAR's rule: connect includes ssl, and time is the sum of the rest.
        if timings["ssl"] >= 0:
            self.assertGreaterEqual(timings["connect"], timings["ssl"], entry)
        total = sum(v for k, v in timings.items() if k != "ssl" and v >= 0)
        self.assertAlmostEqual(entry["time"], total, places=6)


class Har(HarTestCase):
    def test_single_run_at_every_level(self):
        url = self.url(page("hello"))
        for args in (["-f", "har", url], ["cli", "-f", "HAR", url]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                self.assertTrue(done.stdout.endswith(b"}\n"))
                har, replayed = self.valid(done.stdout, 0)
                log = har["log"]
                self.assertEqual(log["version"], "1.2")
                self.assertEqual(log["creator"]["name"], "sondo")
                self.assertIn(f"Version: {log['creator']['version']}\r".encode(), run("--version").stdout)
                self.assertEqual([p["id"] for p in log["pages"]], ["page_1"])
                self.assertEqual(log["pages"][0]["title"], url)
                [entry] = log["entries"]
                self.assertEqual(entry["pageref"], "page_1")
                self.assertRegex(entry["startedDateTime"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
                request, response = entry["request"], entry["response"]
                self.assertEqual((request["method"], request["url"], request["httpVersion"]), ("GET", url, "HTTP/1.1"))
                self.assertEqual(request["headers"][0], {"name": "Host", "value": self.server.target("")})
                self.assertEqual(request["queryString"][0], {"name": "type", "value": "text/plain"})
                self.assertNotIn("postData", request)
                self.assertEqual((response["status"], response["statusText"]), (200, "Custom Reason"))
                self.assertEqual(response["content"],
                                 {"size": 6, "mimeType": "text/plain", "text": "hello\n"})
                self.assertEqual(response["bodySize"], 6)
                self.assertIn({"name": "content-type", "value": "text/plain"}, response["headers"])
                self.assertEqual(entry["serverIPAddress"], "127.0.0.1")
                self.assertRegex(entry["connection"], r"^\d+$")
                self.assert_timings_add_up(entry)
                self.assertGreaterEqual(entry["timings"]["connect"], 0)
                self.assertEqual(entry["timings"]["ssl"], -1)
                # The request module replays the entry and gets the same answer.
                self.assertEqual(replayed, [{"status": 200, "body": "hello\n"}])

    def test_body_as_text_or_as_base64(self):
        cases = (  # the path's type and bytes, the content HAR gives
            ("image/png", b"\x89PNG\r\n\x1a\n\x00\xff", {"encoding": "base64", "text": "iVBORw0KGgoA/w=="}),
            ("application/octet-stream", b"ab\xfe", {"encoding": "base64", "text": "YWL+"}),
            # UTF-8 whatever the type, and text of another charset, are text.
            ("application/octet-stream", "café".encode(), {"text": "café"}),
            ("text/plain; charset=latin1", b"caf\xe9", {"text": "café"}),
        )
        for mime_type, body, content in cases:
            with self.subTest(type=mime_type, body=body):
                url = self.url(f"/bytes?type={urllib.parse.quote(mime_type)}&hex={body.hex()}")
                har, [replayed] = self.valid(run("-f", "har", url).stdout, 0, as_base64=True)
                got = har["log"]["entries"][0]["response"]["content"]
                self.assertEqual({k: v for k, v in got.items() if k in ("encoding", "text")}, content)
                self.assertEqual((got["size"], got["mimeType"]), (len(body), mime_type))
                # The consumer gets the same bytes again.
                self.assertEqual(base64.b64decode(replayed["base64"]), body)

    def test_redirect_chain_is_one_page_of_entries(self):
        done = run("-r", "-f", "har", self.url("/redirect/2"))
        har, replayed = self.valid(done.stdout, 0, 2)
        entries = har["log"]["entries"]
        self.assertEqual([e["response"]["status"] for e in entries], [302, 302, 200])
        self.assertEqual([e["pageref"] for e in entries], ["page_1"] * 3)
        self.assertEqual([e["request"]["url"] for e in entries],
                         [self.url("/redirect/2"), self.url("/redirect/1"), self.url("/redirect/0")])
        self.assertEqual([e["response"]["redirectURL"] for e in entries],
                         [self.url("/redirect/1"), self.url("/redirect/0"), ""])
        # Repeated headers stay, in order; the body is the final hop's only.
        self.assertEqual(entries[2]["response"]["content"]["text"], "done")
        self.assertNotIn("text", entries[0]["response"]["content"])
        # One connection: the later hops reuse it, with no connect of their own.
        self.assertEqual(len({e["connection"] for e in entries}), 1)
        self.assertEqual([e["timings"]["connect"] >= 0 for e in entries], [True, False, False])
        starts = [e["startedDateTime"] for e in entries]
        self.assertEqual(starts, sorted(starts))
        for entry in entries:
            self.assert_timings_add_up(entry)
        self.assertEqual(replayed, [{"status": 302, "body": ""}, {"status": 200, "body": "done"}])

    def test_post_data_and_credentials(self):
        url = "http://user:secret@" + self.server.target("/echo?a=1&b=x+y%21")
        # Without a type the body is its text alone.
        done = run("cli", "-f", "har", "-d", "a b", url)
        har, replayed = self.valid(done.stdout, 0)
        self.assertEqual(har["log"]["entries"][0]["request"]["postData"], {"mimeType": "", "params": [], "text": "a b"})
        self.assertEqual(json.loads(replayed[0]["body"])["body"], "a b")
        # A form's fields are also its params, from which consumers rebuild the form.
        done = run("cli", "-f", "har", "-H", "Content-Type: application/x-www-form-urlencoded", "-d", "name=sondo&x=1",
                   url)
        har, replayed = self.valid(done.stdout, 0)
        [entry] = har["log"]["entries"]
        request = entry["request"]
        self.assertNotIn(b"secret", done.stdout)
        self.assertEqual(request["url"], "http://user:***@" + self.server.target("/echo?a=1&b=x+y%21"))
        self.assertIn({"name": "Authorization", "value": "Basic ***"}, request["headers"])
        self.assertEqual(request["queryString"], [{"name": "a", "value": "1"}, {"name": "b", "value": "x y!"}])
        self.assertEqual(request["method"], "POST")
        self.assertEqual(request["bodySize"], 14)
        self.assertEqual(request["postData"]["text"], "name=sondo&x=1")
        self.assertEqual(request["postData"]["mimeType"], "application/x-www-form-urlencoded")
        self.assertEqual(request["postData"]["params"],
                         [{"name": "name", "value": "sondo"}, {"name": "x", "value": "1"}])
        self.assertEqual(entry["response"]["content"]["mimeType"], "application/json")
        # The replay posts the same form to the same place (the consumer
        # writes the query from the decoded pairs: "x%20y%21").
        echoed = json.loads(replayed[0]["body"])
        path, query = echoed["path"].split("?")
        self.assertEqual((replayed[0]["status"], echoed["method"], echoed["body"], path),
                         (200, "POST", "name=sondo&x=1", "/echo"))
        self.assertEqual(urllib.parse.parse_qsl(query), [("a", "1"), ("b", "x y!")])

    def test_failures_are_entries_with_status_zero(self):
        cases = (  # args, the comment's start, the kind, the request's URL
            ([self.dead], "error sending request for url (" + self.dead, "connect_refused", self.dead),
            (["http://bad host/"], "", "url", "http://bad%20host/"),
        )
        for args, comment, kind, url in cases:
            with self.subTest(args=args):
                done = run("-f", "har", *args)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr, b"")
                har, _ = self.valid(done.stdout)
                [entry] = har["log"]["entries"]
                self.assertEqual(entry["response"]["status"], 0)
                self.assertEqual(entry["_error"], kind)
                self.assertTrue(entry["comment"].startswith(comment), entry["comment"])
                self.assertEqual(entry["pageref"], "page_1")
                self.assertEqual(entry["request"]["url"], url)
                self.assert_timings_add_up(entry)
        # With --fail-on-error a failure in the archive fails the run.
        self.assertEqual(run("-f", "har", "--fail-on-error", self.dead).returncode, 1)

    def test_output_file_holds_the_document_exactly(self):
        output = self.path("one.har")
        done = run("-f", "har", "-o", output, self.url(page("a")), self.dead)
        self.assertEqual(done.stdout, b"")
        with open(output, "rb") as f:
            document = f.read()
        self.assertTrue(document.endswith(b"}"))
        har, _ = self.valid(document)
        self.assertEqual([e["pageref"] for e in har["log"]["entries"]], ["page_1", "page_2"])
        self.assertEqual([p["title"] for p in har["log"]["pages"]], [self.url(page("a")), self.dead])


@unittest.skipIf(UNDER_WINE, "Wine: the test CA is made with a POSIX shell script")
class HarTls(HarTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        subprocess.run(["/bin/sh", CA_SCRIPT, cls.tmp.name], check=True)
        cls.tls = TlsServer(cls.tmp.name, "server")

    @classmethod
    def tearDownClass(cls):
        cls.tls.close()
        super().tearDownClass()

    def test_https_chain_over_http2(self):
        roots = {"SSL_CERT_FILE": os.path.join(self.tmp.name, "ca.pem")}
        url = f"https://localhost:{self.tls.port}/redirect/1"
        done = run("-r", "-f", "har", url, extra_env=roots)
        self.assertEqual(done.returncode, 0, done.stderr)
        har, replayed = self.valid(done.stdout, 1, extra_env={"NODE_EXTRA_CA_CERTS": roots["SSL_CERT_FILE"]})
        first, last = har["log"]["entries"]
        self.assertEqual([first["response"]["httpVersion"], last["request"]["httpVersion"]], ["HTTP/2", "HTTP/2"])
        # HTTP/2 has no reason phrase.
        self.assertEqual((last["response"]["status"], last["response"]["statusText"]), (200, ""))
        self.assertGreater(first["timings"]["ssl"], 0)
        self.assertGreaterEqual(first["timings"]["connect"], first["timings"]["ssl"])
        self.assertEqual(last["timings"]["ssl"], -1)
        for entry in (first, last):
            self.assert_timings_add_up(entry)
        self.assertEqual(replayed, [{"status": 200, "body": "done"}])


class HarBatch(HarTestCase):
    def served(self, tag):
        return [p for p in self.server.requested_paths() if f"run={tag}" in p]

    def test_batch_pages_and_entries(self):
        urls = [self.url(page(f"b{i}")) for i in range(6)] + [self.url("/redirect/1"), self.dead]
        listed = self.path("list.txt")
        with open(listed, "w") as f:
            f.write("".join(u + "\n" for u in urls))
        output = self.path("batch.har")
        for args in (["-o", output], []):
            with self.subTest(args=args):
                done = run("batch", listed, "-c", "3", "-r", "-f", "har", *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                document = done.stdout
                if args:
                    with open(output, "rb") as f:
                        document = f.read()
                har, _ = self.valid(document)
                pages = har["log"]["pages"]
                entries = har["log"]["entries"]
                self.assertEqual(sorted(p["title"] for p in pages), sorted(urls))
                self.assertEqual([p["id"] for p in pages], [f"page_{n}" for n in range(1, 9)])
                self.assertEqual(len(entries), 9)  # the redirect is two
                titles = {p["id"]: p["title"] for p in pages}
                for entry in entries:
                    if entry["response"]["status"]:
                        self.assertTrue(entry["request"]["url"].startswith(titles[entry["pageref"]][:-10]))
                failed = [e for e in entries if e["response"]["status"] == 0]
                self.assertEqual([titles[e["pageref"]] for e in failed], [self.dead])
                served = next(i for i, e in enumerate(entries) if e["response"]["status"] == 200)
                [replayed] = check(document, served)["replayed"]
                self.assertEqual((replayed["status"], replayed["body"]),
                                 (200, entries[served]["response"]["content"]["text"]))

    @unittest.skipIf(UNDER_WINE, "Wine: a POSIX signal sent to the emulator is not the program's")
    def test_interrupted_batch_is_still_one_document(self):
        for number, second in enumerate((None, signal.SIGTERM)):
            with self.subTest(second=second):
                tag = f"har{number}"
                quick = [self.url(page(f"q{i}") + f"&run={tag}") for i in range(10)]
                stuck = self.url(f"/delay?seconds=60&run={tag}")
                later = [self.url(page(f"l{i}") + f"&run={tag}") for i in range(10)]
                listed = self.path(f"{tag}.txt")
                with open(listed, "w") as f:
                    f.write("".join(u + "\n" for u in (*quick, stuck, *later)))
                output = self.path(f"{tag}.har")
                notice = self.path(f"{tag}.err")
                with open(notice, "wb") as err:
                    child = subprocess.Popen([*SONDO_COMMAND, "batch", listed, "-c", "1", "-f", "har", "-o", output],
                                             stdout=subprocess.PIPE, stderr=err, env=env())
                    self.wait_for(lambda: any("delay" in p for p in self.served(tag)), child)
                    child.send_signal(signal.SIGINT)
                    if second:
                        self.wait_for(lambda: b"interrupt again" in open(notice, "rb").read(), child)
                        child.send_signal(second)
                    child.communicate(timeout=60)
                self.assertEqual(child.returncode, 143 if second else 130)
                with open(output, "rb") as f:
                    har, _ = self.valid(f.read())
                # Every finished inspection is there; the stuck one and the
                # ones after it are not.
                self.assertEqual([p["title"] for p in har["log"]["pages"]], quick)
                self.assertEqual(len(har["log"]["entries"]), len(quick))

    def wait_for(self, condition, child):
        deadline = time.monotonic() + 60
        while not condition():
            self.assertIsNone(child.poll(), "the batch ended early")
            self.assertLess(time.monotonic(), deadline, "nothing within a minute")
            time.sleep(0.01)


if __name__ == "__main__":
    unittest.main(verbosity=2)
