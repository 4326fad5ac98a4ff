"""The READMEs' Python examples, as pasted: each block of the project
README's section "Use it from Python", and of the Python package's own
README, runs in a folder of its own, and each line whose comment is a Python
literal must give that value; and each, pasted into Python's interactive
prompt, runs there without an error (where a compound statement must end in
a blank line)."""

import ast
import os
import pathlib
import re
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def blocks():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    section = text.split("\n## Use it from Python\n", 1)[1].split("\n## ", 1)[0]
    # The Dask recipe needs a cluster: test_dask.py runs it.
    section = section.split("\n### Past one machine\n", 1)[0]
    package = (ROOT / "python" / "README.md").read_text(encoding="utf-8")
    return [block for part in (section, package) for block in re.findall(r"^```python\n(.*?)^```$", part, re.S | re.M)]


def checked(block):
    """The block with each 'expression  # literal' line turned into a check."""
    lines = []
    for line in block.splitlines():
        code, _, comment = line.partition("  #")
        value = comment.strip().split(":", 1)[0] if comment else ""
        try:
            expected = ast.literal_eval(value) if value else None
        except (ValueError, SyntaxError):
            expected = None
        if expected is not None and code.strip() and "=" not in code.replace("==", ""):
            indent = code[: len(code) - len(code.lstrip())]
            lines.append(f"{indent}assert ({code.strip()}) == {value}, {code.strip()!r}")
        else:
            lines.append(line)
    return "\n".join(lines)


def test_the_section_has_examples():
    assert len(blocks()) >= 3


@pytest.mark.parametrize("number", range(len(blocks())))
def test_example_runs_as_pasted(number, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    code = checked(blocks()[number])
    assert "assert" in code, "the example shows no value to check"
    exec(compile(code, f"Python example {number + 1} of the READMEs", "exec"), {})


@pytest.mark.parametrize("number", range(len(blocks())))
def test_example_pastes_into_the_interactive_prompt(number, tmp_path):
    block = blocks()[number]
    done = subprocess.run([sys.executable, "-i", "-q"], input=block + "\n", capture_output=True, text=True,
                          cwd=tmp_path, timeout=60, env={**os.environ, "PYTHONSTARTUP": ""})
    assert "Error" not in done.stderr and "Traceback" not in done.stderr, done.stderr
    assert done.returncode == 0
