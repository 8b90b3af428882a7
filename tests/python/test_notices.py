"""A Python program never waits on a terminal prompt unless it asks for
one: each case runs a program on a pseudo-terminal of its own (its
controlling terminal, where the library's prompt would ask), with its
stdio on that terminal or sent elsewhere, and must end by itself."""

import os
import subprocess
import sys

import pytest

import tarnwick
from conftest import run_on_terminal

TOOL = os.environ["TARNWICK_TOOL"]
DEADLINE = 20  # seconds for one program; one that waits for a key hits it
NOTICE = "[提示信息] 源文件没有找到"
PROGRAM = """
import tarnwick
{setup}
try:
    tarnwick.copy("nope", "t")
except FileNotFoundError:
    print("raised", flush=True)
"""
REDIRECTED = {0: os.devnull, 1: os.devnull, 2: "err.txt"}

CASES = [
    # label, set_notices' word (None: not called), TARNWICK_NOTICES,
    # stdio elsewhere, prompts, the notice on stderr
    # By default the exception is the report: nothing on stderr.
    ("stdio redirected", None, None, True, False, False),
    ("stdio on the terminal", None, None, False, False, False),
    ("an unknown variable", None, "prompt", False, False, False),
    ("the program asks for stderr", "stderr", None, True, False, True),
    ("the variable asks for stderr", None, "stderr", True, False, True),
    ("the variable asks for the prompt", None, "box", True, True, False),
    ("the variable asks for nothing", None, "none", False, False, False),
    ("the program asks for the prompt", "prompt", None, True, True, False),
    ("the program over the variable", "prompt", "none", True, True, False),
    ("the program asks for nothing", "none", "stderr", False, False, False),
    ("the default back", None, None, False, False, False),
]


@pytest.mark.parametrize("label,mode,variable,redirected,prompts,told",
                         CASES, ids=[case[0] for case in CASES])
def test_a_program_prompts_only_when_it_asks(tree, label, mode, variable,
                                             redirected, prompts, told):
    setup = "" if mode is None else f"tarnwick.set_notices({mode!r})"
    if label == "the default back":
        setup = "tarnwick.set_notices('prompt')\ntarnwick.set_notices(None)"
    status, shown = run_on_terminal(
        [sys.executable, "-c", PROGRAM.format(setup=setup)], tree,
        redirect=REDIRECTED if redirected else None, answer=b"\r",
        environment={"TARNWICK_NOTICES": variable}, deadline=DEADLINE)
    assert status == 0, shown
    assert ("Enter = " in shown) == prompts, shown
    stderr = open(f"{tree}/err.txt").read() if redirected else shown
    assert (NOTICE in stderr) == told, stderr
    if not redirected:
        assert "raised" in shown


def test_an_unknown_mode_is_refused():
    with pytest.raises(ValueError, match="prompt, stderr or none"):
        tarnwick.set_notices("box")


# No word that merely looks like nothing, or like a mode, gives the default
# back: only None does.
@pytest.mark.parametrize("mode", ["", "Prompt", " stderr", "none "])
def test_a_word_that_is_no_mode_is_refused(mode):
    with pytest.raises(ValueError, match="prompt, stderr or none"):
        tarnwick.set_notices(mode)


# Under LC_ALL=C the locale's charset has no Chinese: the prompt and the
# stderr line show what the texts mean, the log keeps the GBK bytes, and a
# handler gets the texts themselves.
PLAIN = {"LC_ALL": "C", "TARNWICK_NOTICES": None}
MEANING = "[information] source file not found"


def test_a_plain_locale_prompt_shows_the_meaning_and_takes_one_key(tree):
    status, shown = run_on_terminal(
        [TOOL, "--notices=prompt", "copy", "missing.txt", "t.txt"], tree,
        answer=b"c", environment={**PLAIN, "TARNWICK_LOG": "log"},
        deadline=DEADLINE)
    assert status == 1, shown
    assert MEANING + "\r\n[O]K / [C]ancel (Enter = OK): c\r\n" in shown, shown
    log = open(f"{tree}/log").read()
    assert ('caption="\\xcc\\xe1\\xca\\xbe\\xd0\\xc5\\xcf\\xa2" '
            'text="\\xd4\\xb4\\xce\\xc4\\xbc\\xfe\\xc3\\xbb\\xd3\\xd0\\xd5\\xd2'
            '\\xb5\\xbd" shown=box answer=Cancel') in log, log


def test_a_plain_locale_stderr_line_shows_the_meaning(tree):
    run = subprocess.run(
        [TOOL, "--notices=stderr", "copy", "missing.txt", "t.txt"], cwd=tree,
        stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE,
        env={**os.environ, "LC_ALL": "C"})
    assert run.returncode == 1
    assert run.stderr.decode("ascii").splitlines()[0] == MEANING, run.stderr


def test_a_plain_locale_handler_gets_the_texts_themselves(tree):
    program = """
import tarnwick
seen = []
tarnwick.set_notice_handler(lambda caption, text, style: seen.append(
    (caption, text)))
try:
    tarnwick.copy("missing.txt", "t.txt")
except FileNotFoundError:
    pass
print(ascii(seen))
"""
    run = subprocess.run([sys.executable, "-c", program], cwd=tree,
                         stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=DEADLINE,
                         env={**os.environ, "LC_ALL": "C"})
    assert run.returncode == 0, run.stderr
    assert run.stdout == ascii([("提示信息", "源文件没有找到")]) + "\n"
    assert run.stderr == ""
