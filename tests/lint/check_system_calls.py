#!/usr/bin/env python3
"""Fails when a backend file calls the system outside its table of calls.

Every call a backend makes on files, folders, terminals and processes goes
through one row of its table, so that a test can fail any of them. This
reads each source of --folder (and any --file), leaves out comments and
string and character literals, and reports each call of a name the --calls
list holds, made anywhere but in the --table source:

  check_system_calls.py --folder DIR [--folder DIR...] [--file FILE...]
                        --table TABLE_SOURCE --calls LIST

LIST holds one function name a line; '#' starts a comment. A call is the
name followed by '(' (spaces between allowed), bare or as ::name or
std::name; a member (.name( or ->name() or a name of another namespace
(other::name() is not. Prints file:line: name for each call found and
exits 1; exits 0 when there is none, 2 when the arguments are wrong.
"""

import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc")


def read_call_names(path):
    names = set()
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            name = line.split("#", 1)[0].strip()
            if not name:
                continue
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
                raise ValueError(f"{path}: not a function name: {name!r}")
            names.add(name)
    if not names:
        raise ValueError(f"{path}: lists no function")
    return names


RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')


def without_comments_and_literals(text):
    """The text with each comment, string and character literal blanked,
    its line breaks kept, so that line numbers still count."""
    out = []
    i = 0
    size = len(text)

    def blank(piece):
        out.append(re.sub(r"[^\n]", " ", piece))

    while i < size:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = size if end < 0 else end
            blank(text[i:end])
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = size if end < 0 else end + 2
            blank(text[i:end])
            i = end
            continue
        raw = RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, raw.end())
            end = size if end < 0 else end + len(closing)
            blank(text[i:end])
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and \
                    i + 1 < size and text[i + 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < size and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, size)
            blank(text[i:end])
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


QUALIFIED = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)::$")


def calls_in(text, names):
    """(line, name) of each call of a listed name in the stripped text."""
    found = []
    for match in re.finditer(r"(?<![A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)\s*\(",
                             text):
        name = match.group(1)
        if name not in names:
            continue
        before = text[:match.start()].rstrip()
        if before.endswith(".") or before.endswith("->"):
            continue
        if before.endswith("::"):
            qualifier = QUALIFIED.search(before)
            if qualifier and qualifier.group(1) != "std":
                continue
        # A row of a table of calls declared, as int (*open)(...), has its
        # name before ')' and is no call; a function of the same name
        # declared or defined (int open(...)) is a name the list forbids
        # all the same.
        found.append((text.count("\n", 0, match.start()) + 1, name))
    return found


def sources(folders, files):
    for folder in folders:
        for root, dirs, names in os.walk(folder):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.join(root, name)
    yield from files


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", action="append", default=[])
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--table", required=True)
    parser.add_argument("--calls", required=True)
    options = parser.parse_args(arguments)
    if not options.folder and not options.file:
        parser.error("name at least one --folder or --file")
    for folder in options.folder:
        if not os.path.isdir(folder):
            parser.error(f"no folder {folder}")
    if not os.path.isfile(options.table):
        parser.error(f"no table source {options.table}")
    try:
        names = read_call_names(options.calls)
    except (OSError, ValueError) as error:
        parser.error(str(error))

    table = os.path.realpath(options.table)
    violations = 0
    for path in sources(options.folder, options.file):
        if os.path.realpath(path) == table:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            text = without_comments_and_literals(source.read())
        for line, name in calls_in(text, names):
            print(f"{path}:{line}: {name}")
            violations += 1
    if violations:
        print(f"{violations} call(s) of the system outside {options.table}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
