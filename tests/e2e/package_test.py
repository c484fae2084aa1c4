"""The .deb of the test build: what it installs, and that the installed
program, manual page, menu entry and shell completions work from it."""
import glob
import os
import subprocess
import tempfile
import unittest

BUILD = os.environ["SONDO_BUILD_DIR"]


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=300, **kwargs)


class Built:
    """One package for the whole file, unpacked into a scratch root."""
    tmp = deb = root = None


def setUpModule():
    Built.tmp = tempfile.TemporaryDirectory()
    done = run("cpack", "-G", "DEB", "-B", Built.tmp.name, "--config", os.path.join(BUILD, "CPackConfig.cmake"),
               cwd=BUILD)
    assert done.returncode == 0, done.stdout.decode() + done.stderr.decode()
    debs = glob.glob(os.path.join(Built.tmp.name, "sondo_*_amd64.deb"))
    assert len(debs) == 1, os.listdir(Built.tmp.name)
    Built.deb = debs[0]
    Built.root = os.path.join(Built.tmp.name, "root")
    subprocess.run(["dpkg-deb", "-x", Built.deb, Built.root], check=True)


def tearDownModule():
    Built.tmp.cleanup()


class Installed(unittest.TestCase):
    def setUp(self):
        self.tmp, self.deb, self.root = Built.tmp, Built.deb, Built.root

    def path(self, relative):
        return os.path.join(self.root, relative)


class Package(Installed):
    def test_files_where_debian_expects_them(self):
        for relative in ("usr/bin/sondo", "usr/share/man/man1/sondo.1.gz",
                         "usr/share/bash-completion/completions/sondo", "usr/share/zsh/vendor-completions/_sondo",
                         "usr/share/fish/vendor_completions.d/sondo.fish", "usr/share/applications/sondo.desktop",
                         "usr/share/icons/hicolor/16x16/apps/sondo.png", "usr/share/icons/hicolor/32x32/apps/sondo.png",
                         "usr/share/icons/hicolor/64x64/apps/sondo.png", "usr/share/doc/sondo/copyright",
                         "usr/share/doc/sondo/changelog.gz"):
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.path(relative)))
        self.assertTrue(os.access(self.path("usr/bin/sondo"), os.X_OK))

    def test_dependencies_come_from_the_libraries_linked(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout.decode()
        for library in ("libc6", "libcurl4", "libc-ares2", "libglfw3"):
            self.assertIn(library, depends)
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Version").stdout.decode().strip(), "1.1.3")

    def test_installed_program_runs(self):
        env = {**os.environ, "SONDO_ECHO_URLS": "", "SONDO_DNS_SERVERS": ""}
        done = run(self.path("usr/bin/sondo"), "--version", env=env)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"Version: 1.1.3\r\n", done.stdout)
        done = run(self.path("usr/bin/sondo"), "help", env=env)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"Usage: sondo", done.stdout)
        self.assertIn(b"Exit status:", done.stdout)

    def test_manual_page_renders_without_warnings(self):
        done = run("man", "--warnings", "-l", self.path("usr/share/man/man1/sondo.1.gz"),
                   env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": "", "PAGER": "cat"})
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode()
        for part in ("SYNOPSIS", "BATCH OPTIONS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "WINDOW", "--concurrency"):
            self.assertIn(part, text)

    def test_menu_entry_is_valid(self):
        done = run("desktop-file-validate", self.path("usr/share/applications/sondo.desktop"))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    def test_lintian_finds_no_errors_and_nothing_about_the_copyright(self):
        done = run("lintian", "--tag-display-limit", "0", self.deb)
        lines = done.stdout.decode().splitlines()
        self.assertEqual([line for line in lines if line.startswith("E:")], [])
        self.assertEqual([line for line in lines if "copyright" in line], [])

    def test_copyright_is_machine_readable_and_names_the_licence(self):
        with open(self.path("usr/share/doc/sondo/copyright"), encoding="utf-8") as file:
            text = file.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nFiles: *\nCopyright: 2026 The sondo developers\nLicense: MIT\n", text)
        # Every library compiled in is named with its licence.
        for name in ("libcurl", "c-ares", "Dear ImGui", "CLI11", "nlohmann/json", "Asio", "DejaVu fonts"):
            self.assertIn(f"\n {name} ", text)
        self.assertNotRegex(text, r"@[A-Z]+@")


class Completions(Installed):
    """The installed completion scripts, run by each shell."""

    def bash(self, *words):
        script = self.path("usr/share/bash-completion/completions/sondo")
        line = " ".join(f"'{w}'" for w in words)
        done = run("bash", "--norc", "-c", f'source "$1"; COMP_WORDS=({line}); COMP_CWORD={len(words) - 1}; _sondo; '
                   'printf "%s\\n" "${COMPREPLY[@]}"', "bash", script, cwd=self.tmp.name)
        self.assertEqual(done.stderr, b"")
        return set(filter(None, done.stdout.decode().splitlines()))

    def fish(self, line):
        script = self.path("usr/share/fish/vendor_completions.d/sondo.fish")
        done = run("fish", "--no-config", "-c", f'source "{script}"; complete -C "{line}"', cwd=self.tmp.name)
        self.assertEqual(done.stderr, b"")
        return {entry.split("\t")[0] for entry in done.stdout.decode().splitlines() if entry}

    def test_bash_and_fish(self):
        open(os.path.join(self.tmp.name, "urls.txt"), "w").close()
        cases = (  # words up to the one being completed; what must be offered; what must not
            (["sondo", ""], {"cli", "batch", "help"}, set()),
            (["sondo", "--fo"], {"--follow-redirects", "--format"}, {"--concurrency"}),
            (["sondo", "-f", ""], {"text", "json", "jsonl", "har"}, {"cli"}),
            (["sondo", "batch", "--c"], {"--concurrency"}, set()),
            (["sondo", "batch", "-t", "5", "--f"], {"--format", "--fail-on-error", "--follow-redirects"}, set()),
            (["sondo", "batch", "-o", "url"], {"urls.txt"}, set()),
            (["sondo", "batch", "url"], {"urls.txt"}, set()),
            (["sondo", "cli", "--s"], {"--ssl"}, set()),
            (["sondo", "-X", "POST", "cli", "--"], {"--no-ssl", "--data"}, {"--concurrency"}),
            (["sondo", "help", ""], {"cli", "batch"}, set()),
            # The request controls, at every level
            (["sondo", "--cacert", "url"], {"urls.txt"}, set()),
            (["sondo", "cli", "-H", "Accept:", "--res"], {"--resolve"}, set()),
            (["sondo", "cli", "--max-redirs", "3", "--http"], {"--http1.1", "--http2", "--http2-prior-knowledge"},
             set()),
            (["sondo", "batch", "--in"], {"--insecure"}, set()),
            (["sondo", "batch", "--connect-to", "a::b:", "--ip"], {"--ipv4", "--ipv6"}, set()),
        )
        for words, offered, absent in cases:
            with self.subTest(shell="bash", words=words):
                got = self.bash(*words)
                self.assertLessEqual(offered, got)
                self.assertFalse(absent & got, got)
            with self.subTest(shell="fish", words=words):
                got = self.fish(" ".join(words))
                self.assertLessEqual(offered, got)
                self.assertFalse(absent & got, got)

    def test_zsh_script_is_well_formed(self):
        script = self.path("usr/share/zsh/vendor-completions/_sondo")
        done = run("zsh", "-n", script)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(script, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("#compdef sondo\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
