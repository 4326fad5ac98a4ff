"""The READMEs' Python examples, as pasted: every block of the project
README's section "Use it from Python", and of the Python package's own
README (its recipes past one machine too). Each example runs in a folder of its
own, and each line whose comment is a Python literal must give that value;
the recipes run in test_dask.py and test_spark.py. And each block, pasted
into Python's interactive prompt, runs there without an error. The Spark
recipe's block needs pyspark, which only the Python of ctest's python_spark
has: test_spark.py pastes that one, and fails where pyspark is missing."""

import ast
import pathlib
import re

import pytest
from _recipes import paste

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The recipes under these headings are run by test_dask.py and test_spark.py.
RECIPES = ("Past one machine", "With Spark")


def blocks():
    """(name, heading, code) of every Python block, in the READMEs' order."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    section = "\n### Use it from Python\n" + text.split("\n## Use it from Python\n", 1)[1].split("\n## ", 1)[0]
    package = (ROOT / "python" / "README.md").read_text(encoding="utf-8")
    found = []
    for readme, part in (("README.md", section), ("python/README.md", "\n### its examples\n" + package)):
        for heading, body in re.findall(r"\n##+ ([^\n]*)\n(.*?)(?=\n##+ |\Z)", part, re.S):
            for code in re.findall(r"^```python\n(.*?)^```$", body, re.S | re.M):
                found.append((f"{readme}, {heading}, {len(found) + 1}", heading, code))
    return found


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


EXAMPLES = [b for b in blocks() if b[1] not in RECIPES]


def test_the_readmes_have_examples_and_recipes():
    assert len(EXAMPLES) >= 3
    assert {heading for _, heading, _ in blocks()} >= set(RECIPES)


@pytest.mark.parametrize("name, heading, block", EXAMPLES, ids=[b[0] for b in EXAMPLES])
def test_example_runs_as_pasted(name, heading, block, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    code = checked(block)
    assert "assert" in code, "the example shows no value to check"
    exec(compile(code, f"Python example {name}", "exec"), {})


# All but the Spark recipe's, which test_spark.py pastes.
PASTED = [b for b in blocks() if b[1] != "With Spark"]


@pytest.mark.parametrize("name, heading, block", PASTED, ids=[b[0] for b in PASTED])
def test_block_pastes_into_the_interactive_prompt(name, heading, block, tmp_path):
    if heading == "Past one machine":  # the Dask recipe
        pytest.importorskip("dask.distributed", reason="Debian: python3-dask, python3-distributed")
    paste(block, tmp_path)
