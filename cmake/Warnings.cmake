# Warnings of every target. The parsers (disk_parsers, and scan_formats with
# the format database's reader and the D-Shader evaluator) also warn on every
# narrowing conversion, through TROVEX_PARSER_WARNINGS. test.sh (and so CI)
# turns warnings into errors; any other build does not, so a newer or another
# compiler's new warning never stops someone building the program or its tests.
# A GCC 12 release build of the product prints none. Its tests keep GCC-only
# false positives from inlined library code: -Wstringop-overflow on
# "text" + std::string, -Wmaybe-uninitialized and -Warray-bounds on braced
# tables of cases that hold vectors or strings, and -Wrestrict and
# -Wstringop-overread in string building of two scan-task tests.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wsuggest-override -Wimplicit-fallthrough)
set(TROVEX_PARSER_WARNINGS -Wconversion)

option(TROVEX_WERROR "Treat warnings as errors (test.sh sets it)" OFF)
if(TROVEX_WERROR)
  add_compile_options(-Werror)
endif()
