"""Every script in examples/ runs to completion (the ones the README shows). The screening
example runs on a small library: a Dask LocalCluster with two worker processes, whose
results must be identical to the serial loop's. The README shows one example per module
function, in registration order, and its code cannot drift from the script's."""

import os
import re
import subprocess
import sys
import types
from pathlib import Path

import pytest
from conftest import package_available

import quelm_py

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
README = EXAMPLES.parent / "README.md"
# Arguments that keep an example short, and the packages it needs besides quelm_py.
ARGUMENTS = {"screening.py": ["--size", "4", "--workers", "2"]}
NEEDS = {"screening.py": ["dask", "distributed", "rdkit"]}


@pytest.mark.parametrize("name", sorted(path.name for path in EXAMPLES.glob("*.py")))
def test_example_runs(name, tmp_path):
    missing = [package for package in NEEDS.get(name, []) if not package_available(package)]
    if missing:
        pytest.skip(f"needs {', '.join(missing)}")
    run = subprocess.run(
        [sys.executable, str(EXAMPLES / name), *ARGUMENTS.get(name, [])],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=dict(os.environ),
        timeout=600,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    if name == "screening.py":
        assert run.stdout.splitlines()[-1].endswith("results identical: True")
        assert len(run.stdout.splitlines()) == 1 + 4 + 1


def readme_examples():
    """(function, script, code) of each entry of the README section "One example per
    function": a heading "### `function`: `examples/script.py`", then its first code block."""
    text = README.read_text(encoding="utf-8")
    section = text.split("\n## One example per function\n", 1)[1].split("\n## ", 1)[0]
    heading = r"^### `(\w+)`: `examples/([\w.]+)`\n"
    return re.findall(heading + r"(?:(?!^### ).)*?^```python\n(.*?)^```$", section, re.M | re.S)


def test_readme_shows_every_function_with_the_end_of_its_example():
    registered = [
        name
        for name, value in vars(quelm_py).items()
        if isinstance(value, types.BuiltinFunctionType) and not name.startswith("_")
    ]
    entries = readme_examples()
    assert [function for function, _, _ in entries] == registered
    for function, script, code in entries:
        # The block is the script from the call on, verbatim; the lines above set up the
        # molecule.
        assert f"quelm_py.{function}(" in code, function
        assert (EXAMPLES / script).read_text(encoding="utf-8").endswith(code), script


def test_readme_shows_the_calculator_example():
    text = README.read_text(encoding="utf-8")
    section = text.split("\n## One calculator for several computations\n", 1)[1]
    code = re.search(r"^```python\n(.*?)^```$", section, re.M | re.S).group(1)
    assert "quelm_py.QuelmCalculator(" in code
    assert (EXAMPLES / "calculator.py").read_text(encoding="utf-8").endswith(code)
