"""The module's own build backend (PEP 517, PEP 660), written with the
standard library alone, so that `pip install --no-build-isolation ./python`
works in any plain venv, offline, with nothing else installed.

The wheel holds the pure Python module and is tagged py3-none-any: it loads
libtarnwick.so.1 at import, which the libtarnwick1 package (or an unpacked
release archive named by TARNWICK_LIBRARY) provides; its metadata says so
(Requires-External) and so does its long description, README.md.
Two builds of one tree give the same bytes: every entry is dated by
SOURCE_DATE_EPOCH, or 1980-01-01 without it.
"""

import base64
import gzip
import hashlib
import io
import os
import re
import tarfile
import time
import zipfile
from typing import Dict, List, Mapping, Optional, Tuple

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "tarnwick"
# The module's files and the marker that tells type checkers it is typed;
# nothing an import or an installation writes.
MARKER = "py.typed"
WRITTEN_BY_INSTALLATION = "_installed.py"
LONG_DESCRIPTION = "README.md"
TAG = "py3-none-any"

ConfigSettings = Optional[Mapping[str, object]]


def _version() -> str:
    """__version__ of the module, read without importing it (an import
    would load the library)."""
    with open(os.path.join(HERE, PACKAGE, "__init__.py"),
              encoding="utf-8") as source:
        found = re.search(r'^__version__ = "([^"]+)"$', source.read(), re.M)
    if found is None:
        raise RuntimeError("tarnwick/__init__.py gives no __version__")
    return found.group(1)


def _metadata() -> str:
    fields: List[Tuple[str, str]] = [
        ("Metadata-Version", "2.1"),
        ("Name", PACKAGE),
        ("Version", _version()),
        ("Summary", "File and folder operations over narrow (code page 936) "
                    "paths, over libtarnwick.so"),
        ("Author", "Tarnwick developers"),
        ("Author-email", "tarnwick@example.org"),
        ("License", "MIT"),
        ("Classifier", "License :: OSI Approved :: MIT License"),
        ("Classifier", "Operating System :: POSIX :: Linux"),
        ("Classifier", "Programming Language :: Python :: 3"),
        ("Classifier", "Typing :: Typed"),
        ("Requires-Python", ">=3.8"),
        # Not a Python distribution: the shared library the module loads.
        ("Requires-External", "libtarnwick.so.1"),
        ("Description-Content-Type", "text/markdown; charset=UTF-8"),
    ]
    with open(os.path.join(HERE, LONG_DESCRIPTION), encoding="utf-8") as text:
        description = text.read()
    head = "".join(f"{name}: {value}\n" for name, value in fields)
    return f"{head}\n{description}"


def _dist_info() -> str:
    return f"{PACKAGE}-{_version()}.dist-info"


def _wheel_name() -> str:
    return f"{PACKAGE}-{_version()}-{TAG}.whl"


def _seconds() -> int:
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    # A zip entry cannot be dated before 1980.
    return max(int(epoch), 315532800) if epoch else 315532800


def _dated() -> Tuple[int, int, int, int, int, int]:
    year, month, day, hour, minute, second = time.gmtime(_seconds())[:6]
    return year, month, day, hour, minute, second


def _module_files() -> Dict[str, bytes]:
    files = {}
    for name in sorted(os.listdir(os.path.join(HERE, PACKAGE))):
        if name == WRITTEN_BY_INSTALLATION or not (
                name.endswith(".py") or name == MARKER):
            continue
        with open(os.path.join(HERE, PACKAGE, name), "rb") as shipped:
            files[f"{PACKAGE}/{name}"] = shipped.read()
    return files


def _record_line(name: str, content: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(content).digest())
    return f"{name},sha256={digest.rstrip(b'=').decode()},{len(content)}\n"


def _dist_info_files(tag: str) -> Dict[str, bytes]:
    wheel = ("Wheel-Version: 1.0\n"
             f"Generator: tarnwick_backend ({_version()})\n"
             "Root-Is-Purelib: true\n"
             f"Tag: {tag}\n")
    info = _dist_info()
    return {f"{info}/METADATA": _metadata().encode("utf-8"),
            f"{info}/WHEEL": wheel.encode("ascii")}


def _write_wheel(folder: str, files: Dict[str, bytes]) -> str:
    """The wheel of these files and its RECORD, in a fixed order and
    dated alike."""
    files = {**files, **_dist_info_files(TAG)}
    record_name = f"{_dist_info()}/RECORD"
    record = "".join(_record_line(name, content)
                     for name, content in sorted(files.items()))
    files[record_name] = (record + f"{record_name},,\n").encode("utf-8")
    name = _wheel_name()
    date = _dated()
    with zipfile.ZipFile(os.path.join(folder, name), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for entry in sorted(files, key=lambda n: (n == record_name, n)):
            info = zipfile.ZipInfo(entry, date_time=date)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, files[entry])
    return name


# ---- PEP 517 ---------------------------------------------------------------

def get_requires_for_build_wheel(config_settings: ConfigSettings = None
                                 ) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: ConfigSettings = None
                                 ) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str,
                                     config_settings: ConfigSettings = None
                                     ) -> str:
    info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(info, exist_ok=True)
    for name, content in _dist_info_files(TAG).items():
        with open(os.path.join(metadata_directory, name), "wb") as out:
            out.write(content)
    return _dist_info()


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, _module_files())


def build_sdist(sdist_directory: str,
                config_settings: ConfigSettings = None) -> str:
    root = f"{PACKAGE}-{_version()}"
    files = {f"{root}/{name}": content
             for name, content in _module_files().items()}
    for name in ("pyproject.toml", LONG_DESCRIPTION,
                 "backend/tarnwick_backend.py"):
        with open(os.path.join(HERE, name), "rb") as source:
            files[f"{root}/{name}"] = source.read()
    files[f"{root}/PKG-INFO"] = _metadata().encode("utf-8")
    name = f"{root}.tar.gz"
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w",
                      format=tarfile.PAX_FORMAT) as sdist:
        for entry in sorted(files):
            info = tarfile.TarInfo(entry)
            info.size = len(files[entry])
            info.mtime = _seconds()
            info.mode = 0o644
            sdist.addfile(info, io.BytesIO(files[entry]))
    with open(os.path.join(sdist_directory, name), "wb") as out, \
            gzip.GzipFile(fileobj=out, mode="wb", filename="",
                          mtime=_seconds()) as packed:
        packed.write(archive.getvalue())
    return name


# ---- PEP 660: `pip install -e ./python` --------------------------------------

get_requires_for_build_editable = get_requires_for_build_wheel
prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_editable(wheel_directory: str,
                   config_settings: ConfigSettings = None,
                   metadata_directory: Optional[str] = None) -> str:
    # The source folder itself on sys.path, through a .pth file.
    return _write_wheel(wheel_directory,
                        {f"__editable__.{PACKAGE}.pth":
                         (HERE + "\n").encode()})
