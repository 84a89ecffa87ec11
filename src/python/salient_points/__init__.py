# The package salient_points: the extension _core, built from the C++ beside this folder, holds
# every function and class, made as the package's own (their __module__ and repr say
# salient_points); this file shows them here with the extension's docstring and version, and no
# name of its own.
from . import _core

__doc__ = _core.__doc__
__version__ = _core.__version__
globals().update({name: value for name, value in vars(_core).items() if not name.startswith("_")})
del _core
