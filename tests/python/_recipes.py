"""The README's recipes for listing past one machine, as written there: the
one Python block under a heading of the section "Past one machine", run, and
the function that it defines."""

import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def recipe(heading, name):
    section = README.read_text(encoding="utf-8").split(f"\n### {heading}\n", 1)[1]
    section = re.split(r"\n##+ ", section, maxsplit=1)[0]
    (block,) = re.findall(r"^```python\n(.*?)^```$", section, re.S | re.M)
    names = {}
    exec(compile(block, f"README.md, {heading}", "exec"), names)
    return names[name]
