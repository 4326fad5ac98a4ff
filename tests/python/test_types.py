"""The stub as type checkers read it: mypy --strict passes consumer_typed.py,
which uses every name with its types, and refuses each marked line of
consumer_wrong.py with the error marked there, and nothing else."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

pytest.importorskip("mypy", reason="mypy checks the stub (Debian: mypy)")

HERE = pathlib.Path(__file__).resolve().parent


def mypy(path):
    # The package as built: MYPYPATH is the tests' PYTHONPATH.
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    ran = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                          str(path)], capture_output=True, text=True, env=env, timeout=300)
    return ran.returncode, ran.stdout


def test_typed_consumer_passes():
    status, output = mypy(HERE / "consumer_typed.py")
    assert status == 0, output


def test_wrong_calls_are_refused():
    status, output = mypy(HERE / "consumer_wrong.py")
    assert status == 1, output
    marked = {}
    for number, line in enumerate((HERE / "consumer_wrong.py").read_text().splitlines(), 1):
        match = re.search(r"# error: (\S+)$", line)
        if match:
            marked[number] = match.group(1)
    found = {}
    for line in output.splitlines():
        match = re.match(r".*consumer_wrong\.py:(\d+): error: .*\[(\S+)\]$", line)
        if match:
            found.setdefault(int(match.group(1)), match.group(2))
    assert found == marked, output
