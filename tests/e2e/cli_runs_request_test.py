"""Request runs (top-level URLs and `cli`) of the real binary against a loopback
server: the output table, request building, JSON layout and output files."""
import json
import re
import unittest

from cli_runs_common import ServerTestCase, json_of, page, run, run_onto_full_disk


def steady(text):
    # The server's date and connection number are the only parts of a report
    # that change between runs.
    return re.sub(rb"(date|x-connection): [^\n]*\n", rb"\1: -\n", text)


class RequestRun(ServerTestCase):
    def target(self, path):
        return self.server.target(path)

    def test_report_layout(self):
        done = run(self.url(page("hello")))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        out = done.stdout.decode()
        self.assertTrue(out.startswith(f"Your requested address is: {self.url(page('hello'))}\n\n"), out)
        self.assertIn("\n\nResponded status code: 200\n\nResponded headers:\n", out)
        self.assertIn("\ncontent-type: text/plain\n", out)
        self.assertTrue(out.endswith("\n\nResponded source code:\nhello\n\n"), out)
        self.assertNotIn("Final URL", out)

    def test_server_address_of_an_ip_literal(self):
        # One server address stays on its label's line, in the report and as a one-element array.
        out = run(self.url(page("hello"))).stdout.decode()
        self.assertIn("\nResponded IP(s): 127.0.0.1\n\nResponded status code: 200\n", out)
        lines = run(self.url(page("hello")), "-f", "json").stdout.decode().split("\n")
        at = lines.index('      "server_ips": [')
        self.assertEqual(lines[at + 1:at + 3], ['        "127.0.0.1"', "      ],"])

    def test_unreadable_name_server_entry_is_reported_and_skipped(self):
        done = run(self.url(page("hello")), extra_env={"SONDO_DNS_SERVERS": "bogus, 127.0.0.1:9"})
        self.assertEqual(done.returncode, 0)
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)  # the readable entry is used, not reported
        self.assertTrue(lines[0].startswith(b"Warning: SONDO_DNS_SERVERS: "), lines[0])
        self.assertIn(b'"bogus"', lines[0])
        self.assertIn(b"Responded status code: 200", done.stdout)

    def test_standard_output_that_cannot_be_written_fails_the_run(self):
        lost = b"Failed to write standard output: No space left on device (os error 28)\n"
        for extra, status, stderr in (
            ([], 1, lost),
            (["-f", "json"], 1, lost),
            (["-q", "-f", "json"], 1, b""),
            (["-q"], 0, b""),  # nothing goes to standard output, so nothing is lost
        ):
            with self.subTest(extra=extra):
                done = run_onto_full_disk(self.url(page("hello")), *extra)
                self.assertEqual((done.returncode, done.stderr), (status, stderr))

    def test_report_after_a_redirect(self):
        done = run("-r", self.url("/redirect/1"))
        self.assertTrue(done.stdout.startswith(
            f"Your requested address is: {self.url('/redirect/1')}\n"
            f"Final URL (after redirects): {self.url('/redirect/0')}\n\n".encode()), done.stdout)
        self.assertTrue(done.stdout.endswith(b"Responded source code:\ndone\n"), done.stdout)

    def test_header_line_that_looks_like_a_status_line(self):
        # "HTTP/x: y" is one more header: the cookie, the charset and, with -r,
        # the Location before it all survive.
        out = run(self.url("/lookalike")).stdout.decode()
        for line in ("set-cookie: a=1", "http/x: y", "content-type: text/plain; charset=latin1"):
            self.assertIn("\n" + line + "\n", out)
        self.assertTrue(out.endswith("Responded source code:\ncaf\u00e9\n"), out)
        done = run("-r", self.url("/lookalike?location=%2Fredirect%2F0"))
        self.assertIn(f"Final URL (after redirects): {self.url('/redirect/0')}\n".encode(), done.stdout)
        self.assertIn(b"Responded status code: 200\n", done.stdout)

    def test_status_and_empty_body(self):
        done = run("cli", self.url("/status/404"))
        out = done.stdout.decode()
        self.assertEqual(done.returncode, 0)
        self.assertIn("Responded status code: 404\n\n", out)
        self.assertNotIn("Not Found", out)
        self.assertNotIn("Custom Reason", out)  # the server's own phrase
        self.assertTrue(out.endswith("Responded source code:\nstatus 404\n"), out)
        done = run("cli", self.url("/status/204"))
        out = done.stdout.decode()
        self.assertNotIn("Responded source code:", out)
        self.assertTrue(out.endswith("\n\n\n"), out)  # the headers' empty line, then the run's "\n"

    def test_text_streams_and_statuses(self):
        ok, dead = self.url(page("one")), self.dead
        for extra, status, stdout_reports, stderr_lines in (
            ([], 0, 1, 1),
            (["--fail-on-error"], 1, 1, 1),
            (["-q"], 0, 0, 0),
            (["-q", "--fail-on-error"], 1, 0, 0),
        ):
            with self.subTest(extra=extra):
                done = run(dead, ok, *extra)
                self.assertEqual(done.returncode, status)
                self.assertEqual(done.stdout.count(b"Your requested address is: "), stdout_reports)
                self.assertEqual(done.stderr.count(b"\n"), stderr_lines)
                if stderr_lines:
                    self.assertRegex(done.stderr, rb"^Error: error sending request for url \(http://"
                                                  + re.escape(dead[7:].encode()) + rb"\)")
                if stdout_reports:
                    self.assertTrue(done.stdout.endswith(b"one\n\n"))

    def test_json_streams(self):
        for extra in (["-f", "json"], ["-f", "json", "-q"], ["--format", "JSON"], ["-f", "Json", "--fail-on-error"]):
            with self.subTest(extra=extra):
                done = run(self.url(page("hello")), self.dead, *extra)
                self.assertEqual(done.returncode, 1 if "--fail-on-error" in extra else 0)
                self.assertEqual(done.stderr, b"")
                self.assertTrue(done.stdout.endswith(b"]\n") and not done.stdout.endswith(b"]\n\n"))
                document = json_of(done.stdout)
                self.assertEqual([e["requested_url"] for e in document], [self.target(page("hello")), self.dead[7:]])
                self.assertEqual(list(document[0]), ["requested_url", "response"])
                self.assertEqual(list(document[1]), ["error", "requested_url"])

    def test_json_layout(self):
        done = run(self.url(page("hello")), "-f", "json")
        text = done.stdout.decode()
        lines = text.split("\n")
        self.assertEqual(lines[:4], ["[", "  {", f'    "requested_url": "{self.target(page("hello"))}",', '    "response": {'])
        self.assertEqual(lines[4], '      "body": "hello\\n",')
        self.assertIn('      "headers": {', lines)
        self.assertIn('        "content-length": "6",', lines)
        self.assertIn('      "status_code": 200,', lines)
        self.assertEqual(lines[-5:], ['      "status_text": "200 OK"', "    }", "  }", "]", ""])
        self.assertFalse(any(line != line.rstrip() for line in lines))
        response = json_of(done.stdout)[0]["response"]
        self.assertEqual(list(response), sorted(response))
        self.assertEqual(list(response["headers"]), sorted(response["headers"]))

    def test_json_escapes(self):
        body = b'q"b\\t\tc\r\nesc\x1bslash/del\x7f\xc3\xa9\xe2\x82\xac'
        path = "/bytes?type=text/plain;charset=utf-8&hex=" + body.hex()
        done = run(self.url(path), "-f", "json")
        expected = b'      "body": "q\\"b\\\\t\\tc\\r\\nesc\\u001bslash/del\x7f\xc3\xa9\xe2\x82\xac",\n'
        self.assertIn(expected, done.stdout)

    def test_other_formats_fall_back_to_text(self):
        done = run(self.url(page("hello")), "--format", "xml")
        self.assertTrue(done.stdout.startswith(b"Your requested address is: "))

    def test_json_lines(self):
        # One compact object per result and line, indexed by the URL's place
        # on the command line; the www. variant shares its URL's index.
        target = self.path("lines.jsonl")
        for args, into in ((["-f", "jsonl"], None), (["cli", "-f", "JSONL", "-q"], None),
                           (["cli", "-f", "jsonl", "-o", target], target)):
            with self.subTest(args=args):
                if into:
                    with open(into, "wb") as f:
                        f.write(b"an older file, replaced\n")
                done = run(*args, self.url(page("hello")), self.dead, "--all", "a.example:99999",
                           "--fail-on-error")
                self.assertEqual((done.returncode, done.stderr), (1, b""))
                if into:
                    self.assertEqual(done.stdout, b"")
                    with open(into, "rb") as f:
                        written = f.read()
                else:
                    written = done.stdout
                self.assertTrue(written.endswith(b"}\n"))
                lines = [json.loads(line) for line in written.decode().split("\n")[:-1]]
                self.assertEqual([(e["index"], e.get("variant"), e["requested_url"]) for e in lines],
                                 [(1, None, self.target(page("hello"))), (2, None, self.dead[7:]),
                                  (3, None, "a.example:99999"), (3, "www", "www.a.example:99999")])
                self.assertEqual(lines[0]["response"]["body"], "hello\n")
                self.assertEqual([sorted(e) for e in lines[1:]],
                                 [["error", "error_kind", "index", "requested_url"],
                                  ["error", "error_kind", "index", "requested_url"],
                                  ["error", "error_kind", "index", "requested_url", "variant"]])
                self.assertEqual([e["error_kind"] for e in lines[1:]], ["connect_refused", "url", "url"])

    def test_output_file_text_holds_every_report(self):
        urls = [self.url(page("one")), self.dead, self.url(page("two")), self.url(page("three"))]
        target = self.path("several.txt")
        done = run(*urls, "-o", target)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        self.assertEqual(done.stderr.count(b"Error: "), 1)
        with open(target, "rb") as f:
            written = f.read()
        on_stdout = run(*urls).stdout
        # What standard output shows, minus its final line feed.
        self.assertEqual(steady(written), steady(on_stdout[:-1]))
        self.assertEqual(written.count(b"Your requested address is: "), 3)
        self.assertTrue(written.endswith(b"three\n"))

    def test_output_file_one_report_exactly(self):
        target = self.path("one.txt")
        done = run(self.dead, self.url(page("hello")), "-o", target, "-q", "--fail-on-error")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", b""))
        with open(target, "rb") as f:
            written = f.read()
        self.assertTrue(written.startswith(b"Your requested address is: "))
        self.assertTrue(written.endswith(b"Responded source code:\nhello\n"))

    def test_output_file_json_has_no_final_line_feed(self):
        target = self.path("doc.json")
        with open(target, "wb") as f:
            f.write(b"x" * 10000)  # an existing file is emptied first
        done = run(self.url(page("hello")), self.dead, "-f", "json", "-o", target, "-q")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(target, "rb") as f:
            written = f.read()
        self.assertTrue(written.startswith(b"[\n") and written.endswith(b"\n]"))
        self.assertEqual(len(json_of(written)), 2)

    def test_output_file_untouched_when_every_text_request_fails(self):
        target = self.path("kept.txt")
        with open(target, "wb") as f:
            f.write(b"earlier")
        done = run(self.dead, "-o", target, "--fail-on-error")
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith(b"Error: "))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"earlier")

    def test_output_file_that_cannot_be_written_fails_the_run(self):
        missing_dir = self.path("no/such/dir/out.txt")
        for target, reason in ((missing_dir, b"No such file or directory (os error 2)"),
                               (self.tmp.name, b"Is a directory (os error 21)"),
                               ("/dev/full", b"No space left on device (os error 28)")):
            for fmt in ("text", "json"):
                with self.subTest(target=target, format=fmt):
                    done = run(self.url(page("hello")), "-f", fmt, "-o", target)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, b"")
                    self.assertTrue(done.stderr.endswith(b"\n"))
                    self.assertIn(target.encode(), done.stderr)
                    self.assertIn(reason, done.stderr)
                    quiet = run(self.url(page("hello")), "-f", fmt, "-o", target, "-q")
                    self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (1, b"", b""))

    def test_method_and_body(self):
        for extra, method, body in (([], "GET", ""), (["-X", "post"], "POST", ""), (["-X", "Post"], "POST", ""),
                                    (["-X", "PUT"], "GET", ""), (["-d", "a=1"], "POST", "a=1"),
                                    (["-X", "GET", "-d", "x y"], "POST", "x y")):
            with self.subTest(extra=extra):
                done = run(self.url("/echo"), "-f", "json", *extra)
                seen = json.loads(json_of(done.stdout)[0]["response"]["body"])
                self.assertEqual((seen["method"], seen["body"]), (method, body))

    def test_tls_choice(self):
        ok = self.target(page("hello"))
        for args, scheme in ((["--no-ssl", ok], "http"), ([ok], "https"), (["--ssl", ok], "https"),
                             (["--ssl", "--no-ssl", ok], "https"), (["--ssl", "http://" + ok], "http"),
                             (["--no-ssl", "https://" + ok], "https")):
            with self.subTest(args=args):
                element = json_of(run(*args, "-f", "json").stdout)[0]
                self.assertEqual(element["requested_url"], ok)
                if scheme == "http":
                    self.assertEqual(element["response"]["requested_url"], "http://" + ok)
                else:  # a TLS handshake with a plain server fails, naming the URL
                    self.assertIn("https://" + ok, element["error"])

    def test_all_adds_the_www_variant_right_after(self):
        # Invalid ports fail before any network work, so the order shows alone.
        done = run("--all", "a.example:99999", "b.c.example:99999", "d:99999/x.y", "-f", "json")
        document = json_of(done.stdout)
        self.assertEqual([e["requested_url"] for e in document],
                         ["a.example:99999", "www.a.example:99999", "b.c.example:99999",
                          "d:99999/x.y", "www.d:99999/x.y"])
        self.assertEqual({e["error"] for e in document}, {"invalid port number"})

    def test_password_masked_in_outer_requested_url(self):
        for lead in ("", "/", "\\", "//"):
            with self.subTest(lead=lead):
                done = run("--no-ssl", lead + "user:secret@" + self.target(page("hello")), "-f", "json")
                self.assertNotIn(b"secret", done.stdout)
                self.assertEqual(json_of(done.stdout)[0]["requested_url"],
                                 lead + "user:***@" + self.target(page("hello")))

    def test_top_level_options_do_not_reach_cli(self):
        done = run("--format", "json", "cli", self.url(page("hello")))
        self.assertTrue(done.stdout.startswith(b"Your requested address is: "))


if __name__ == "__main__":
    unittest.main(verbosity=2)
