"""The module as pip users get it: its version, `pip install ./python` and
`pip wheel ./python` offline, with the build backend Debian packages
(python3-setuptools, python3-wheel) and no build isolation."""

import os
import shutil
import subprocess
import sys
import zipfile

import pytest

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "python")


def backend_missing():
    try:
        import setuptools  # noqa: F401
        import wheel  # noqa: F401
    except ImportError as error:
        return str(error)
    return None


needs_backend = pytest.mark.skipif(
    backend_missing() is not None,
    reason=f"no setuptools or wheel for {sys.executable} "
           "(scripts/bootstrap.sh installs python3-setuptools python3-wheel)")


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


@needs_backend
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


@needs_backend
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
