"""Tarnwick's file operations for Python programs, over libtarnwick.so.

Each operation answers as the library's export does, or raises OSError as
the os module's functions do: errno, strerror, and in filename the path
that failed (filename2 too when the cause is about both paths); the
library's own sentence is in error.message:

    import tarnwick
    tarnwick.copy_folder("photos", "backup/photos")
    try:
        tarnwick.copy("report.txt", "/mnt/full/report.txt")
    except OSError as error:
        print(error.errno, error.strerror, error.filename, error.filename2)

Paths are str (encoded as the os module encodes file names) or bytes, which
reach the library unchanged; a path holding a NUL byte raises ValueError, as
with the os module. The library's notices and progress can be
taken by Python callables: set_notice_handler, set_progress_handler. The
notices never wait on a terminal prompt unless the program asks for one
(set_notices("prompt"), or TARNWICK_NOTICES=box): by default each is one
line on stderr beside the OSError.
"""

import ctypes
import os
import threading
import warnings
from typing import Callable, Iterable, NamedTuple, Optional, Union

from tarnwick._library import load_library

# The project's version (CMakeLists.txt's project()), written here for pip,
# which reads it without importing the module; a test checks the two agree.
__version__ = "1.0.0.1"

__all__ = [
    "__version__", "check", "mkdir", "copy", "copy_files", "copy_folder",
    "set_notices", "set_notice_handler", "set_progress_handler", "Progress",
    "NothingToCopy", "NothingToCopyWarning",
    "OK", "CANCEL", "YES", "NO", "OK_CANCEL", "YES_NO",
]

Path = Union[str, bytes, os.PathLike]

# Buttons a notice handler answers with, and the two styles it is asked in.
OK, CANCEL, YES, NO = 1, 2, 6, 7
OK_CANCEL, YES_NO = 1, 4


class _Failure(ctypes.Structure):
    _fields_ = [
        ("export_name", ctypes.c_char_p),
        ("step", ctypes.c_int),
        ("path", ctypes.c_char_p),
        ("path2", ctypes.c_char_p),
        ("win32_error", ctypes.c_uint32),
        ("native_errno", ctypes.c_int),
        ("message", ctypes.c_char_p),
        ("side", ctypes.c_int),
    ]


# Which of a failure's paths its cause is about (TarnwickSide), and the
# steps whose paths are files and folders.
_SIDE_PATH, _SIDE_PATH2, _SIDE_SAME_FILE = 1, 2, 3
_STEP_COPY, _STEP_CREATE_FOLDER, _STEP_SEARCH, _STEP_REFUSED = 2, 3, 4, 5


class _String(ctypes.Structure):
    _fields_ = [("text", ctypes.c_char_p)]


class _PathArray(ctypes.Structure):
    _fields_ = [
        ("vtable", ctypes.c_void_p),
        ("elements", ctypes.POINTER(_String)),
        ("count", ctypes.c_ssize_t),
        ("capacity", ctypes.c_ssize_t),
        ("grow_by", ctypes.c_ssize_t),
    ]


class _Progress(ctypes.Structure):
    _fields_ = [
        ("source", ctypes.c_char_p),
        ("target", ctypes.c_char_p),
        ("file_bytes_done", ctypes.c_uint64),
        ("file_bytes_total", ctypes.c_uint64),
        ("files_done", ctypes.c_uint64),
        ("files_total", ctypes.c_int64),
        ("file_finished", ctypes.c_int),
    ]


class Progress(NamedTuple):
    """How far a copy has come; files_total is -1 when not known."""
    source: str
    target: str
    file_bytes_done: int
    file_bytes_total: int
    files_done: int
    files_total: int
    file_finished: bool


_NoticeHandler = ctypes.CFUNCTYPE(
    ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
    ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint)
_ProgressHandler = ctypes.CFUNCTYPE(
    None, ctypes.c_void_p, ctypes.POINTER(_Progress))


def _bind(library):
    def declare(name, result, *arguments):
        function = getattr(library, name)
        function.restype = result
        function.argtypes = list(arguments)
        return function

    text = ctypes.c_char_p
    declare("DoCheckFile", ctypes.c_int32, text)
    declare("DoCreateFolder", ctypes.c_int32, text)
    declare("DoMoveFile", ctypes.c_int32, text, text, ctypes.c_ssize_t)
    declare("DoMoveMultiFile", ctypes.c_int32, text, ctypes.c_ssize_t,
            ctypes.POINTER(_PathArray), ctypes.c_ssize_t)
    declare("DoCopyMultiFile", ctypes.c_int32, text, text)
    declare("TarnwickLastFailure", ctypes.POINTER(_Failure))
    declare("TarnwickSetNoticeHandler", None, _NoticeHandler, ctypes.c_void_p)
    declare("TarnwickSetNoticeMode", None, text)
    declare("TarnwickSetProgressHandler", None, _ProgressHandler,
            ctypes.c_void_p)
    return library


