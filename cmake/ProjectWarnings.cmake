# One INTERFACE target that carries the project's warnings; every target links it privately.
add_library(salient_warnings INTERFACE)
target_compile_options(salient_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  $<$<BOOL:${SALIENT_WERROR}>:-Werror>)

# The arithmetic of the descriptor routines is specified operation by operation: never let the
# compiler fuse or reorder it.
add_library(salient_strict_fp INTERFACE)
target_compile_options(salient_strict_fp INTERFACE -ffp-contract=off -fno-fast-math)
