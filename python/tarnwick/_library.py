"""Where the module finds libtarnwick.so."""

import ctypes
import ctypes.util
import importlib
import os
import sysconfig
from typing import Iterator

_NAME = "libtarnwick.so"


def _candidates() -> Iterator[str]:
    # A library the user names wins over every other.
    named = os.environ.get("TARNWICK_LIBRARY")
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    yield os.path.join(here, _NAME)
    try:
        # Written by the installation: the library's folder relative to
        # this package's, its multiarch folder (lib/x86_64-linux-gnu) left
        # to the interpreter to name, so that one package serves every
        # architecture.
        installed = importlib.import_module("tarnwick._installed")
    except ImportError:
        installed = None
    if installed is not None:
        folder = installed.LIBRARY_FOLDER.format(
            multiarch=sysconfig.get_config_var("MULTIARCH") or "")
        yield os.path.normpath(os.path.join(here, folder,
                                            installed.LIBRARY_NAME))
        # The same by the dynamic linker's search, for a package moved to
        # another folder.
        yield installed.LIBRARY_NAME
    found = ctypes.util.find_library("tarnwick")
    if found:
        yield found
    # The dynamic linker's own search (LD_LIBRARY_PATH, the cache).
    yield _NAME


def load_library() -> ctypes.CDLL:
    tried = []
    for candidate in _candidates():
        if os.sep in candidate and not os.path.exists(candidate):
            tried.append(candidate)
            continue
        try:
            return ctypes.CDLL(candidate, use_errno=True)
        except OSError as error:
            tried.append(f"{candidate} ({error})")
    raise ImportError("cannot load libtarnwick.so; set TARNWICK_LIBRARY to "
                      "its path. Tried: " + "; ".join(tried))
