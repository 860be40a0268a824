"""One ctest entry for each test method of a unittest program, and for each row of a method's
table, so that the entries spread over the processors: shared by the Python tests of the
command and of the page (tests/python_rows.cmake adds the entries).

main() lists a program's entries with --list; the build runs each entry with the method's
name, and for a row with PELMORA_ROW naming the one row of the table to run.
"""
import os
import re
import sys
import unittest

ONLY_ROW = os.environ.get("PELMORA_ROW") or None


def row_key(name):
    """A row's name as a test's: lower case letters, digits and underscores."""
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")


def table(rows, name=lambda row: row.name):
    """Marks a test method that runs `rows` one by one, so that each is listed as a test."""

    def mark(method):
        method.row_keys = [row_key(name(row)) for row in rows]
        return method

    return mark


def rows_to_run(rows, name=lambda row: row.name):
    """The rows of a table that this run takes: every one, or the one PELMORA_ROW names."""
    taken = [row for row in rows if ONLY_ROW is None or row_key(name(row)) == ONLY_ROW]
    if not taken:
        raise AssertionError(f"no row of the table is named {ONLY_ROW}")
    return taken


def main(**options):
    """unittest.main(**options); with --list, a line for each test method and for each row of a
    table: CLASS.METHOD, or CLASS.METHOD ROW."""
    if sys.argv[1:] != ["--list"]:
        return unittest.main(module="__main__", **options)
    module = sys.modules["__main__"]
    for class_name in sorted(vars(module)):
        case = getattr(module, class_name)
        if not (isinstance(case, type) and issubclass(case, unittest.TestCase)):
            continue
        for method in unittest.TestLoader().getTestCaseNames(case):
            keys = getattr(getattr(case, method), "row_keys", None)
            for key in keys or [None]:
                print(f"{class_name}.{method}" + (f" {key}" if key else ""))
