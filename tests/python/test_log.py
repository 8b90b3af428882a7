"""TARNWICK_LOG naming something other than a regular file: a FIFO (which
would hold every call), a link (which would take the lines to another
file) or a folder. The call goes on as if no log were asked for, and one
line on stderr says so, once for the process."""

import os
import subprocess
import sys

import pytest

from conftest import write

TOOL = os.environ["TARNWICK_TOOL"]
DEADLINE = 20  # seconds; a log that holds the call hits it
REFUSED = ('tarnwick: TARNWICK_LOG "log" is not a regular file (a link, a '
           'pipe, a device or a folder): nothing is logged\n')


def fifo(tree):
    os.mkfifo(f"{tree}/log")


def link_to_a_file(tree):
    write(f"{tree}/victim.txt", b"kept")
    os.symlink("victim.txt", f"{tree}/log")


def dangling_link(tree):
    os.symlink("made-through-the-link.txt", f"{tree}/log")


def folder(tree):
    os.mkdir(f"{tree}/log")


REFUSALS = [fifo, link_to_a_file, dangling_link, folder]


@pytest.fixture
def refused(tree, request):
    write(f"{tree}/in/a.txt", b"alpha")
    request.param(tree)
    yield tree
    if os.path.exists(f"{tree}/victim.txt"):
        assert open(f"{tree}/victim.txt", "rb").read() == b"kept"
    assert not os.path.lexists(f"{tree}/made-through-the-link.txt")


def environment(**more):
    return {**os.environ, "TARNWICK_LOG": "log", "TARNWICK_NOTICES": "none",
            **more}


@pytest.mark.parametrize("refused", REFUSALS, indirect=True,
                         ids=[f.__name__ for f in REFUSALS])
def test_the_tool_copies_as_without_a_log_and_says_so_once(refused):
    for arguments, status in [(["copy", "in/a.txt", "t.txt"], 0),
                              (["copy", "missing.txt", "u.txt"], 1)]:
        run = subprocess.run([TOOL] + arguments, cwd=refused,
                             stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=DEADLINE, env=environment())
        assert run.returncode == status, run.stderr
        lines = run.stderr.splitlines(keepends=True)
        # The failed copy has its own line from the tool after ours.
        assert lines[0] == REFUSED and len(lines) == 1 + status, run.stderr
    assert open(f"{refused}/t.txt", "rb").read() == b"alpha"


CALLS = """
import tarnwick
tarnwick.copy("in/a.txt", "t1.txt")
tarnwick.mkdir("made")
try:
    tarnwick.copy("missing.txt", "t2.txt")
except FileNotFoundError:
    print("raised")
tarnwick.copy_folder("in", "all")
"""


@pytest.mark.parametrize("refused", REFUSALS, indirect=True,
                         ids=[f.__name__ for f in REFUSALS])
def test_a_program_is_told_once_for_all_its_calls(refused):
    run = subprocess.run([sys.executable, "-c", CALLS], cwd=refused,
                         stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=DEADLINE, env=environment())
    assert (run.returncode, run.stdout, run.stderr) == (0, "raised\n",
                                                        REFUSED)
    assert os.listdir(f"{refused}/all") == ["a.txt"]


def test_a_regular_log_is_written_and_nothing_is_said(tree):
    write(f"{tree}/in/a.txt", b"alpha")
    run = subprocess.run([TOOL, "copy", "in/a.txt", "t.txt"], cwd=tree,
                         stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=DEADLINE, env=environment())
    assert (run.returncode, run.stderr) == (0, "")
    assert 'DoMoveFile("t.txt", "in/a.txt", 0) = 1' in open(
        f"{tree}/log").read()
