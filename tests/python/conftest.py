"""What the build tells the tests: the library, the tool, the build tree."""

import os
import shutil
import stat
import tempfile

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