_lib = _bind(load_library())

# The handlers are the process's, as in the library; the ctypes objects
# must live as long as the library may call them.
_handlers = {}
# An exception a handler raised inside a call, raised again once the call
# has returned (it cannot cross the library's C frames).
_pending = threading.local()


# set_notices' words and the library's for them.
_NOTICE_MODES = {"prompt": b"box", "stderr": b"stderr", "none": b"none"}
# What the program chose with set_notices, and what the library was last
# told (None: TARNWICK_NOTICES decides).
_notices = {"chosen": None, "told": None}


def _tell_notices():
    """Gives the library the program's mode, or, where the program chose
    none, the variable's; without either the stderr line, never the prompt
    that the library's default shows on a terminal. Asked before every call,
    so that a variable the program sets later counts too."""
    mode = _notices["chosen"]
    variable = os.environ.get("TARNWICK_NOTICES", "").encode()
    if mode is None and variable not in _NOTICE_MODES.values():
        mode = b"stderr"
    if mode != _notices["told"]:
        _lib.TarnwickSetNoticeMode(mode)
        _notices["told"] = mode


def _bytes(path: Path) -> bytes:
    """A path as the library takes it. The library reads a C string, which
    a NUL byte would end early and so name another file: refused as the os
    module refuses it."""
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


_GBK_FAMILY = {"GBK", "GB18030", "GB2312", "EUCCN", "CP936", "MS936",
               "WINDOWS936"}


def _locale_is_gbk() -> bool:
    """Whether the library reads paths as GBK: the charset of the first of
    LC_ALL, LC_CTYPE and LANG that is set, as its locale name spells it."""
    for variable in ("LC_ALL", "LC_CTYPE", "LANG"):
        name = os.environ.get(variable, "")
        if name:
            codeset = name.partition(".")[2].partition("@")[0]
            return codeset.upper().replace("-", "").replace("_", "") in \
                _GBK_FAMILY
    return False


def _system_path(path: bytes) -> bytes:
    """The path as the library hands it to the system: a backslash separates
    as a slash does, unless it is the second byte of a GBK character."""
    lead = _locale_is_gbk()
    spelled = bytearray(path)
    i = 0
    while i < len(spelled):
        if lead and 0x81 <= spelled[i] <= 0xFE and i + 1 < len(spelled):
            i += 2
            continue
        if spelled[i] == 0x5C:
            spelled[i] = 0x2F
        i += 1
    return bytes(spelled)


def _text(raw: Optional[bytes]) -> str:
    return os.fsdecode(raw) if raw else ""


def _joined(raw: Optional[bytes]) -> str:
    """A path the library joined, as the system spells it: the library's
    joins insert a backslash, which separates natively as a slash does."""
    return _text(raw).replace("\\", "/") if os.sep == "/" else _text(raw)


def _raise_pending():
    error = getattr(_pending, "error", None)
    if error is not None:
        _pending.error = None
        raise error


def _answered(answer: int) -> bool:
    """True for 1; for 0, the failure the library left, as OSError."""
    if answer != 0:
        _raise_pending()
        return True
    # Read before anything else: the details last until the thread's next
    # call into the library.
    found = _lib.TarnwickLastFailure()
    _raise_pending()
    if not found:
        raise OSError(0, "the operation failed")
    failure = found.contents
    message = _text(failure.message)
    # OSError's fourth argument is the Windows error; filename2 is fifth.
    error = OSError(failure.native_errno, *_reason_and_paths(failure))
    # The library's sentence, which names the paths itself.
    error.message = message
    error.win32_error = failure.win32_error
    error.step = failure.step
    error.export = _text(failure.export_name)
    raise error


def _reason_and_paths(failure):
    """strerror, filename, None and filename2 as the os module gives them:
    filename is the path that failed, and str(error) names each path once
    (the library's own sentence stays in error.message)."""
    path, path2 = _text(failure.path), _text(failure.path2) or None
    if not path or failure.step not in (_STEP_COPY, _STEP_CREATE_FOLDER,
                                        _STEP_SEARCH, _STEP_REFUSED):
        return (_text(failure.message),)
    reason = os.strerror(failure.native_errno)
    if failure.side == _SIDE_PATH:
        return reason, path
    if failure.side == _SIDE_PATH2:
        return reason, path2
    if failure.side == _SIDE_SAME_FILE:
        reason = "Source and destination are the same file"
    return reason, path, None, path2


def check(pattern: Path) -> bool:
    """Whether a file or folder matches the path or wildcard pattern."""
    _tell_notices()
    answer = _lib.DoCheckFile(_bytes(pattern))
    _raise_pending()
    return answer != 0


def mkdir(path: Path) -> bool:
    """Makes the folder and every missing folder above it."""
    _tell_notices()
    return _answered(_lib.DoCreateFolder(_bytes(path)))


