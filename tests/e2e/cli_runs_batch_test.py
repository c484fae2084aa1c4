"""Batch runs of the real binary against a loopback server: input reading,
refusals, the output table, completion order and output files."""
import fcntl
import json
import re
import signal
import struct
import subprocess
import termios
import time
import unittest

from cli_runs_common import (SONDO_COMMAND, ServerTestCase, env, json_of, page, run, run_onto_full_disk,
                             run_on_terminal)
from program import SHELL_COMMAND, UNDER_WINE

HEADER = re.compile(rb"========== Request (\d+) ==========\n\n")


class BatchRun(ServerTestCase):
    def lines(self, *urls, end=b"\n"):
        return b"".join(u.encode() + end for u in urls)

    def test_refusals_before_anything_starts(self):
        before = self.server.request_count()
        for args, stdin, message in (
            (["batch", self.path("missing.txt")], b"",
             b"Failed to open file: No such file or directory (os error 2): " + self.path("missing.txt").encode() + b"\n"),
            (["batch"], b" \n\t\r\n\n   ", b"No URLs provided for batch\n"),
            (["batch"], b"", b"No URLs provided for batch\n"),
            (["batch"], b"\xff\xfe\n", b"Warning: line 1 of the batch input is not valid UTF-8 and was skipped\n"
                                        b"No URLs provided for batch\n"),
        ):
            with self.subTest(args=args, stdin=stdin):
                done = run(*args, stdin=stdin)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (2, b"", message))
        for value in ("0", "+0"):
            with self.subTest(concurrency=value):
                done = run("batch", "-c", value, stdin=self.lines(self.url(page("hello"))))
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertIn(b"concurrency", done.stderr.lower())
                self.assertTrue(done.stderr.endswith(b"\n"))
        self.assertEqual(self.server.request_count(), before)

    def test_dash_reads_standard_input_and_a_path_reads_a_file_named_dash(self):
        named_dash = self.path("-")
        with open(named_dash, "wb") as f:
            f.write(self.lines(self.url(page("from-file"))))
        for args, name in ((["batch", "-"], "from-stdin"), (["batch", named_dash], "from-file")):
            with self.subTest(args=args):
                done = run(*args, "-f", "json", stdin=self.lines(self.url(page("from-stdin"))))
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual([e["requested_url"] for e in json_of(done.stdout)],
                                 [self.server.target(page(name))])

    def edge_case_input(self):
        """Input with a byte-order mark, CR LF, a line that is not UTF-8,
        blank lines, Unicode white space and a lone CR; with the index and
        target each URL gives."""
        stdin = (b"\xef\xbb\xbf" + self.url(page("bom")).encode() + b"\n"
                 + b"  " + self.url(page("crlf")).encode() + b" \t\r\n"
                 + b"\xff" + self.url(page("invalid")).encode() + b"\n"
                 + b"\n\t\n" + "\u3000".encode() + self.url(page("ideographic")).encode() + "\u00a0".encode()
                 + b"\n" + self.url(page("lone")).encode() + b"\r" + self.url(page("cr")).encode()
                 + b"\n" + self.url(page("last")).encode())
        target = self.server.target
        return stdin, [(1, target(page("bom"))), (2, target(page("crlf"))), (6, target(page("ideographic"))),
                       (7, target(page("lone")) + "\r" + self.url(page("cr"))), (8, target(page("last")))]

    def test_input_edge_cases(self):
        # A byte-order mark at the start is dropped (what Windows editors
        # save), so the first URL reaches the server it names; a lone CR
        # does not end a line.
        stdin, expected = self.edge_case_input()
        before = self.server.request_count()
        done = run("batch", "-f", "json", stdin=stdin)
        self.assertEqual(done.returncode, 0)
        document = json_of(done.stdout)
        self.assertEqual([e["requested_url"] for e in document], [t for _, t in expected])
        self.assertEqual(document[0]["response"]["body"], "bom\n")
        self.assertGreater(self.server.request_count(), before)

    def test_line_that_is_not_utf8_is_named_and_shifts_no_index(self):
        # Skipped with a warning naming its line; every line counts for the
        # index, blank or skipped.
        stdin, expected = self.edge_case_input()
        done = run("batch", "-f", "jsonl", stdin=stdin)
        self.assertEqual(done.stderr, b"Warning: line 3 of the batch input is not valid UTF-8 and was skipped\n")
        self.assertEqual([(e["index"], e["requested_url"]) for e in map(json.loads, done.stdout.splitlines())],
                         expected)
        # A skipped line is no failed request.
        stdin = self.lines(self.url(page("one")), "http://caf\xe9.example/", self.url(page("three")),
                           end=b"\n").replace("caf\xe9".encode(), b"caf\xe9")
        done = run("batch", "-f", "jsonl", "--fail-on-error", stdin=stdin)
        self.assertEqual((done.returncode, done.stderr),
                         (0, b"Warning: line 2 of the batch input is not valid UTF-8 and was skipped\n"))
        self.assertEqual([json.loads(line)["index"] for line in done.stdout.splitlines()], [1, 3])

    def test_text_output_with_one_failure(self):
        stdin = self.lines(self.url(page("one")), self.dead, self.url(page("three")))
        for extra, status in (([], 0), (["--fail-on-error"], 1)):
            with self.subTest(extra=extra):
                done = run("batch", *extra, stdin=stdin)
                self.assertEqual(done.returncode, status)
                self.assertRegex(done.stderr, rb"^Request error: error sending request for url \(" +
                                 re.escape(self.dead.encode()) + rb"\)[^\n]*\n$")
                out = done.stdout
                self.assertEqual(HEADER.findall(out), [b"1", b"2"])
                self.assertTrue(out.startswith(b"========== Request 1 ==========\n\nYour requested address is: "))
                # The first report ends with its body's line feed, then the "\n\n" separator.
                self.assertIn(b"one\n\n\n========== Request 2 ==========\n\n", out)
                self.assertTrue(out.endswith(b"three\n\n"))

    def test_every_request_failing(self):
        stdin = self.lines(self.dead, "a.example:99999")
        done = run("batch", stdin=stdin)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        self.assertEqual(done.stderr.count(b"Request error: "), 2)
        self.assertIn(b"Request error: invalid port number\n", done.stderr)
        target = self.path("empty.txt")
        with open(target, "wb") as f:
            f.write(b"earlier")
        done = run("batch", "-o", target, "--fail-on-error", stdin=stdin)
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_output_file_text_and_json(self):
        stdin = self.lines(self.url(page("one")), self.url(page("two")))
        text_file, json_file = self.path("batch.txt"), self.path("batch.json")
        done = run("batch", "-o", text_file, stdin=stdin)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(text_file, "rb") as f:
            written = f.read()
        self.assertEqual(HEADER.findall(written), [b"1", b"2"])
        self.assertTrue(written.endswith(b"two\n"))
        done = run("batch", "-o", json_file, "--format", "Json", stdin=stdin)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(json_file, "rb") as f:
            written = f.read()
        self.assertTrue(written.endswith(b"\n]"))
        self.assertEqual(len(json_of(written)), 2)

    def test_output_file_that_cannot_be_written_fails_the_run(self):
        for target in (self.tmp.name, self.path("no/dir/x"), "/dev/full"):
            for fmt in ("text", "json"):
                with self.subTest(target=target, format=fmt):
                    done = run("batch", "-o", target, "-f", fmt, stdin=self.lines(self.url(page("hello"))))
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
                    self.assertIn(target.encode(), done.stderr)
                    self.assertRegex(done.stderr, rb"\(os error \d+\)\n$")

    def test_standard_output_that_cannot_be_written_fails_the_run(self):
        for extra in ([], ["-f", "json"]):
            with self.subTest(extra=extra):
                done = run_onto_full_disk("batch", *extra, stdin=self.lines(self.url(page("hello"))))
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"Failed to write standard output: No space left on device (os error 28)\n"))

    def test_json_output_with_failures_and_formats(self):
        stdin = self.lines(self.url(page("hello")), self.dead)
        for fmt in ("json", "JSON", "Json"):
            with self.subTest(format=fmt):
                done = run("batch", "--format", fmt, stdin=stdin)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                document = json_of(done.stdout)
                self.assertEqual([sorted(e) for e in document],
                                 [["requested_url", "response"], ["error", "requested_url"]])
        done = run("batch", "--format", "xml", stdin=stdin)
        self.assertTrue(done.stdout.startswith(b"========== Request 1 =========="))

    def test_completion_order_with_two_slots(self):
        stdin = self.lines(self.url("/delay?seconds=1.5"), self.url(page("fast")), self.url(page("faster")))
        done = run("batch", "-c", "2", "-f", "json", stdin=stdin)
        self.assertEqual([e["requested_url"] for e in json_of(done.stdout)],
                         [self.server.target(p) for p in (page("fast"), page("faster"), "/delay?seconds=1.5")])
        done = run("batch", "-c", "2", stdin=stdin)
        blocks = HEADER.split(done.stdout)[1:]
        self.assertEqual(blocks[0::2], [b"1", b"2", b"3"])
        self.assertIn(b"fast\n", blocks[1])
        self.assertTrue(blocks[5].endswith(b"late\n"))
        # With one slot the input order stays.
        done = run("batch", "-f", "json", stdin=stdin)
        self.assertEqual([e["requested_url"] for e in json_of(done.stdout)],
                         [self.server.target(p) for p in ("/delay?seconds=1.5", page("fast"), page("faster"))])

    def test_many_urls_many_slots(self):
        urls = [self.url(page(f"n{i}")) for i in range(60)]
        done = run("batch", "-c", "100", "-f", "json", stdin=self.lines(*urls))
        document = json_of(done.stdout)
        self.assertEqual(sorted(e["requested_url"] for e in document), sorted(u[7:] for u in urls))
        self.assertTrue(all("response" in e for e in document))

    def test_scheme_decides_tls_and_all_adds_www(self):
        plain = self.server.target(page("hello"))
        path = self.path("urls.txt")
        with open(path, "wb") as f:
            f.write(self.lines("http://" + plain, plain, "shop.example:99999", "www.shop.example:99999"))
        document = json_of(run("batch", path, "--all", "-f", "json").stdout)
        self.assertEqual([e["requested_url"] for e in document],
                         [plain, plain, "shop.example:99999", "www.shop.example:99999", "www.shop.example:99999"])
        self.assertEqual(document[0]["response"]["requested_url"], "http://" + plain)
        self.assertIn("https://" + plain, document[1]["error"])

    def test_hostile_header_names_lose_nothing_and_reach_no_terminal_raw(self):
        hostile, ok = self.url("/hostile-header-names"), self.url(page("fine"))
        stdin = self.lines(hostile, ok)
        done = run("batch", "-c", "1", "-f", "json", "--fail-on-error", stdin=stdin)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        document = json_of(done.stdout)
        self.assertEqual(len(document), 2)
        headers = next(e for e in document if e["requested_url"] == hostile[7:])["response"]["headers"]
        self.assertEqual((headers["\ufffdname"], headers["x-\x1b[31mred"], headers["x-plain"]), ("a", "b", "c"))

        # A terminal gets the names escaped; a pipe gets the bytes as received.
        status, _, screen = run_on_terminal("batch", "-c", "1", stdin=stdin)
        self.assertEqual(status, 0)
        self.assertEqual(screen.count(b"Your requested address is: "), 2)
        self.assertIn(b"\n\\xffname: a\n", screen)
        self.assertIn(b"\nx-\\x1b[31mred: b\n", screen)
        self.assertNotIn(b"\x1b", screen)
        self.assertNotIn(b"\xff", screen)
        piped = run("batch", "-c", "1", stdin=stdin)
        self.assertEqual(piped.returncode, 0)
        self.assertIn(b"\n\xffname: a\n", piped.stdout)
        self.assertIn(b"\nx-\x1b[31mred: b\n", piped.stdout)


    def test_json_lines(self):
        plain = self.server.target(page("hello"))
        stdin = self.lines(self.url(page("hello")), self.dead, "shop.example:99999")
        done = run("batch", "--all", "-f", "jsonl", stdin=stdin)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertTrue(done.stdout.endswith(b"\n"))
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        by_index = sorted((e["index"], e.get("variant", ""), e["requested_url"]) for e in lines)
        self.assertEqual(by_index, [(1, "", plain), (2, "", self.dead[7:]), (3, "", "shop.example:99999"),
                                    (3, "www", "www.shop.example:99999")])
        for e in lines:
            self.assertIn("response" if e["index"] == 1 else "error", e)
        # The members of the JSON form, the same values (but the headers: date, connection).
        document = json_of(run("batch", "-f", "json", stdin=self.lines(self.url(page("hello")))).stdout)
        first = next(e for e in lines if e["index"] == 1)
        for element in (first, document[0]):
            element.pop("index", None)
            element["response"].pop("headers")
        self.assertEqual(first, document[0])
        # Into a file, the same lines.
        target = self.path("lines.jsonl")
        done = run("batch", "-f", "JSONL", "-o", target, stdin=self.lines(self.url(page("hello"))))
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        with open(target, "rb") as f:
            self.assertEqual(json.loads(f.read().decode())["index"], 1)

    def test_reader_that_goes_away_ends_the_run_quietly(self):
        urls = self.path("many.txt")
        with open(urls, "wb") as f:
            f.write(self.lines(*(self.url(page(f"n{i}")) for i in range(300))))
        errors = self.path("errors.txt")
        for fmt in ("jsonl", "text"):
            with self.subTest(format=fmt):
                with open(errors, "wb") as err:
                    done = subprocess.run(f'{SHELL_COMMAND} batch "{urls}" -c 4 -f {fmt} | head -1', shell=True,
                                          stdout=subprocess.PIPE, stderr=err, env=env(), timeout=120)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(len(done.stdout.splitlines()), 1)
                with open(errors, "rb") as f:
                    self.assertEqual(f.read(), b"")

    def test_reader_that_stalls_eats_no_time_limit(self):
        # The reader stops until the pipe is full and stays away well past the
        # time limit, then reads everything. The writer waits for it; the
        # transfers in flight and those started later do not lose their time.
        urls = []
        for i in range(96):
            urls.append(self.url(f"/large?bytes=200000&n={i}" if i % 4 == 0 else f"/delay?seconds=0.3&n={i}"))
        listed = self.path("stalled.txt")
        with open(listed, "wb") as f:
            f.write(self.lines(*urls))
        with open(self.path("stalled.err"), "wb") as err:
            child = subprocess.Popen([*SONDO_COMMAND, "batch", listed, "-c", "24", "-t", "4", "-f", "jsonl"],
                                     stdout=subprocess.PIPE, stderr=err, env=env())
            pipe = child.stdout.fileno()
            size = fcntl.fcntl(pipe, fcntl.F_GETPIPE_SZ)

            def held():
                return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]
            deadline = time.monotonic() + 120
            while held() < size:
                self.assertIsNone(child.poll(), "the batch ended before its output filled the pipe")
                self.assertLess(time.monotonic(), deadline, "the output never filled the pipe")
                time.sleep(0.01)
            time.sleep(8)  # twice the time limit
            out, _ = child.communicate(timeout=120)
        self.assertEqual(child.returncode, 0)
        with open(self.path("stalled.err"), "rb") as f:
            self.assertEqual(f.read(), b"")
        lines = [json.loads(line) for line in out.decode().splitlines()]
        self.assertEqual([e.get("error") for e in lines if "error" in e], [])
        self.assertEqual(sorted(e["index"] for e in lines), list(range(1, 97)))
        self.assertEqual(sum(len(e["response"]["body"]) == 200000 for e in lines), 24)

    def test_worker_threads_keep_completion_order_and_one_outcome_each(self):
        slow = self.url("/delay?seconds=1.5")
        fast = [self.url(page(f"f{i}")) for i in range(119)]
        done = run("batch", "-c", "50", "-f", "jsonl", stdin=self.lines(slow, *fast))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        self.assertEqual(sorted(e["index"] for e in lines), list(range(1, 121)))
        self.assertEqual(lines[-1]["index"], 1)
        self.assertTrue(all("response" in e for e in lines))
        # Text blocks are numbered in the same completion order.
        done = run("batch", "-c", "50", stdin=self.lines(slow, *fast))
        self.assertEqual(HEADER.findall(done.stdout), [str(n).encode() for n in range(1, 121)])
        self.assertTrue(done.stdout.endswith(b"late\n"))

    def test_progress_line_only_on_a_terminal(self):
        stdin = self.lines(self.url(page("one")), self.dead, self.url(page("three")))
        status, out, screen = run_on_terminal("batch", "-c", "1", stdin=stdin, terminal="stderr")
        self.assertEqual(status, 0)
        self.assertIn(b"3/3 done, 2 ok, 1 failed", screen)
        self.assertIn(b"Request error: ", screen)
        # Cleared at the end: the line is blanked before the summary.
        self.assertIn(b"\r\x1b[KSummary: 3 inspections in ", screen)
        self.assertNotIn(b"done", screen[screen.index(b"Summary: "):])
        self.assertEqual(HEADER.findall(out), [b"1", b"2"])
        status, out, screen = run_on_terminal("batch", "--no-progress", stdin=stdin, terminal="stderr")
        self.assertEqual(status, 0)
        self.assertNotIn(b"done", screen)
        self.assertNotIn(b"\x1b", screen)
        # Not a terminal: standard error holds the failure line alone.
        done = run("batch", stdin=stdin)
        self.assertEqual(done.stderr.count(b"\n"), 1)
        self.assertTrue(done.stderr.startswith(b"Request error: "))


