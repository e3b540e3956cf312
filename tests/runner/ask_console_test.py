#!/usr/bin/env python3
"""rwprint.exe on a console, under wine: the parameter dialog (--ask) a person
fills in, cancels with Ctrl-Z or stops with Ctrl-C, and the progress drawn
while a report prints.

    ask_console_test.py WINE_RUN RWPRINT_EXE

wine gives a program started on a terminal a console of that terminal, so the
dialog runs here on a pseudo-terminal: the keys are typed into it and the
prompts read from what it shows (wine's cursor movements taken out). A
program under wine's own console cannot be given keys from a test that runs
under wine itself.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

WINE_RUN, RWPRINT = sys.argv[1:3]
# The print time in the page header and the issue date, fixed.
ENVIRONMENT = dict(os.environ, SOURCE_DATE_EPOCH="1718460309")
FIXED = ["--param", "pDataEmissao=15/06/2024", "--quiet"]
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
failures = []


def check(condition, what, shown=""):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}\n{shown}", file=sys.stderr)


class ConsoleRun:
    """rwprint.exe --ask on a pseudo-terminal."""

    def __init__(self, arguments):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # The terminal's Ctrl-C reaches wine (which makes it the
            # console's Ctrl-C event), not the wrapper script around it.
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            os.execve(WINE_RUN, [WINE_RUN, RWPRINT, *arguments], ENVIRONMENT)
        self.shown = b""

    def text(self):
        return ESCAPES.sub(b"", self.shown).replace(b"\r", b"").decode("utf-8", "replace")

    def _read(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            return False
        self.shown += data
        return bool(data)

    def shows(self, text):
        # The console is 80 columns wide: a longer line is broken.
        shown = self.text()
        return text in shown or text in shown.replace("\n", "")

    def wait_for(self, text, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.shows(text):
                return True
            if not self._read(0.1):
                return self.shows(text)
        return False

    def no_suspend_key(self):
        """Ctrl-Z is a key for the program, as on a Windows console, not the
        terminal's request to suspend it."""
        attributes = termios.tcgetattr(self.fd)
        attributes[6][termios.VSUSP] = b"\0"
        termios.tcsetattr(self.fd, termios.TCSANOW, attributes)

    def type(self, keys):
        os.write(self.fd, keys)

    def wait(self, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                while self._read(0.1):
                    pass
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            self._read(0.1)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None


def tree(folder):
    state = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, folder)] = (f.read(), os.stat(path).st_mtime_ns)
    return state


def fills_the_form():
    with tempfile.TemporaryDirectory() as folder:
        plain = subprocess.run([WINE_RUN, RWPRINT, *FIXED, "--param", "pIdadeFinal=10"],
                               env=ENVIRONMENT, capture_output=True, check=True).stdout
        report = os.path.join(folder, "report.txt")
        run = ConsoleRun([*FIXED, "-i", "--output", report])
        steps = [
            ("Enter keeps the value in brackets; Ctrl-Z cancels.", b""),
            ("pDataEmissao [15/06/2024]:", b"\r"),
            ("pIdadeInicial [0]:", b"\r"),
            ("pIdadeFinal [99]:", b"abc\r"),
            # A value that does not fit is asked again, before the module
            # sees it; Backspace takes back what was typed.
            ("pIdadeFinal: 'abc' is not an integer from 0 to 150", b"19\x7f0\r"),
        ]
        for name in ["pQuebra", "pNivelOrg", "pQuebraPagina", "poStep_1", "pTipo", "pSomenteSF",
                     "pSomenteIR"]:
            steps.append((name + " [", b"\r"))
        steps.append(("Print with these values? [Y/n]:", b"y\r"))
        for shown, keys in steps:
            if not run.wait_for(shown):
                check(False, "the dialog showed " + repr(shown), run.text())
                run.wait(5)
                return
            run.type(keys)
        status = run.wait()
        check(status == 0, f"a filled form prints (status {status})", run.text())
        with open(report, "rb") as f:
            check(f.read() == plain, "the report of the form's values is the plain run's")


def cancels(how, keys, status, message):
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.txt")
        with open(report, "w") as f:
            f.write("the earlier report\n")
        before = tree(folder)
        run = ConsoleRun([*FIXED, "--ask", "--output", report])
        for shown, typed in [("pDataEmissao [15/06/2024]:", b"\r"), ("pIdadeInicial [0]:", b"7")]:
            if not run.wait_for(shown):
                check(False, f"{how}: the dialog showed {shown!r}", run.text())
                run.wait(5)
                return
            run.type(typed)
        time.sleep(0.5)  # the 7 is echoed, not entered
        run.no_suspend_key()
        run.type(keys)
        ended = run.wait()
        check(ended == status, f"{how}: status {ended}, not {status}", run.text())
        check(run.shows("rwprint: " + message), f"{how}: the message", run.text())
        check(tree(folder) == before, f"{how}: every file as it was, no temporary file",
              str(sorted(tree(folder))))


def shows_the_progress():
    """Without --quiet, the progress is drawn on the console while the report
    goes to its file as a quiet run writes it."""
    with tempfile.TemporaryDirectory() as folder:
        arguments = ["--param", "pDataEmissao=15/06/2024"]
        quiet = subprocess.run([WINE_RUN, RWPRINT, *arguments, "--quiet"], env=ENVIRONMENT,
                               capture_output=True, check=True).stdout
        report = os.path.join(folder, "report.txt")
        run = ConsoleRun([*arguments, "--output", report])
        status = run.wait()
        check(status == 0, f"a report printed on a console (status {status})", run.text())
        # Drawn whatever the run's speed, as the module starts its work.
        check(run.shows("Loaded Dependentes: 600 rows; the module is ordering them"),
              "the progress was drawn", run.text())
        with open(report, "rb") as f:
            check(f.read() == quiet, "the report is the quiet run's")


fills_the_form()
shows_the_progress()
cancels("Ctrl-Z", b"\x1a", 2, "parameter dialog cancelled; nothing was printed")
cancels("Ctrl-C", b"\x03", 130, "stopped by the user in the parameter dialog; nothing was printed")
sys.exit(1 if failures else 0)