def copy(source: Path, destination: Path) -> bool:
    """Copies a file onto the destination file, replacing it."""
    _tell_notices()
    return _answered(_lib.DoMoveFile(_bytes(destination), _bytes(source), 0))


def copy_files(sources: Iterable[Path], destination_folder: Path) -> bool:
    """Copies each file into the folder, made when it is missing; stops at
    the first file that cannot be copied."""
    # A single path is iterable too, letter by letter.
    if isinstance(sources, (str, bytes, bytearray)):
        raise TypeError("copy_files takes a list of paths, not "
                        f"{type(sources).__name__}")
    texts = [_bytes(source) for source in sources]
    elements = (_String * max(len(texts), 1))(*[_String(t) for t in texts])
    _tell_notices()
    array = _PathArray(None, elements, len(texts), len(texts), 0)
    return _answered(_lib.DoMoveMultiFile(_bytes(destination_folder), 0,
                                          ctypes.byref(array), 0))


class NothingToCopyWarning(UserWarning):
    """copy_folder found no folder to copy from."""


class NothingToCopy(int):
    """copy_folder's answer when its source is missing or a file: the
    library's 1, so true as before, but saying that nothing was there to
    copy; the source is in .source."""

    def __new__(cls, source):
        answer = super().__new__(cls, 1)
        answer.source = source
        return answer

    def __repr__(self):
        return f"tarnwick.NothingToCopy({self.source!r})"


def copy_folder(source_folder: Path, destination_folder: Path):
    """Copies the visible files directly in a folder into another.

    Answers True; when the source is missing or is a file, the library
    still answers 1 (and makes the destination), and this answers a true
    NothingToCopy and warns with NothingToCopyWarning."""
    there = os.path.isdir(_system_path(_bytes(source_folder)))
    _tell_notices()
    _answered(_lib.DoCopyMultiFile(_bytes(destination_folder),
                                   _bytes(source_folder)))
    if there:
        return True
    warnings.warn(NothingToCopyWarning(
        f"nothing to copy: {os.fsdecode(source_folder)!r} is not a folder"),
        stacklevel=2)
    return NothingToCopy(source_folder)


def set_notices(mode: Optional[str]) -> None:
    """How the library's notices reach the user when no handler takes them:
    "prompt" (the terminal prompt, waiting for a key, even with no one at
    the terminal), "stderr" (one line on stderr, answered at once) or
    "none". None gives the default back: TARNWICK_NOTICES where it names a
    mode (box, stderr, none), and otherwise the stderr line."""
    if mode is not None and mode not in _NOTICE_MODES:
        raise ValueError(f"unknown notices mode {mode!r}: prompt, stderr "
                         "or none")
    _notices["chosen"] = None if mode is None else _NOTICE_MODES[mode]


def set_notice_handler(
        handler: Optional[Callable[[str, str, int], Optional[int]]]) -> None:
    """Takes the library's notices and questions instead of its prompt.

    handler(caption, text, style) gets the texts as str (read from the
    library's GBK bytes, so whatever the locale's charset) and the style OK_CANCEL or YES_NO, and answers a button (OK, CANCEL, YES,
    NO); None answers what forces nothing: OK, or NO to a question. None as
    the handler gives the library its default back.
    """
    if handler is None:
        _lib.TarnwickSetNoticeHandler(_NoticeHandler(), None)
        _handlers.pop("notice", None)
        return

    def called(_context, caption, text, _caption_locale, _text_locale, style):
        quiet = NO if style == YES_NO else OK
        try:
            answer = handler(_text_of(caption), _text_of(text), style)
            return quiet if answer is None else int(answer)
        except BaseException as error:  # raised again after the call
            _pending.error = error
            return quiet

    function = _NoticeHandler(called)
    _handlers["notice"] = function
    _lib.TarnwickSetNoticeHandler(function, None)


def set_progress_handler(
        handler: Optional[Callable[[Progress], None]]) -> None:
    """Calls handler(Progress) as the copies go: once when each file is
    done, and as bytes go for large files. None turns it off, which keeps
    the copy on its fastest path."""
    if handler is None:
        _lib.TarnwickSetProgressHandler(_ProgressHandler(), None)
        _handlers.pop("progress", None)
        return

    def called(_context, progress):
        if getattr(_pending, "error", None) is not None:
            return
        told = progress.contents
        try:
            handler(Progress(_joined(told.source), _joined(told.target),
                             told.file_bytes_done, told.file_bytes_total,
                             told.files_done, told.files_total,
                             bool(told.file_finished)))
        except BaseException as error:  # raised again after the call
            _pending.error = error

    function = _ProgressHandler(called)
    _handlers["progress"] = function
    _lib.TarnwickSetProgressHandler(function, None)


def _text_of(gbk: Optional[bytes]) -> str:
    return gbk.decode("gbk", errors="replace") if gbk else ""