@unittest.skipIf(UNDER_WINE, "Wine: a POSIX signal sent to the emulator is not the program's")
class BatchSignals(ServerTestCase):
    """A batch asked to stop mid-run keeps every result that finished, in a
    document that still parses."""

    def served(self, tag):
        """The targets of this run's requests the server has received."""
        return [self.server.target(p) for p in self.server.requested_paths() if f"run={tag}" in p]

    def wait_for(self, condition, what, child):
        deadline = time.monotonic() + 60
        while not condition():
            self.assertIsNone(child.poll(), f"the batch ended before {what}")
            self.assertLess(time.monotonic(), deadline, f"no {what} within a minute")
            time.sleep(0.01)

    def start(self, tag, args, stderr):
        """A batch of 40 quick pages, then one that answers after 1 s (in
        flight when the signal comes, done within the 2 s grace) and one that
        does not answer in time, then 20 more pages. Two at a time: the slow
        two hold both slots. Returns the process once both slow ones are in
        flight, with the targets of the quick pages and the two slow ones."""
        quick = [self.url(page(f"q{i}") + f"&run={tag}") for i in range(40)]
        late = self.url(f"/delay?seconds=1&run={tag}")
        stuck = self.url(f"/delay?seconds=60&run={tag}")
        later = [self.url(page(f"l{i}") + f"&run={tag}") for i in range(20)]
        urls = self.path(f"{tag}.txt")
        with open(urls, "wb") as f:
            f.write(b"".join(u.encode() + b"\n" for u in (*quick, late, stuck, *later)))
        child = subprocess.Popen([*SONDO_COMMAND, "batch", urls, "-c", "2", *args], stdout=subprocess.PIPE,
                                 stderr=stderr, env=env())
        slow = {late[7:], stuck[7:]}
        self.wait_for(lambda: slow <= set(self.served(tag)), "both slow requests in flight", child)
        return child, [u[7:] for u in quick], late[7:], stuck[7:]

    def test_each_signal_keeps_every_finished_result(self):
        output = self.path("signalled.out")
        cases = (
            (signal.SIGINT, 130, ["-f", "json", "-o", output]),
            (signal.SIGTERM, 143, ["-f", "json", "-o", output]),
            (signal.SIGHUP, 129, ["-f", "json", "-o", output]),
            (signal.SIGPIPE, 141, ["-f", "json", "-o", output]),
            (signal.SIGTERM, 143, ["-f", "json"]),
            (signal.SIGINT, 130, ["-f", "jsonl"]),
            (signal.SIGHUP, 129, ["-o", output]),
        )
        for number, (sig, status, args) in enumerate(cases):
            with self.subTest(signal=sig.name, args=args):
                tag = f"each{number}"
                with open(self.path("stderr"), "wb") as err:
                    child, quick, late, stuck = self.start(tag, args, err)
                    child.send_signal(sig)
                    out, _ = child.communicate(timeout=60)
                self.assertEqual(child.returncode, status)
                if "-o" in args:
                    self.assertEqual(out, b"")
                    with open(output, "rb") as f:
                        out = f.read()
                if "json" in args:
                    got = [e["requested_url"] for e in json_of(out)]
                elif "jsonl" in args:
                    got = [json.loads(line)["requested_url"] for line in out.splitlines()]
                else:
                    got = None
                    # One block per finished request, numbered without a gap.
                    self.assertEqual(HEADER.findall(out), [str(n).encode() for n in range(1, len(self.served(tag)))])
                    self.assertEqual(out.count(b"Responded source code:\nlate"), 1)
                if got is not None:
                    # Every request the server answered is there, the slow one
                    # in flight at the signal too; the one that never
                    # answered is not; nothing started after the signal.
                    self.assertEqual(sorted(got), sorted(t for t in self.served(tag) if t != stuck))
                    self.assertIn(late, got)
                    self.assertTrue(set(quick) <= set(got))
                    self.assertNotIn(stuck, got)

    def test_second_signal_ends_at_once_with_a_valid_document(self):
        output = self.path("twice.json")
        notice = self.path("twice.err")
        with open(notice, "wb") as err:
            child, quick, _, stuck = self.start("twice", ["-f", "json", "-o", output], err)
            child.send_signal(signal.SIGINT)

            def noticed():
                with open(notice, "rb") as f:
                    return b"interrupt again" in f.read()
            self.wait_for(noticed, "the notice of the first signal", child)
            child.send_signal(signal.SIGTERM)
            child.communicate(timeout=60)
        self.assertEqual(child.returncode, 143)
        with open(output, "rb") as f:
            got = [e["requested_url"] for e in json_of(f.read())]
        self.assertTrue(set(quick) <= set(got))
        self.assertNotIn(stuck, got)


if __name__ == "__main__":
    unittest.main(verbosity=2)
