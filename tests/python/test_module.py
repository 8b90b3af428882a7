"""The Python module over the built libtarnwick.so."""

import errno
import os
import shutil

import pytest

import tarnwick
from conftest import write

CAPTION = "提示信息"
SOURCE_NOT_FOUND = "源文件没有找到"


@pytest.fixture(autouse=True)
def no_handlers():
    yield
    tarnwick.set_notice_handler(None)
    tarnwick.set_progress_handler(None)


@pytest.fixture
def here(tree):
    old = os.getcwd()
    os.chdir(tree)
    write("in/a.txt", b"alpha")
    write("in/b.txt", b"beta")
    yield tree
    os.chdir(old)


def test_check_answers_whether_anything_matches(here):
    assert tarnwick.check("in/*.txt") is True
    assert tarnwick.check(b"in/a.txt") is True
    assert tarnwick.check("in/z*") is False


def test_each_operation_answers_true_and_does_its_work(here):
    assert tarnwick.mkdir("made/deeper") is True
    assert os.path.isdir("made/deeper")
    assert tarnwick.copy("in/a.txt", "copy.txt") is True
    assert open("copy.txt", "rb").read() == b"alpha"
    assert tarnwick.copy_files(["in/a.txt", "in/b.txt"], "list/sub") is True
    assert sorted(os.listdir("list/sub")) == ["a.txt", "b.txt"]
    assert tarnwick.copy_folder("in", "all") is True
    assert sorted(os.listdir("all")) == ["a.txt", "b.txt"]


# A failure raises OSError with the cause and the path that failed, as the
# os module raises it: str(error) names each path once.
FAILURES = [
    ("missing source", lambda: tarnwick.copy("missing.txt", "out.txt"),
     errno.ENOENT, "missing.txt", None, FileNotFoundError),
    ("missing parent", lambda: tarnwick.copy("in/a.txt", "no/out.txt"),
     errno.ENOENT, "no/out.txt", None, FileNotFoundError),
    ("folder as target", lambda: tarnwick.copy("in/a.txt", "in"),
     errno.EISDIR, "in", None, IsADirectoryError),
    ("folder as source", lambda: tarnwick.copy("in", "out.txt"),
     errno.EISDIR, "in", None, IsADirectoryError),
    ("the same file", lambda: tarnwick.copy("in/a.txt", "./in/a.txt"),
     errno.EBUSY, "in/a.txt", "./in/a.txt", tarnwick.SameFileError),
    ("a listed file missing",
     lambda: tarnwick.copy_files(["in/a.txt", "gone.txt"], "list"),
     errno.ENOENT, "gone.txt", None, FileNotFoundError),
    ("a folder under a file", lambda: tarnwick.mkdir("in/a.txt/sub"),
     errno.ENOTDIR, "in/a.txt/sub", None, NotADirectoryError),
]


@pytest.mark.parametrize("name,call,code,path,path2,kind", FAILURES,
                         ids=[row[0] for row in FAILURES])
def test_a_failure_raises_oserror_with_its_cause(here, name, call, code, path,
                                                 path2, kind):
    tarnwick.set_notice_handler(lambda caption, text, style: None)
    with pytest.raises(OSError) as raised:
        call()
    error = raised.value
    assert isinstance(error, kind)
    assert error.errno == code
    assert error.filename == path
    assert error.filename2 == path2
    told = str(error)
    for named in (path, path2):
        if named is not None:
            assert told.count(repr(named)) == 1, told
    assert path in error.message


def test_the_same_file_is_what_shutil_users_catch(here):
    with pytest.raises(shutil.SameFileError) as raised:
        tarnwick.copy("in/a.txt", "./in/a.txt")
    assert isinstance(raised.value, OSError)
    assert raised.value.errno == errno.EBUSY
    assert open("in/a.txt", "rb").read() == b"alpha"


# The notice a failure showed is on its exception, in Chinese and in
# English; a failure without one has "" for both.
NOTICES = [
    ("a missing source", lambda: tarnwick.copy("missing.txt", "out.txt"),
     SOURCE_NOT_FOUND, "source file not found"),
    ("a target folder missing", lambda: tarnwick.copy("in/a.txt", "no/o.txt"),
     "", ""),
]


@pytest.mark.parametrize("name,call,notice,meaning", NOTICES,
                         ids=[row[0] for row in NOTICES])
def test_the_exception_carries_the_notice(here, capfd, name, call, notice,
                                          meaning):
    with pytest.raises(OSError) as raised:
        call()
    assert raised.value.notice == notice
    assert raised.value.notice_meaning == meaning
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("source", ["missing", "in/a.txt"])
def test_a_folder_copy_with_nothing_there_says_so(here, source):
    with pytest.warns(tarnwick.NothingToCopyWarning, match=source):
        answer = tarnwick.copy_folder(source, "out")
    assert answer and answer == True  # noqa: E712 (the library's 1)
    assert isinstance(answer, tarnwick.NothingToCopy)
    assert answer.source == source
    assert os.listdir("out") == []


