#!/usr/bin/env python3
"""Runs every command block of the user guide as it is written.

A block fenced as ```sh is either a transcript, whose lines starting with
"$ " are commands and whose other lines are the output the guide shows for
them (stdout and stderr as a terminal shows them), or a script, which must
succeed. A ```python block is a program, which must succeed. Each block
runs in a folder of its own, made afresh, with the build installed into a
scratch prefix and put where a user's install would be (PATH, pkg-config,
CMake, Python). The expected output comes from the guide alone.

An HTML comment on the lines just above a block says more to this runner:

    <!-- guide-test: setup: COMMANDS -->   run first, for files the block
                                            takes as given (not shown)
    <!-- guide-test: skip: REASON -->      not run, for the reason given

A block of a language this runner cannot run (```bat) must be skipped so.

    guide_blocks_test.py GUIDE BUILD_DIR CMAKE WORK_DIR
"""

import difflib
import glob
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time

RUNNABLE = {"sh": "bash", "python": "python"}
COMMAND_LANGUAGES = set(RUNNABLE) | {"bat", "cmd", "console", "shell", "powershell"}
BLOCK_SECONDS = 120
MARKER = re.compile(r"<!--\s*guide-test:\s*(setup|skip):\s*(.*?)\s*-->", re.S)


class Block:
    def __init__(self, line, language, text, setup, skip):
        self.line, self.language, self.text = line, language, text
        self.setup, self.skip = setup, skip


def blocks_of(guide_text):
    """Each fenced block with its first line's number and the markers just
    above it (only blank lines and markers between them)."""
    lines = guide_text.split("\n")
    found = []
    index = 0
    while index < len(lines):
        fence = re.match(r"^```(\S*)\s*$", lines[index])
        if not fence:
            index += 1
            continue
        start = index
        end = start + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        # The markers: the comments that end right above the fence.
        above = start - 1
        while above >= 0 and lines[above].strip() == "":
            above -= 1
        setup, skip = [], None
        while above >= 0 and lines[above].rstrip().endswith("-->"):
            first = above
            while first > 0 and "<!--" not in lines[first]:
                first -= 1
            for kind, content in MARKER.findall("\n".join(lines[first:above + 1])):
                if kind == "setup":
                    setup.insert(0, content)
                else:
                    skip = content
            above = first - 1
            while above >= 0 and lines[above].strip() == "":
                above -= 1
        found.append(Block(start + 1, fence.group(1), "\n".join(lines[start + 1:end]),
                           "\n".join(setup), skip))
        index = end + 1
    return found


def transcript_steps(text):
    """(command, expected output lines) for each "$ " line of a transcript."""
    steps = []
    continued = False
    for line in text.split("\n"):
        if continued:
            steps[-1][0] += "\n" + line
            continued = line.endswith("\\")
        elif line.startswith("$ "):
            steps.append([line[2:], []])
            continued = line.endswith("\\")
        elif steps:
            steps[-1][1].append(line)
    return steps


def run_on_terminal(argv, folder, environment):
    """Runs argv with stdout and stderr on a pseudo-terminal, as in a user's
    terminal (line by line, in the order written), stdin from /dev/null so
    that nothing can wait for a key. Answers (status, output)."""
    leader, follower = pty.openpty()
    process = subprocess.Popen(argv, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                               stdout=follower, stderr=follower, close_fds=True)
    os.close(follower)
    output = bytearray()
    deadline = time.monotonic() + BLOCK_SECONDS
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            process.kill()
            process.wait()
            raise TimeoutError(f"still running after {BLOCK_SECONDS} s")
        ready, _, _ = select.select([leader], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the terminal closes with the last writer
            chunk = b""
        if not chunk:
            break
        output += chunk
    os.close(leader)
    status = process.wait()
    return status, output.decode("utf-8", "replace").replace("\r\n", "\n")


def trimmed(lines):
    lines = [line.rstrip() for line in lines]
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def run_transcript(block, folder, environment):
    steps = transcript_steps(block.text)
    separator = "@@guide-step@@"
    script = []
    for command, _ in steps:
        script.append(f"printf '\\n%s\\n' '{separator}'")
        script.append(command)
    status, output = run_on_terminal(["bash", "-c", "\n".join(script)], folder, environment)
    pieces = output.split(separator + "\n")[1:]
    if len(pieces) != len(steps):
        return [f"ran {len(pieces)} of {len(steps)} commands (exit status {status}):", output]
    problems = []
    for (command, expected), piece in zip(steps, pieces):
        got = trimmed(piece.split("\n"))
        want = trimmed(expected)
        if got != want:
            problems.append(f"$ {command}")
            problems.extend(difflib.unified_diff(want, got, "the guide shows", "the run gives",
                                                 lineterm=""))
    return problems


def run_program(block, folder, environment):
    if block.language == "python":
        argv = [sys.executable, "-c", block.text]
    else:
        argv = ["bash", "-e", "-c", block.text]
    status, output = run_on_terminal(argv, folder, environment)
    return [] if status == 0 else [f"exit status {status}:", output]


def user_environment(prefix):
    """A user's environment with the build installed under prefix."""
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TARNWICK_")}
    libdir = os.path.dirname(glob.glob(os.path.join(prefix, "lib*", "**", "libtarnwick.so"),
                                       recursive=True)[0])
    module = glob.glob(os.path.join(prefix, "**", "tarnwick", "__init__.py"), recursive=True)[0]
    environment.update({
        "PATH": os.path.join(prefix, "bin") + os.pathsep + environment.get("PATH", ""),
        "PKG_CONFIG_PATH": os.path.join(libdir, "pkgconfig"),
        "CMAKE_PREFIX_PATH": prefix,
        "LD_LIBRARY_PATH": libdir,
        "PYTHONPATH": os.path.dirname(os.path.dirname(module)),
        "PYTHONDONTWRITEBYTECODE": "1",
        "LC_ALL": "C.UTF-8",
        "TERM": "dumb",
    })
    return environment


def main():
    guide, build, cmake, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    environment = user_environment(prefix)
    with open(guide, encoding="utf-8") as file:
        blocks = [block for block in blocks_of(file.read())
                  if block.language in COMMAND_LANGUAGES]
    passed = failures = skipped = 0
    for block in blocks:
        where = f"{os.path.basename(guide)}:{block.line} ({block.language})"
        if block.skip:
            print(f"skip {where}: {block.skip}")
            skipped += 1
            continue
        if block.language not in RUNNABLE:
            print(f"FAIL {where}: a {block.language} block cannot be run here; "
                  "mark it <!-- guide-test: skip: REASON -->")
            failures += 1
            continue
        folder = os.path.join(work, f"block-{block.line}")
        os.makedirs(folder)
        problems = []
        if block.setup:
            status, output = run_on_terminal(["bash", "-e", "-c", block.setup], folder,
                                             environment)
            if status != 0:
                problems = [f"its setup failed ({status}):", output]
        if not problems:
            try:
                if block.language == "sh" and transcript_steps(block.text):
                    problems = run_transcript(block, folder, environment)
                else:
                    problems = run_program(block, folder, environment)
            except TimeoutError as error:
                problems = [str(error)]
        if problems:
            failures += 1
            print(f"FAIL {where}")
            print("\n".join("    " + line for line in "\n".join(problems).split("\n")))
        else:
            print(f"ok   {where}")
            passed += 1
    print(f"guide blocks: {passed} passed, {failures} failed, {skipped} skipped")
    return 1 if failures or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
