"""What help() and type checkers see of the module: one signature per function, the one its stub
declares, the project version, and every name as the package's own."""

import ast
import inspect
import os
import pickle
import pydoc
import re
import sys

import numpy
import pytest

import salient_points
from conftest import run_tool

SIGNATURES = {
    "approximate": "(contour, precision, *, closed)",
    "kept_indices": "(contour, precision, *, closed)",
    "first_match_indices": "(contour, precision, *, closed)",
    "approximate_many": "(contours, precision, *, closed, threads=None)",
    "kept_indices_many": "(contours, precision, *, closed, threads=None)",
    "first_match_indices_many": "(contours, precision, *, closed, threads=None)",
    "read_contour_text": "(path)",
    "write_contour_text": "(path, contour)",
    "beam_descriptors": "(contour, threads=None)",
    "beam_descriptors_many": "(contours, *, threads=None)",
    "uniform_sample_indices": "(contour)",
    "key_indices": "(contour)",
    "regions_from_labels": "(labels, *, min_points=0)",
    "label_polygons": "(labels, *, connectivity=8, geometry='corners', min_area=0)",
    "read_region_file": "(path)",
    "write_region_file": "(path, contours, labels=None)",
    "read_descriptor_file": "(path)",
    "write_descriptor_file": "(path, records, values_per_point=12)",
}

FUNCTIONS = sorted(name for name, value in vars(salient_points).items()
                   if callable(value) and not isinstance(value, type))


def test_every_function_is_listed():
    assert set(FUNCTIONS) == set(SIGNATURES)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_help_shows_one_signature(name):
    function = getattr(salient_points, name)
    assert str(inspect.signature(function)) == SIGNATURES[name]
    # The docstring is the text alone: no signature of pybind11's beside it, none of C++ types.
    doc = function.__doc__
    assert doc and not doc.startswith(name + "(") and name + "(" not in doc.split("\n")[0]
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert text.count(name + "(") == 1, text
    assert not re.search(r"\b(handle|object)\b\s*[,)]|: (handle|object)\b|-> object", text), text


def stub_signatures():
    """Each function of the stub beside the module, as inspect writes a signature without its
    annotations."""
    stub = os.path.join(os.path.dirname(salient_points.__file__), "__init__.pyi")
    with open(stub, encoding="utf-8") as file:
        tree = ast.parse(file.read())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            parts = [a.arg for a in arguments.args[:len(arguments.args) - len(arguments.defaults)]]
            parts += [f"{a.arg}={ast.unparse(d)}" for a, d in
                      zip(arguments.args[len(arguments.args) - len(arguments.defaults):],
                          arguments.defaults)]
            if arguments.kwonlyargs:
                parts.append("*")
                parts += [a.arg if d is None else f"{a.arg}={ast.unparse(d)}"
                          for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
            found[node.name] = "(" + ", ".join(parts) + ")"
    return found


def test_stub_declares_what_the_module_takes():
    assert stub_signatures() == SIGNATURES


def test_version_is_the_programs_version(salient_points_exe):
    assert re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", salient_points.__version__)
    result = run_tool(salient_points_exe, "--version")
    assert result.stdout == f"salient-points {salient_points.__version__}\n"


CLASSES = sorted(name for name, value in vars(salient_points).items() if isinstance(value, type))


@pytest.mark.parametrize("name", FUNCTIONS + CLASSES)
def test_names_are_the_packages_own(name):
    # The extension salient_points._core is the package's inside: its classes and functions say
    # salient_points, where help() and pickle look them up.
    value = getattr(salient_points, name)
    assert value.__module__ == "salient_points"
    if isinstance(value, type):
        assert repr(value) == f"<class 'salient_points.{name}'>"
        assert pickle.loads(pickle.dumps(value)) is value
    elif name in ("approximate", "kept_indices", "first_match_indices"):
        # The fast-call forms are plain functions of the module, which pickle by name.
        assert repr(value) == f"<built-in function {name}>"
        assert pickle.loads(pickle.dumps(value)) is value


def test_package_shows_the_extension_alone():
    core = sys.modules["salient_points._core"]
    assert salient_points.__doc__ == core.__doc__ and salient_points.__doc__.startswith("Salient")
    assert salient_points.__version__ == core.__version__
    assert CLASSES == ["DescriptorRecords", "LabelPolygon", "LabelPolygonList", "RegionRecords"]
    # No name of the package's own beside the extension's, the extension's name included.
    shown = {name for name in vars(salient_points) if not name.startswith("__")}
    assert shown == {name for name in vars(core) if not name.startswith("__")}
    # The type name of messages is the package's too.
    polygons = salient_points.label_polygons(numpy.ones((2, 2), numpy.int32))
    with pytest.raises(TypeError, match="cannot pickle 'salient_points.LabelPolygonList' object"):
        pickle.dumps(polygons)
