"""The READMEs' Python blocks as a user takes them: the one block under a
heading of the Python package's README ("Past one machine", "With Spark"),
run, and the function that it defines; and any block, pasted into Python's
interactive prompt."""

import os
import pathlib
import re
import subprocess
import sys

README = pathlib.Path(__file__).resolve().parents[2] / "python" / "README.md"


def recipe_block(heading):
    section = re.split(rf"\n##+ {re.escape(heading)}\n", README.read_text(encoding="utf-8"), maxsplit=1)[1]
    section = re.split(r"\n##+ ", section, maxsplit=1)[0]
    (block,) = re.findall(r"^```python\n(.*?)^```$", section, re.S | re.M)
    return block


def recipe(heading, name):
    names = {}
    exec(compile(recipe_block(heading), f"python/README.md, {heading}", "exec"), names)
    return names[name]


def paste(block, folder):
    """Pastes the block into this Python's interactive prompt, in the folder,
    and checks that it ran without an error. At the prompt a blank line ends
    a compound statement, so none may stand inside one."""
    done = subprocess.run([sys.executable, "-i", "-q"], input=block + "\n", capture_output=True, text=True,
                          cwd=folder, timeout=60, env={**os.environ, "PYTHONSTARTUP": ""})
    assert "Error" not in done.stderr and "Traceback" not in done.stderr, done.stderr
    assert done.returncode == 0
