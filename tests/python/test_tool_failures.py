"""The tool where scripts and terminals meet it: each failure told in one
line with the file and the cause, no run that waits when nobody can answer,
and the progress line of a long copy in a real terminal (tmux)."""

import os
import re
import shutil
import subprocess
import time

import pytest

import conftest
from conftest import write

TOOL = os.environ["TARNWICK_TOOL"]
DEADLINE = 20  # seconds for one run; a run that waits for a key hits it
NOBODY = 65534
AS_ROOT = os.geteuid() == 0


def as_nobody():
    """Root passes every permission check; the refusals need a plain user."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def missing_source(tree):
    return ["copy", "missing.txt", "out.txt"], "cannot stat 'missing.txt'", \
        "No such file or directory", ["out.txt"]


def read_only_target(tree):
    write(f"{tree}/old.txt", b"old")
    os.chmod(f"{tree}/old.txt", 0o444)
    return ["copy", "in/a.txt", "old.txt"], \
        "'old.txt' is read-only: a hidden or read-only target is refused, " \
        "as on Windows", "", []


def hidden_target(tree):
    write(f"{tree}/.env", b"kept")
    return ["copy", "in/a.txt", ".env"], \
        "'.env' is hidden: a hidden or read-only target is refused, " \
        "as on Windows", "", []


def unmakeable_destination(tree):
    os.mkdir(f"{tree}/ro", 0o555)
    os.chmod(f"{tree}/ro", 0o555)
    return ["copy-folder", "in", "ro/sub"], \
        "cannot create folder 'ro/sub'", "Permission denied", ["ro/sub"]


def unreadable_source_folder(tree):
    os.mkdir(f"{tree}/secret", 0)
    os.chmod(f"{tree}/secret", 0)
    return ["copy-folder", "secret", "out"], \
        "cannot open folder 'secret'", "Permission denied", []


def folder_as_target(tree):
    os.mkdir(f"{tree}/folder")
    return ["copy", "in/a.txt", "folder"], \
        "cannot create regular file 'folder'", "Is a directory", []


def missing_parent(tree):
    return ["copy", "in/a.txt", "nowhere/a.txt"], \
        "cannot create regular file 'nowhere/a.txt'", \
        "No such file or directory", ["nowhere"]


def unwritable_folder(tree):
    os.mkdir(f"{tree}/locked", 0o555)
    os.chmod(f"{tree}/locked", 0o555)
    return ["copy-files", "in/a.txt", "locked"], \
        "cannot create regular file 'locked/a.txt'", "Permission denied", []


def unreadable_source(tree):
    write(f"{tree}/secret.txt", b"secret")
    os.chmod(f"{tree}/secret.txt", 0)
    return ["copy", "secret.txt", "out.txt"], \
        "cannot open 'secret.txt' for reading", "Permission denied", \
        ["out.txt"]


def full_disk(tree):
    os.mkdir(f"{tree}/small", 0o777)
    mounted = subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=64k,mode=0777", "tmpfs",
         f"{tree}/small"], capture_output=True)
    if mounted.returncode != 0:
        pytest.skip("a small file system needs mount (root)")
    write(f"{tree}/big.bin", os.urandom(256 << 10))
    os.chmod(f"{tree}/big.bin", 0o644)
    return ["copy", "big.bin", "small/big.bin"], \
        "cannot copy 'big.bin' to 'small/big.bin'", \
        "No space left on device", ["small/big.bin"]


def dangling_link(tree):
    os.symlink("nothing-here", f"{tree}/link.txt")
    return ["copy", "link.txt", "out.txt"], "cannot stat 'link.txt'", \
        "No such file or directory", ["out.txt"]


def fifo_in_folder(tree):
    os.mkdir(f"{tree}/pipes", 0o777)
    os.mkfifo(f"{tree}/pipes/queue")
    return ["copy-folder", "pipes", "out"], \
        "cannot open 'pipes/queue' for reading", "Operation not supported", \
        ["out/queue"]


def same_file(tree):
    return ["copy", "in/a.txt", "./in/a.txt"], \
        "'in/a.txt' and './in/a.txt' are the same file", "", []


def folder_as_source(tree):
    return ["copy", "in", "out.txt"], \
        "'in' is a folder; copy-folder copies a folder's files", "", \
        ["out.txt"]


def control_bytes_in_a_name(tree):
    return ["copy", "a\033[2J\nb", "out.txt"], \
        "cannot stat 'a'$'\\033''[2J'$'\\n''b'", \
        "No such file or directory", ["out.txt"]


# Each failure line says which side failed, in cp's words (and with cp's
# quoting of names that hold control bytes).
FAILURES = [missing_source, read_only_target, hidden_target,
            unmakeable_destination, unreadable_source_folder, folder_as_target,
            missing_parent, unwritable_folder, unreadable_source, full_disk,
            dangling_link, fifo_in_folder, same_file, folder_as_source,
            control_bytes_in_a_name]


@pytest.fixture
def failing(tree, request):
    write(f"{tree}/in/a.txt", b"alpha")
    for root, folders, files in os.walk(tree):
        for name in folders:
            os.chmod(os.path.join(root, name), 0o777)
        for name in files:
            os.chmod(os.path.join(root, name), 0o644)
    arguments, said, cause, absent = request.param(tree)
    yield tree, arguments, said, cause, absent
    subprocess.run(["umount", f"{tree}/small"], capture_output=True)


def tool_lines(stderr):
    """The tool's own lines; the others are the library's notices."""
    lines = stderr.splitlines()
    for line in lines:
        assert line.startswith("tarnwick: ") or line.startswith("["), line
    return [line for line in lines if line.startswith("tarnwick: ")]


def check_told(failing, status, stderr):
    tree, arguments, said, cause, absent = failing
    assert status == 1, stderr
    told = tool_lines(stderr)
    assert len(told) == 1, stderr
    assert told[0] == "tarnwick: " + said + (": " + cause if cause else ""), \
        told[0]
    for name in absent:
        assert not os.path.lexists(os.path.join(tree, name)), name
    # No temporary of the copy is left beside its target.
    for root, _, files in os.walk(tree):
        for name in files:
            assert "tarnwick" not in name.lower(), os.path.join(root, name)


@pytest.mark.parametrize("failing", FAILURES, indirect=True,
                         ids=[f.__name__ for f in FAILURES])
def test_without_a_terminal_each_failure_is_one_line(failing):
    tree, arguments = failing[0], failing[1]
    run = subprocess.run([TOOL] + arguments, cwd=tree,
                         stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=DEADLINE, start_new_session=True,
                         preexec_fn=as_nobody if AS_ROOT else None,
                         env={**os.environ, "TARNWICK_NOTICES": ""})
    assert run.stdout == ""
    check_told(failing, run.returncode, run.stderr)


def run_on_terminal(arguments, folder, stdin_from_null, answer=None,
                    environment=None, user=None):
    """The tool on a pseudo-terminal of its own (conftest.run_on_terminal)."""
    return conftest.run_on_terminal(
        [TOOL] + arguments, folder,
        redirect={0: os.devnull} if stdin_from_null else None, answer=answer,
        environment=environment, user=user, deadline=DEADLINE)


@pytest.mark.parametrize("failing", FAILURES, indirect=True,
                         ids=[f.__name__ for f in FAILURES])
def test_on_a_terminal_with_stdin_from_null_nothing_waits(failing):
    tree, arguments = failing[0], failing[1]
    status, shown = run_on_terminal(arguments, tree, stdin_from_null=True,
                                    environment={"TARNWICK_NOTICES": ""},
                                    user=as_nobody if AS_ROOT else None)
    assert "Enter = " not in shown
    check_told(failing, status, shown.replace("\r\n", "\n"))


# Which mode wins: the option over the environment over the default.
MODES = [
    # stdin from /dev/null, TARNWICK_NOTICES, option, prompt expected
    (False, "", None, True),
    (True, "", None, False),
    (True, "box", None, True),
    (False, "stderr", None, False),
    (True, "box", "--notices=none", False),
    (True, "none", "--notices=prompt", True),
    (False, "", "--notices=stderr", False),
]


@pytest.mark.parametrize("null_stdin,environment,option,prompts", MODES)
def test_the_notice_mode_is_chosen_in_order(tree, null_stdin, environment,
                                            option, prompts):
    arguments = ["copy", "missing.txt", "out.txt"]
    if option:
        arguments.insert(1, option)
    status, shown = run_on_terminal(
        arguments, tree, stdin_from_null=null_stdin, answer=b"\r",
        environment={"TARNWICK_NOTICES": environment})
    assert status == 1
    assert ("Enter = " in shown) == prompts, shown
    if not prompts:
        # stderr mode prints the notice; none prints nothing of it.
        printed = "[提示信息] 源文件没有找到" in shown
        assert printed == (option == "--notices=stderr" or (
            option is None and environment != "none")), shown
    assert "tarnwick: cannot stat 'missing.txt'" in shown


def test_the_surprises_are_told_and_keep_the_answer(tree):
    write(f"{tree}/a.txt", b"alpha")
    os.mkdir(f"{tree}/empty")
    cases = [
        (["copy-folder", "a.txt", "out"], 4,
         "tarnwick: warning: nothing to copy: 'a.txt' is a file, not a "
         "folder\n"),
        (["copy-folder", "nope", "out2"], 4,
         "tarnwick: warning: nothing to copy: 'nope' does not exist\n"),
        (["copy-folder", "empty", "out3"], 0, ""),
        (["mkdir", "x/y"], 1,
         "tarnwick: 'x/y': a one-letter first folder is taken for a drive; "
         "write ./x/y\n"),
        (["copy-files", "a.txt", "q/out"], 1,
         "tarnwick: 'q/out': a one-letter first folder is taken for a drive; "
         "write ./q/out\n"),
    ]
    for arguments, status, told in cases:
        run = subprocess.run([TOOL, "--notices=none"] + arguments, cwd=tree,
                             stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=DEADLINE)
        assert (run.returncode, run.stderr) == (status, told), arguments
    assert subprocess.run([TOOL, "mkdir", "./x/y"], cwd=tree,
                          timeout=DEADLINE).returncode == 0
    assert os.path.isdir(f"{tree}/x/y")


def test_verbose_lists_each_copy_as_cp_does(tree):
    write(f"{tree}/in/a.txt", b"alpha")
    run = subprocess.run([TOOL, "copy", "-v", "in/a.txt", "b.txt"], cwd=tree,
                         capture_output=True, text=True, timeout=DEADLINE)
    assert run.returncode == 0
    assert run.stdout == "'in/a.txt' -> 'b.txt'\n"
    assert run.stderr == \
        'tarnwick: DoMoveFile("b.txt", "in/a.txt", 0) answered 1\n'


def test_progress_stays_off_when_stderr_is_no_terminal(tree):
    write(f"{tree}/in/a.txt", b"alpha")
    run = subprocess.run([TOOL, "--progress", "copy-folder", "in", "out"],
                         cwd=tree, capture_output=True, text=True,
                         timeout=DEADLINE)
    assert (run.returncode, run.stdout, run.stderr) == (0, "", "")


PROGRESS_FILES = 100_000


@pytest.mark.skipif(shutil.which("tmux") is None, reason="needs tmux")
def test_progress_moves_in_a_real_terminal(tree):
    source = f"{tree}/many"
    os.mkdir(source)
    for number in range(PROGRESS_FILES):
        with open(f"{source}/{number:06}.txt", "wb") as file:
            file.write(b"0123456789")
    session = f"tarnwick-progress-{os.getpid()}"
    subprocess.run(
        ["tmux", "new-session", "-d", "-s", session, "-x", "120", "-y", "10",
         "-c", tree,
         # Durability would flush each of the 100,000 copies, one by one,
         # as a copy that reports its bytes is made alone: the lines are
         # what this test watches, not the disk.
         f"TARNWICK_DURABLE=0 '{TOOL}' --progress copy-folder many copy; "
         "echo exit=$?; "
         "exec cat"], check=True)
    counts = set()
    lines = set()
    screen = ""
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            screen = subprocess.run(
                ["tmux", "capture-pane", "-p", "-t", session],
                capture_output=True, text=True).stdout
            counts.update(int(found) for found in re.findall(
                r"tarnwick: (\d+)(?:/\d+)? files", screen))
            lines.update(re.findall(r"tarnwick: \d+/\d+ files, .*", screen))
            if "exit=" in screen:
                break
            time.sleep(0.02)
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session],
                       capture_output=True)
    assert "exit=0" in screen, screen
    # Seen at two counts at least, with the total, the rate and the time
    # left, and replaced by one summary line once the copy is done.
    assert len(counts) >= 2, counts
    assert any(re.fullmatch(
        rf"tarnwick: \d+/{PROGRESS_FILES} files, [\d.]+ [KMG]?i?B, "
        r"[\d.]+ [KMG]?i?B/s, \d+:\d\d left\s*", line)
        for line in lines), lines
    assert not re.search(r"tarnwick: \d+(/\d+)? files", screen), screen
    assert re.search(rf"^tarnwick: copied {PROGRESS_FILES} files, "
                     r"976\.6 KiB in \d+\.\d s$", screen, re.M), screen
    assert len(os.listdir(f"{tree}/copy")) == PROGRESS_FILES


def test_summary_is_printed_without_a_terminal_when_asked(tree):
    write(f"{tree}/in/a.txt", b"alpha")
    write(f"{tree}/in/b.txt", b"beta")
    for arguments, told in [
            (["--summary", "copy-folder", "in", "out"],
             r"tarnwick: copied 2 files, 9 B in \d+\.\d s\n"),
            (["copy", "--summary", "in/a.txt", "c.txt"],
             r"tarnwick: copied 1 file, 5 B in \d+\.\d s\n"),
            (["--summary", "--progress", "copy", "in/a.txt", "d.txt"],
             r"tarnwick: copied 1 file, 5 B in \d+\.\d s\n"),
            (["--summary", "check", "in"], r"")]:
        run = subprocess.run([TOOL] + arguments, cwd=tree,
                             capture_output=True, text=True,
                             timeout=DEADLINE)
        assert run.returncode == 0, arguments
        assert run.stdout == ""
        assert re.fullmatch(told, run.stderr), (arguments, run.stderr)
