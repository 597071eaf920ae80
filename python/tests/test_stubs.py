"""The .pyi stubs name every public function of the package with its parameters."""

import ast
import inspect
import os
import subprocess
import sys

import pytest

import mpr


def stub_functions():
    with open(os.path.join(os.path.dirname(mpr.__file__), "__init__.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    return {node.name: node.args for node in tree.body if isinstance(node, ast.FunctionDef)}


def stub_parameters(args):
    kinds = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in args.posonlyargs + args.args]
    kinds += [(a.arg, inspect.Parameter.KEYWORD_ONLY) for a in args.kwonlyargs]
    return kinds


def test_every_public_function_has_its_stub():
    stubs = stub_functions()
    functions = [name for name in mpr.__all__ if inspect.isfunction(getattr(mpr, name))]
    for name in functions:
        assert name in stubs, f"{name} has no stub"
        parameters = inspect.signature(getattr(mpr, name)).parameters.values()
        actual = [(p.name, p.kind) for p in parameters]
        assert stub_parameters(stubs[name]) == actual, name


def run_mypy(tmp_path, *args):
    pytest.importorskip("mypy", reason="mypy is not installed (Debian: python3-mypy)")
    package = os.path.dirname(os.path.dirname(mpr.__file__))
    env = dict(os.environ, PYTHONPATH=package, MYPYPATH=package)
    # Run in tmp_path, where mypy keeps its cache.
    return subprocess.run([sys.executable, "-m", *args], cwd=tmp_path, env=env, capture_output=True, text=True)


def test_the_stubs_are_true_to_the_module(tmp_path):
    allowlist = os.path.join(os.path.dirname(mpr.__file__), "stubtest-allowlist.txt")
    done = run_mypy(tmp_path, "mypy.stubtest", "mpr", "--allowlist", allowlist)
    assert done.returncode == 0, done.stdout + done.stderr


READ_ONLY = {
    "Section": ("mpr.section(v, [(0, 0), (5, 5)])", ["image", "x", "z", "pixel_spacing"]),
    "CrossSections": ("mpr.cross_sections(v, [(0, 0), (5, 5)], 1.0, 4.0)", ["images", "directions"]),
    "PathSamples": ("mpr.sample_path([(0, 0), (5, 5)])", ["x", "arc"]),
    "Plane": ("mpr.plane(v, (1, 1, 1), ((1, 0, 0), (0, 1, 0)), (4, 4))", ["image", "affine"]),
}


def test_a_results_attributes_are_read_only_in_the_stubs(tmp_path):
    lines = ["import numpy as np", "import mpr", "v = np.zeros((4, 8, 8), np.int16)"]
    for kind, (call, names) in READ_ONLY.items():
        lines.append(f"r{kind} = {call}")
        lines += [f"r{kind}.{name} = r{kind}.{name}" for name in names]
    (tmp_path / "assign.py").write_text("\n".join(lines) + "\n", encoding="utf-8")
    done = run_mypy(tmp_path, "mypy", "assign.py")
    for kind, (_, names) in READ_ONLY.items():
        for name in names:
            assert f'"{kind}"' in done.stdout and f'"{name}"' in done.stdout, done.stdout
    # One complaint per assignment, and nothing else.
    assert done.stdout.count("error:") == sum(len(names) for _, names in READ_ONLY.values()), done.stdout
