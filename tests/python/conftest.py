"""What the build tells the tests: the library, the tool, the build tree."""

import os
import pty
import select
import shutil
import signal
import stat
import tempfile
import time

import pytest


@pytest.fixture
def tree():
    """A scratch folder every user may enter, so that a run under another
    user (to meet permission refusals as root) works in it too."""
    folder = tempfile.mkdtemp(prefix="tarnwick-py-")
    os.chmod(folder, 0o777)
    yield folder
    for root, folders, _ in os.walk(folder):
        for name in folders:
            os.chmod(os.path.join(root, name), stat.S_IRWXU)
    shutil.rmtree(folder, ignore_errors=True)


def write(path, content=b"x"):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(content)


def run_on_terminal(command, folder, redirect=None, answer=None,
                    environment=None, user=None, deadline=20):
    """Runs command with a pseudo-terminal as its controlling terminal and
    its stdin, stdout and stderr, but for those `redirect` sends elsewhere
    ({0: os.devnull, 2: "err.txt"}: a descriptor and the file opened for
    it). `answer` is typed once a prompt ("Enter = ") shows. `environment`
    adds to the process's, and a value of None removes the variable.
    Answers the exit status and what the terminal showed, or fails once the
    deadline (seconds) has passed."""
    variables = {**os.environ, **(environment or {})}
    variables = {k: v for k, v in variables.items() if v is not None}
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            for descriptor, path in (redirect or {}).items():
                flags = os.O_RDONLY if descriptor == 0 else \
                    os.O_WRONLY | os.O_CREAT | os.O_TRUNC
                opened = os.open(path, flags, 0o666)
                os.dup2(opened, descriptor)
                os.close(opened)
            if user:
                user()
            os.execve(command[0], command, variables)
        finally:
            os._exit(127)
    shown = b""
    ends = time.monotonic() + deadline
    status = None
    try:
        # Until the program ends: with its stdio sent elsewhere the terminal
        # has no holder between the times the program opens it.
        while status is None:
            if time.monotonic() > ends:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                pytest.fail(f"{command[0]} waited: " +
                            shown.decode(errors="replace"))
            ready, _, _ = select.select([master], [], [], 0.05)
            chunk = b""
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: nobody holds the terminal now
                    pass
            shown += chunk
            if answer is not None and b"Enter = " in shown:
                os.write(master, answer)
                answer = None
            if not chunk:
                done, found = os.waitpid(pid, os.WNOHANG)
                if done == pid:
                    status = found
                elif ready:
                    time.sleep(0.01)  # a hung-up terminal is always ready
    finally:
        os.close(master)
    return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")
