"""Ctrl-C during a call made on the main thread.

Python runs its SIGINT handler, which raises KeyboardInterrupt, only between
lines of Python code, and a call into the library runs none until it
returns: a copy of 5,000 files would finish before the KeyboardInterrupt
came. So, while such a call runs, the signal's wakeup byte (which Python's C
handler writes at once, signal.set_wakeup_fd) goes to a pipe that a thread
of this module reads; on SIGINT it sets the stop flag the library reads for
the main thread (TarnwickSetStopFlag), and the call stops before its next
file. The call's end then raises the KeyboardInterrupt at once.

Only while Python's own handler is SIGINT's, that is while Ctrl-C would
raise KeyboardInterrupt; a program's own handler still runs once the call
has returned, as before. A wakeup fd the program set (asyncio sets one) gets
every byte as before.
"""

import ctypes
import os
import select
import signal
import threading
from typing import Any


class CtrlC:
    def __init__(self, set_stop_flag: Any) -> None:
        self._set_stop_flag = set_stop_flag
        # Read by the library, for the main thread, to the end of the
        # process.
        self._flag = ctypes.c_int(0)
        self._reader = self._writer = -1
        self._forward = -1
        self._depth = 0
        self._watching = False
        # Both the thread and the call's end read the pipe, each byte once:
        # every byte written during a call is read as the call's.
        self._lock = threading.Lock()
        os.register_at_fork(after_in_child=self._forget)

    def _forget(self) -> None:
        # A child has no watching thread: it makes its own when it calls.
        self._reader = self._writer = -1
        self._depth = 0
        self._watching = False
        self._lock = threading.Lock()

    def _start(self) -> None:
        self._reader, self._writer = os.pipe()
        os.set_blocking(self._reader, False)
        os.set_blocking(self._writer, False)
        threading.Thread(target=self._watch, args=(self._reader,),
                         daemon=True, name="tarnwick-ctrl-c").start()
        self._set_stop_flag(ctypes.byref(self._flag))

    def _take(self) -> bool:
        """Reads what the signals wrote, passing it on to the wakeup fd the
        program had set: whether SIGINT was among it, during a call."""
        pressed = False
        while True:
            try:
                received = os.read(self._reader, 64)
            except BlockingIOError:
                return pressed
            if not received:
                return pressed
            if self._forward >= 0:
                try:
                    os.write(self._forward, received)
                except OSError:
                    pass
            if signal.SIGINT in received and self._watching:
                pressed = True

    def _watch(self, reader: int) -> None:
        while reader == self._reader:
            select.select([reader], [], [])
            with self._lock:
                if self._take():
                    self._flag.value = 1

    def enter(self) -> bool:
        """Watches for Ctrl-C during the call about to be made; False when
        it is not watched (another thread's call, or a program's own
        handler)."""
        if (threading.current_thread() is not threading.main_thread()
                or signal.getsignal(signal.SIGINT)
                is not signal.default_int_handler):
            return False
        if self._depth == 0:
            if self._writer < 0:
                self._start()
            with self._lock:
                try:
                    self._forward = signal.set_wakeup_fd(
                        self._writer, warn_on_full_buffer=False)
                except ValueError:  # not the main interpreter
                    return False
                self._flag.value = 0
                self._watching = True
        self._depth += 1
        return True

    def leave(self) -> bool:
        """Ends the watch of a call enter answered True for: whether Ctrl-C
        was pressed during it."""
        self._depth -= 1
        if self._depth > 0:
            return False
        # The program's wakeup fd back first: nothing more comes to the
        # pipe, and what came is this call's.
        signal.set_wakeup_fd(self._forward)
        with self._lock:
            pressed = self._take() or self._flag.value != 0
            self._watching = False
            self._forward = -1
            self._flag.value = 0
        return pressed


def raise_keyboard_interrupt() -> None:
    """Raises the KeyboardInterrupt of a Ctrl-C pressed during a call:
    Python's own handler raises it, now rather than at some later line,
    unless it has run already (inside a progress handler, or where a
    callback could only lose its exception)."""
    ctypes.pythonapi.PyErr_CheckSignals()
    raise KeyboardInterrupt
