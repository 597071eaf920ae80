"""The .pyi stubs name every public function of the package with its parameters."""

import ast
import inspect
import os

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
