# Warnings of every target. The parsers (disk_parsers, and scan_formats with
# the format database's reader and the D-Shader evaluator) also warn on every
# narrowing conversion, through TROVEX_PARSER_WARNINGS. test.sh (and so CI)
# turns warnings into errors; any other build does not, so a newer or another
# compiler's new warning never stops someone building the program or its tests.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wsuggest-override -Wimplicit-fallthrough)
set(TROVEX_PARSER_WARNINGS -Wconversion)

option(TROVEX_WERROR "Treat warnings as errors (test.sh sets it)" OFF)
if(TROVEX_WERROR)
  add_compile_options(-Werror)
endif()
