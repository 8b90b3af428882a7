"""The module's handlers as threads and Ctrl-C meet them: a handler lives as
long as any call may call it, and a progress handler's exception (Ctrl-C's
KeyboardInterrupt among them) stops the copy it was told of."""

import os
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import tarnwick
from conftest import write

RUNS = 100
# One thread swaps both handlers while four copy folders and fail a copy
# (which asks the notice handler): the old handler's calls still under way
# must find it alive.
SWAPPING = """
import os, sys, threading
import tarnwick

folder = sys.argv[1]
for n in range(20):
    with open(os.path.join(folder, "in", f"f{n}.txt"), "wb") as file:
        file.write(b"x" * 100)
done = threading.Event()


def copier(number):
    while not done.is_set():
        tarnwick.copy_folder(f"{folder}/in", f"{folder}/out{number}")
        try:
            tarnwick.copy(f"{folder}/missing", f"{folder}/out{number}/m")
        except FileNotFoundError:
            pass


threads = [threading.Thread(target=copier, args=(n,)) for n in range(4)]
for thread in threads:
    thread.start()
for _ in range(400):
    tarnwick.set_progress_handler(lambda progress: None)
    tarnwick.set_notice_handler(lambda caption, text, style: None)
    tarnwick.set_progress_handler(None)
    tarnwick.set_notice_handler(None)
done.set()
for thread in threads:
    thread.join()
print("done")
"""


@pytest.fixture(autouse=True)
def no_handlers():
    yield
    tarnwick.set_notice_handler(None)
    tarnwick.set_progress_handler(None)


def test_swapping_handlers_while_four_threads_copy_never_crashes(tree):
    def run(number):
        folder = os.path.join(tree, str(number))
        os.makedirs(os.path.join(folder, "in"))
        return subprocess.run([sys.executable, "-c", SWAPPING, folder],
                              capture_output=True, text=True, timeout=120)

    with ThreadPoolExecutor(max_workers=6) as pool:
        runs = list(pool.map(run, range(RUNS)))
    failed = [r for r in runs if r.returncode != 0 or r.stdout != "done\n"]
    assert not failed, (f"{len(failed)} of {RUNS} runs failed, the first: "
                        f"{failed[0].returncode} {failed[0].stderr}")


def test_a_handler_that_clears_itself_is_not_called_again(tree):
    for n in range(3):
        write(f"{tree}/in/{n}", b"x")
    calls = []

    def once(progress):
        calls.append(progress.source)
        tarnwick.set_progress_handler(None)

    tarnwick.set_progress_handler(once)
    assert tarnwick.copy_folder(f"{tree}/in", f"{tree}/out") is True
    assert len(calls) == 1
    assert sorted(os.listdir(f"{tree}/out")) == ["0", "1", "2"]


class Stop(Exception):
    pass


def raise_stop():
    raise Stop("from the handler")


def press_ctrl_c():
    # As the terminal's Ctrl-C: the signal, and Python's own handler for it
    # raising KeyboardInterrupt at the next line the main thread runs.
    signal.raise_signal(signal.SIGINT)


FILES = 10
LARGE = 9 << 20  # told as its bytes go, in more than one piece
# What is raised, in which file's report (its end, or its first piece),
# and the files the target folder keeps.
STOPS = [
    ("an exception at a file's end", raise_stop, Stop, "f3", True,
     ["f0", "f1", "f2", "f3"]),
    ("Ctrl-C at a file's end", press_ctrl_c, KeyboardInterrupt, "f3", True,
     ["f0", "f1", "f2", "f3"]),
    ("an exception part way through", raise_stop, Stop, "f5", False,
     ["f0", "f1", "f2", "f3", "f4"]),
    ("Ctrl-C part way through", press_ctrl_c, KeyboardInterrupt, "f5", False,
     ["f0", "f1", "f2", "f3", "f4"]),
]


@pytest.mark.parametrize("label,stop,raised,where,at_its_end,kept", STOPS,
                         ids=[case[0] for case in STOPS])
def test_a_stop_from_the_handler_ends_the_batch_within_one_file(
        tree, label, stop, raised, where, at_its_end, kept):
    sources = []
    for n in range(FILES):
        sources.append(f"{tree}/in/f{n}")
        write(sources[-1], b"x" * (LARGE if n == 5 else 10))
    told = []

    def handler(progress):
        told.append(progress)
        name = os.path.basename(progress.source)
        if name == where and progress.file_finished == at_its_end:
            stop()

    tarnwick.set_progress_handler(handler)
    with pytest.raises(raised):
        tarnwick.copy_files(sources, f"{tree}/out")
    # Nothing told after the stop, nothing half-written left behind, and
    # the next call works as ever.
    assert os.path.basename(told[-1].source) == where
    assert sorted(os.listdir(f"{tree}/out")) == kept
    tarnwick.set_progress_handler(None)
    assert tarnwick.copy_files(sources, f"{tree}/out") is True
    assert len(os.listdir(f"{tree}/out")) == FILES


def test_a_stopped_copy_leaves_the_old_target(tree):
    write(f"{tree}/large", b"y" * LARGE)
    write(f"{tree}/target", b"old")
    tarnwick.set_progress_handler(lambda progress: raise_stop())
    with pytest.raises(Stop):
        tarnwick.copy(f"{tree}/large", f"{tree}/target")
    assert open(f"{tree}/target", "rb").read() == b"old"
    assert sorted(os.listdir(tree)) == ["large", "target"]



def press_ctrl_c_once_copying(folder, pressed):
    """Ctrl-C from outside, as a terminal sends it, once the first copies
    are in the folder (a bounded wait)."""
    ends = time.monotonic() + 20
    while time.monotonic() < ends:
        if os.path.isdir(folder) and len(os.listdir(folder)) > 10:
            break
        time.sleep(0.001)
    pressed.append(len(os.listdir(folder)) if os.path.isdir(folder) else 0)
    os.kill(os.getpid(), signal.SIGINT)


@pytest.mark.parametrize("watched", [False, True], ids=["alone", "watched"])
def test_ctrl_c_stops_a_folder_copy_before_its_next_file(tree, watched):
    many = 3000
    for n in range(many):
        write(f"{tree}/in/f{n:04}", b"x")
    if watched:
        tarnwick.set_progress_handler(lambda progress: None)
    pressed = []
    pressing = threading.Thread(target=press_ctrl_c_once_copying,
                                args=(f"{tree}/out", pressed))
    pressing.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            tarnwick.copy_folder(f"{tree}/in", f"{tree}/out")
    finally:
        pressing.join()
    kept = os.listdir(f"{tree}/out")
    assert pressed and len(kept) < many
    # Only whole copies, none of the library's temporaries.
    assert all(name.startswith("f") for name in kept), kept
    assert all(os.path.getsize(f"{tree}/out/{name}") == 1 for name in kept)
    # The next call is not stopped, and Ctrl-C outside a call is Python's.
    assert tarnwick.copy_folder(f"{tree}/in", f"{tree}/out") is True
    assert len(os.listdir(f"{tree}/out")) == many
    with pytest.raises(KeyboardInterrupt):
        signal.raise_signal(signal.SIGINT)
        time.sleep(1)
