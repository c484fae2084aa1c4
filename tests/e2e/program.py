"""The program under test: SONDO_BIN, started directly or, for a build made
for another system, through the command in SONDO_RUNNER (Wine for sondo.exe)."""
import os
import shlex

BINARY = os.environ["SONDO_BIN"]
RUNNER = shlex.split(os.environ.get("SONDO_RUNNER", ""))
COMMAND = [*RUNNER, BINARY]
SHELL_COMMAND = shlex.join(COMMAND)
UNDER_WINE = bool(RUNNER) and os.path.basename(RUNNER[0]).startswith("wine")

