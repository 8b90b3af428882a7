#!/usr/bin/env python3
"""The check of calls outside a backend's table, on a sample folder: it
reports the one call that bypasses the sample's table, by file, line and
name, and exits 1; a file that calls only through the table passes."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_system_calls.py")
SAMPLE = os.path.join(HERE, "system_calls_sample")


def check(*where):
    arguments = [sys.executable, CHECK, *where,
                 "--table", os.path.join(SAMPLE, "table.cpp"),
                 "--calls", os.path.join(SAMPLE, "calls.txt")]
    return subprocess.run(arguments, capture_output=True, text=True,
                          check=False)


class CheckSystemCallsTest(unittest.TestCase):
    def test_the_bypassing_call_is_reported_and_fails(self):
        done = check("--folder", SAMPLE)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stdout,
                         os.path.join(SAMPLE, "bypass.cpp") + ":6: fstat\n")

    def test_calls_through_the_table_pass(self):
        done = check("--file", os.path.join(SAMPLE, "through_the_table.cpp"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")

    def test_the_table_itself_may_call_the_system(self):
        done = check("--file", os.path.join(SAMPLE, "table.cpp"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_wrong_arguments_are_no_pass(self):
        done = subprocess.run([sys.executable, CHECK, "--folder", SAMPLE],
                              capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    unittest.main()
