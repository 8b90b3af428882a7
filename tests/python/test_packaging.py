"""The module as pip users get it: its version, the documented
`python3 -m pip install --no-build-isolation ./python` in a fresh plain venv
and `pip wheel ./python`, offline, with the tree's own build backend and
nothing else installed; and its annotations, as mypy reads them from the
installed package."""

import os
import shutil
import subprocess
import sys
import textwrap
import venv
import zipfile

import pytest

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "python")


def test_version_is_the_projects():
    import tarnwick
    assert tarnwick.__version__ == os.environ["TARNWICK_VERSION"]


def copy_of_source(tmp_path):
    # pip builds in the folder it is given and leaves build/ and .egg-info
    # there: a copy keeps the tree clean.
    copy = tmp_path / "python"
    shutil.copytree(SOURCE, copy, ignore=shutil.ignore_patterns("__pycache__"))
    return copy


def pip(*arguments, env=None):
    run = subprocess.run(
        [sys.executable, "-m", "pip", *arguments, "--no-build-isolation", "--no-index",
         "--disable-pip-version-check", "--no-cache-dir"],
        capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stdout + run.stderr


def test_pip_install_offline(tmp_path):
    target = tmp_path / "site"
    pip("install", "--target", str(target), str(copy_of_source(tmp_path)))
    # The installed module, not the tree's, loads the library it is told of.
    probe = subprocess.run(
        [sys.executable, "-c",
         "import tarnwick, sys; print(tarnwick.__version__, tarnwick.__file__);"
         "sys.exit(0 if tarnwick.check(sys.argv[1]) else 1)", str(target)],
        capture_output=True, text=True,
        env={**os.environ, "PYTHONPATH": str(target)})
    assert probe.returncode == 0, probe.stdout + probe.stderr
    version, path = probe.stdout.split()
    assert version == os.environ["TARNWICK_VERSION"]
    assert path.startswith(str(target) + os.sep)


def test_wheel_is_pure_and_reproducible(tmp_path):
    source = copy_of_source(tmp_path)
    dated = {**os.environ, "SOURCE_DATE_EPOCH": "1798761600"}
    wheels = []
    for run in ("first", "second"):
        folder = tmp_path / run
        pip("wheel", "--no-deps", "-w", str(folder), str(source), env=dated)
        shutil.rmtree(source / "build", ignore_errors=True)
        wheels.append(folder / f"tarnwick-{os.environ['TARNWICK_VERSION']}-py3-none-any.whl")
    first, second = wheels
    assert first.read_bytes() == second.read_bytes()
    names = zipfile.ZipFile(first).namelist()
    assert "tarnwick/__init__.py" in names and "tarnwick/_library.py" in names
    assert not any(name.endswith((".so", ".pyc")) for name in names), names


def fresh_venv(folder):
    """A plain venv, with pip and nothing else: setuptools, which older
    venvs still bring, is taken out, as newer ones leave it out."""
    venv.create(folder, with_pip=True)
    python = str(folder / "bin" / "python")
    removed = subprocess.run(
        [python, "-m", "pip", "uninstall", "-y", "-q", "setuptools"],
        capture_output=True, text=True)
    assert removed.returncode == 0, removed.stdout + removed.stderr
    return python


def without_tree(environment):
    """The environment without the tree's module on the path, and pip
    without the machine's configuration (an index or a folder of wheels
    it names)."""
    kept = {k: v for k, v in environment.items()
            if k not in ("PYTHONPATH", "MYPYPATH")}
    return {**kept, "PIP_CONFIG_FILE": os.devnull}


# Every public name as a typed program uses it. A line marked as an error
# must be one: --strict reports an ignore that is not needed, so an
# annotation mypy could not see fails the check too.
SAMPLE = '''
import os
import pathlib
import shutil
from typing import Optional, Union

import tarnwick


def told(progress: tarnwick.Progress) -> None:
    print(progress.files_done + 1, progress.source.upper(),
          progress.file_finished or progress.file_bytes_total > 0)


def asked(caption: str, text: str, style: int) -> Optional[int]:
    return tarnwick.NO if style == tarnwick.YES_NO else None


def main(folder: "os.PathLike[str]") -> int:
    copied: bool = tarnwick.copy(pathlib.Path("a"), b"b")
    listed: bool = tarnwick.copy_files([pathlib.Path("a"), "b", b"c"], "o")
    made: bool = tarnwick.mkdir(folder) and tarnwick.check("*.txt")
    answer: Union[bool, tarnwick.NothingToCopy] = tarnwick.copy_folder(
        "in", folder)
    tarnwick.set_progress_handler(told)
    tarnwick.set_notice_handler(asked)
    tarnwick.set_notice_handler(None)
    tarnwick.set_notices("stderr")
    try:
        tarnwick.copy("a", "./a")
    except tarnwick.SameFileError as error:
        same: shutil.SameFileError = error
        print(same.errno)
    tarnwick.copy(1, "b")  # type: ignore[arg-type]
    wrong: str = tarnwick.copy_folder("a", "b")  # type: ignore[assignment]
    return int(copied) + int(listed) + int(made) + int(answer) + len(wrong)
'''


def test_the_documented_pip_command_in_a_fresh_venv_offline(tmp_path):
    source = copy_of_source(tmp_path)
    python = fresh_venv(tmp_path / "venv")
    environment = without_tree(os.environ)
    run = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "./python",
         "--no-index", "--disable-pip-version-check", "--no-cache-dir"],
        cwd=source.parent, capture_output=True, text=True, env=environment)
    assert run.returncode == 0, run.stdout + run.stderr
    (tmp_path / "in.txt").write_bytes(b"content")
    probe = subprocess.run(
        [python, "-c",
         "import sys, tarnwick; print(tarnwick.__file__);"
         "tarnwick.copy(sys.argv[1] + '/in.txt', sys.argv[1] + '/out.txt')",
         str(tmp_path)],
        capture_output=True, text=True, env=environment)
    assert probe.returncode == 0, probe.stdout + probe.stderr
    assert probe.stdout.startswith(str(tmp_path / "venv") + os.sep)
    assert (tmp_path / "out.txt").read_bytes() == b"content"

    # The wheel pip made says what it is and what it needs.
    metadata = subprocess.run(
        [python, "-c", "import importlib.metadata as m, sys;"
         "sys.stdout.write(m.distribution('tarnwick').read_text('METADATA'))"],
        capture_output=True, text=True, env=environment)
    assert metadata.returncode == 0, metadata.stderr
    head, _, description = metadata.stdout.partition("\n\n")
    assert "\nRequires-External: libtarnwick.so.1\n" in head + "\n", head
    assert "Description-Content-Type: text/markdown" in head, head
    assert description.startswith("# tarnwick\n"), description
    assert "libtarnwick.so.1" in description

    if subprocess.run([sys.executable, "-m", "mypy", "--version"],
                      capture_output=True).returncode != 0:
        pytest.skip("no mypy for the annotations' check "
                    "(scripts/bootstrap.sh installs python3-mypy)")
    (tmp_path / "sample.py").write_text(SAMPLE)
    checked = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental",
         "--python-executable", python, str(tmp_path / "sample.py")],
        capture_output=True, text=True, env=environment, cwd=tmp_path)
    assert checked.returncode == 0, checked.stdout + checked.stderr
