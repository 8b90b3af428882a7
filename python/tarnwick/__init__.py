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

Paths are str (encoded as the os module encodes file names), bytes, which
reach the library unchanged, or os.PathLike objects giving either; a path
holding a NUL byte raises ValueError, as with the os module. The library's
notices and progress can be taken by Python callables: set_notice_handler,
set_progress_handler; an exception a progress handler raises stops the
copy at once, removing the file it was copying, and comes out of the call.
Ctrl-C during a call on the main thread stops it before its next file (the
files before it stay, nothing is left half-written) and raises
KeyboardInterrupt. The exception is the report: the
library's notices print nothing unless the program asks for them
(set_notices("stderr"), or "prompt" for the terminal prompt), and the
notice a failure showed is on its OSError (error.notice, and its English
meaning in error.notice_meaning).
"""

import ctypes
import itertools
import os
import shutil
import threading
import warnings
from typing import (Any, Callable, Dict, Iterable, NamedTuple, NoReturn,
                    Optional, Tuple, Union)

from tarnwick._interrupt import CtrlC, raise_keyboard_interrupt
from tarnwick._library import load_library

# The project's version (CMakeLists.txt's project()), written here for pip,
# which reads it without importing the module; a test checks the two agree.
__version__ = "1.0.0.1"

__all__ = [
    "__version__", "check", "mkdir", "copy", "copy_files", "copy_folder",
    "set_notices", "set_notice_handler", "set_progress_handler",
    "set_durable", "Progress",
    "NothingToCopy", "NothingToCopyWarning", "SameFileError",
    "OK", "CANCEL", "YES", "NO", "OK_CANCEL", "YES_NO",
]

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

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
        ("notice", ctypes.c_char_p),
        ("notice_meaning", ctypes.c_char_p),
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
# The Ex handler: it answers whether the call goes on.
_ProgressHandler = ctypes.CFUNCTYPE(
    ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_Progress))
_PROGRESS_CONTINUE, _PROGRESS_STOP = 0, 1
_Release = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def _bind(library: ctypes.CDLL) -> ctypes.CDLL:
    def declare(name: str, result: Any, *arguments: Any) -> None:
        function = getattr(library, name)
        function.restype = result
        function.argtypes = list(arguments)

    text = ctypes.c_char_p
    declare("DoCheckFile", ctypes.c_int32, text)
    declare("DoCreateFolder", ctypes.c_int32, text)
    declare("DoMoveFile", ctypes.c_int32, text, text, ctypes.c_ssize_t)
    declare("DoMoveMultiFile", ctypes.c_int32, text, ctypes.c_ssize_t,
            ctypes.POINTER(_PathArray), ctypes.c_ssize_t)
    declare("DoCopyMultiFile", ctypes.c_int32, text, text)
    declare("TarnwickLastFailure", ctypes.POINTER(_Failure))
    declare("TarnwickSetNoticeMode", None, text)
    declare("TarnwickSetNoticeHandlerEx", None, _NoticeHandler,
            ctypes.c_void_p, _Release)
    declare("TarnwickSetProgressHandlerEx", None, _ProgressHandler,
            ctypes.c_void_p, _Release)
    declare("TarnwickSetStopFlag", None, ctypes.POINTER(ctypes.c_int))
    declare("TarnwickSetDurable", None, ctypes.c_int)
    return library


_lib = _bind(load_library())
_ctrl_c = CtrlC(_lib.TarnwickSetStopFlag)

# The handlers are the process's, as in the library. A replaced handler may
# still be called by calls begun under it on other threads: each ctypes
# function lives here, under the key given to the library as its context,
# until the library releases it, once no call can call it any more.
_alive: Dict[int, Any] = {}
_keys = itertools.count(1)


def _released(key: Optional[int]) -> None:
    _alive.pop(key or 0, None)


# The release function itself is called to the end of the process.
_release = _Release(_released)


def _hand_over(setter: Any, kind: Any, function: Any) -> None:
    """Gives the library a handler (None: none), kept alive until the
    library lets it go."""
    if function is None:
        setter(kind(), None, _release)
        return
    key = next(_keys)
    _alive[key] = function
    setter(function, key, _release)


# An exception a handler raised inside a call, raised again once the call
# has returned (it cannot cross the library's C frames).
_pending = threading.local()


# set_notices' words and the library's for them.
_NOTICE_MODES = {"prompt": b"box", "stderr": b"stderr", "none": b"none"}
# What the program chose with set_notices, and what the library was last
# told (None: TARNWICK_NOTICES decides).
_notices: Dict[str, Optional[bytes]] = {"chosen": None, "told": None}


def _tell_notices() -> None:
    """Gives the library the program's mode, or, where the program chose
    none, the variable's; without either nothing is shown, since the
    exception tells. Asked before every call, so that a variable the
    program sets later counts too."""
    mode = _notices["chosen"]
    variable = os.environ.get("TARNWICK_NOTICES", "").encode()
    if mode is None and variable not in _NOTICE_MODES.values():
        mode = b"none"
    if mode != _notices["told"]:
        _lib.TarnwickSetNoticeMode(mode)
        _notices["told"] = mode


def _call(function: Any, *arguments: Any) -> int:
    """The library's answer, Ctrl-C on the main thread stopping the call
    before its next file (and raising KeyboardInterrupt)."""
    _tell_notices()
    watched = _ctrl_c.enter()
    try:
        answer: int = function(*arguments)
    finally:
        if watched and _ctrl_c.leave():
            # Ctrl-C comes before whatever a handler raised.
            _pending.error = None
            raise_keyboard_interrupt()
    return answer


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


def _raise_pending() -> None:
    error = getattr(_pending, "error", None)
    if error is not None:
        _pending.error = None
        raise error


class SameFileError(shutil.SameFileError):
    """A copy's target is its source under another spelling: an OSError
    with errno EBUSY, and the shutil.SameFileError that shutil.copy
    raises for the same case."""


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
    _raise_failure(found.contents)


def _raise_failure(failure: _Failure) -> NoReturn:
    kind = SameFileError if failure.side == _SIDE_SAME_FILE else OSError
    # OSError's fourth argument is the Windows error; filename2 is fifth.
    error = kind(failure.native_errno, *_reason_and_paths(failure))
    vars(error).update(
        # The library's sentence, which names the paths itself.
        message=_text(failure.message),
        win32_error=failure.win32_error,
        step=failure.step,
        export=_text(failure.export_name),
        # The notice the call showed (shown or not, as set_notices says),
        # and what it means in English; "" for both when it showed none.
        notice=_text_of(failure.notice),
        notice_meaning=_text_of(failure.notice_meaning))
    raise error


def _reason_and_paths(failure: _Failure) -> Tuple[Any, ...]:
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
    answer = _call(_lib.DoCheckFile, _bytes(pattern))
    _raise_pending()
    return answer != 0


def mkdir(path: Path) -> bool:
    """Makes the folder and every missing folder above it."""
    return _answered(_call(_lib.DoCreateFolder, _bytes(path)))


def copy(source: Path, destination: Path) -> bool:
    """Copies a file onto the destination file, replacing it."""
    return _answered(_call(_lib.DoMoveFile, _bytes(destination),
                           _bytes(source), 0))


def copy_files(sources: Iterable[Path], destination_folder: Path) -> bool:
    """Copies each file into the folder, made when it is missing; stops at
    the first file that cannot be copied."""
    # A single path is iterable too, letter by letter.
    if isinstance(sources, (str, bytes, bytearray)):
        raise TypeError("copy_files takes a list of paths, not "
                        f"{type(sources).__name__}")
    texts = [_bytes(source) for source in sources]
    elements = (_String * max(len(texts), 1))(*[_String(t) for t in texts])
    array = _PathArray(None, elements, len(texts), len(texts), 0)
    return _answered(_call(_lib.DoMoveMultiFile, _bytes(destination_folder),
                           0, ctypes.byref(array), 0))


class NothingToCopyWarning(UserWarning):
    """copy_folder found no folder to copy from."""


class NothingToCopy(int):
    """copy_folder's answer when its source is missing or a file: the
    library's 1, so true as before, but saying that nothing was there to
    copy; the source is in .source."""

    source: Path

    def __new__(cls, source: Path) -> "NothingToCopy":
        answer = super().__new__(cls, 1)
        answer.source = source
        return answer

    def __repr__(self) -> str:
        return f"tarnwick.NothingToCopy({self.source!r})"


def copy_folder(source_folder: Path,
                destination_folder: Path) -> Union[bool, NothingToCopy]:
    """Copies the visible files directly in a folder into another.

    Answers True; when the source is missing or is a file, the library
    still answers 1 (and makes the destination), and this answers a true
    NothingToCopy and warns with NothingToCopyWarning."""
    there = os.path.isdir(_system_path(_bytes(source_folder)))
    _answered(_call(_lib.DoCopyMultiFile, _bytes(destination_folder),
                    _bytes(source_folder)))
    if there:
        return True
    warnings.warn(NothingToCopyWarning(
        f"nothing to copy: {os.fsdecode(source_folder)!r} is not a folder"),
        stacklevel=2)
    return NothingToCopy(source_folder)


def set_durable(durable: Optional[bool]) -> None:
    """Whether copies survive a power cut: True flushes each copy's data
    before it takes the target's name and every name before a call
    returns (the default wherever the files are on a disk), False copies
    as cp does, faster and at cp's risk (a cut soon after may leave empty
    targets). None gives the choice back to TARNWICK_DURABLE ("0" or "1")
    and then to the default. For the whole process."""
    _lib.TarnwickSetDurable(-1 if durable is None else int(bool(durable)))


def set_notices(mode: Optional[str]) -> None:
    """How the library's notices reach the user when no handler takes them:
    "prompt" (the terminal prompt, waiting for a key, even with no one at
    the terminal), "stderr" (one line on stderr, answered at once) or
    "none". None gives the default back: TARNWICK_NOTICES where it names a
    mode (box, stderr, none), and otherwise nothing shown: the exception
    carries the notice (error.notice)."""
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
        _hand_over(_lib.TarnwickSetNoticeHandlerEx, _NoticeHandler, None)
        return
    asked = handler

    def called(_context: Optional[int], caption: Optional[bytes],
               text: Optional[bytes], _caption_locale: Optional[bytes],
               _text_locale: Optional[bytes], style: int) -> int:
        quiet = NO if style == YES_NO else OK
        try:
            answer = asked(_text_of(caption), _text_of(text), style)
            return quiet if answer is None else int(answer)
        except BaseException as error:  # raised again after the call
            _pending.error = error
            return quiet

    _hand_over(_lib.TarnwickSetNoticeHandlerEx, _NoticeHandler,
               _NoticeHandler(called))


def set_progress_handler(
        handler: Optional[Callable[[Progress], None]]) -> None:
    """Calls handler(Progress) as the copies go: once when each file is
    done, and as bytes go for large files. None turns it off, which keeps
    the copy on its fastest path.

    An exception the handler raises stops the call: the file being copied
    is removed (an existing target keeps its content), the files copied
    before it stay, and the exception comes out of the call. (Ctrl-C stops
    a call made on the main thread before its next file, handler or not,
    and raises KeyboardInterrupt.)"""
    if handler is None:
        _hand_over(_lib.TarnwickSetProgressHandlerEx, _ProgressHandler, None)
        return
    told_to = handler

    def called(_context: Optional[int], progress: Any) -> int:
        # Everything within the try: a KeyboardInterrupt may be raised at
        # any line, and one that left a ctypes callback would be lost.
        try:
            if getattr(_pending, "error", None) is not None:
                return _PROGRESS_STOP
            told = progress.contents
            told_to(Progress(_joined(told.source), _joined(told.target),
                             told.file_bytes_done, told.file_bytes_total,
                             told.files_done, told.files_total,
                             bool(told.file_finished)))
            return _PROGRESS_CONTINUE
        except BaseException as error:  # raised again after the call
            _pending.error = error
            return _PROGRESS_STOP

    _hand_over(_lib.TarnwickSetProgressHandlerEx, _ProgressHandler,
               _ProgressHandler(called))


def _text_of(gbk: Optional[bytes]) -> str:
    return gbk.decode("gbk", errors="replace") if gbk else ""