def test_a_folder_copy_looks_at_its_source_as_the_library_reads_it(here):
    # One name holding a backslash: to the library the folder y in x, which
    # is not there, so nothing is copied and the module says so.
    os.mkdir("x\\y")
    write("x\\y/f.txt", b"f")
    with pytest.warns(tarnwick.NothingToCopyWarning):
        answer = tarnwick.copy_folder("x\\y", "out1")
    assert isinstance(answer, tarnwick.NothingToCopy)
    assert os.listdir("out1") == []
    # "in\\sub" is in/sub to the library, which copies it.
    write("in/sub/c.txt", b"gamma")
    assert tarnwick.copy_folder("in\\sub", "out2") is True
    assert os.listdir("out2") == ["c.txt"]


def test_a_batch_keeps_the_copies_made_before_its_failure(here):
    tarnwick.set_notice_handler(lambda caption, text, style: None)
    with pytest.raises(FileNotFoundError):
        tarnwick.copy_files(["in/a.txt", "gone.txt", "in/b.txt"], "list")
    assert os.listdir("list") == ["a.txt"]


def test_notices_reach_the_handler_and_its_answer_counts(here):
    seen = []

    def handler(caption, text, style):
        seen.append((caption, text, style))
        return tarnwick.CANCEL

    tarnwick.set_notice_handler(handler)
    with pytest.raises(FileNotFoundError):
        tarnwick.copy("missing.txt", "out.txt")
    assert seen == [(CAPTION, SOURCE_NOT_FOUND, tarnwick.OK_CANCEL)]


def test_an_exception_in_a_handler_comes_out_of_the_call(here):
    def handler(caption, text, style):
        raise KeyError("from the handler")

    tarnwick.set_notice_handler(handler)
    with pytest.raises(KeyError):
        tarnwick.copy("missing.txt", "out.txt")
    # The next call is not haunted by it.
    assert tarnwick.copy("in/a.txt", "out.txt") is True


def test_progress_tells_each_file_and_the_bytes_of_a_large_one(here):
    write("big/large.bin", b"\0" * (12 << 20))
    seen = []
    tarnwick.set_progress_handler(seen.append)
    assert tarnwick.copy_folder("in", "all") is True
    finished = [p for p in seen if p.file_finished]
    assert sorted((p.source, p.target) for p in finished) == [
        ("in/a.txt", "all/a.txt"), ("in/b.txt", "all/b.txt")]
    assert [p.files_done for p in finished] == [1, 2]
    # A folder's count is known only when the library lists it first.
    assert all(p.files_total in (2, -1) for p in finished)

    seen.clear()
    assert tarnwick.copy_files(["in/a.txt", "in/b.txt"], "list") is True
    assert [(p.files_done, p.files_total) for p in seen] == [(1, 2), (2, 2)]

    seen.clear()
    assert tarnwick.copy("big/large.bin", "large.bin") is True
    assert seen[-1].file_finished and seen[-1].file_bytes_done == 12 << 20
    pieces = [p.file_bytes_done for p in seen if not p.file_finished]
    assert pieces and pieces == sorted(pieces) and pieces[-1] < 12 << 20

    tarnwick.set_progress_handler(None)
    seen.clear()
    assert tarnwick.copy("in/a.txt", "again.txt") is True
    assert seen == []


# A NUL byte would end the C string early and name another file: each
# operation refuses it, for str and bytes, before anything is touched.
NUL_PATHS = [
    ("copy's target", lambda nul: tarnwick.copy("in/a.txt", nul("report.txt"))),
    ("copy's source", lambda nul: tarnwick.copy(nul("in/a.txt"), "new.txt")),
    ("a listed file", lambda nul: tarnwick.copy_files(
        ["in/b.txt", nul("in/a.txt")], "list")),
    ("copy_files' folder",
     lambda nul: tarnwick.copy_files(["in/a.txt"], nul("list"))),
    ("copy_folder's source", lambda nul: tarnwick.copy_folder(nul("in"), "all")),
    ("copy_folder's target", lambda nul: tarnwick.copy_folder("in", nul("all"))),
    ("check", lambda nul: tarnwick.check(nul("in/a.txt"))),
    ("mkdir", lambda nul: tarnwick.mkdir(nul("made"))),
]

SPELLINGS = [("str", lambda path: path + "\0.bak"),
             ("bytes", lambda path: os.fsencode(path) + b"\0.bak")]


@pytest.mark.parametrize("spelling", SPELLINGS, ids=[s[0] for s in SPELLINGS])
@pytest.mark.parametrize("name,call", NUL_PATHS, ids=[n[0] for n in NUL_PATHS])
def test_a_path_holding_a_nul_byte_is_refused_before_any_call(
        here, name, call, spelling):
    write("report.txt", b"report")
    tarnwick.set_notice_handler(lambda caption, text, style: None)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(spelling[1])
    assert open("report.txt", "rb").read() == b"report"
    assert sorted(os.listdir(".")) == ["in", "report.txt"]


@pytest.mark.parametrize("single", ["ab", b"ab", bytearray(b"ab")],
                         ids=["str", "bytes", "bytearray"])
def test_one_path_where_a_list_belongs_is_a_type_error(here, single):
    write("a", b"a")
    write("b", b"b")
    with pytest.raises(TypeError, match="list of paths"):
        tarnwick.copy_files(single, "out")
    assert not os.path.exists("out")
