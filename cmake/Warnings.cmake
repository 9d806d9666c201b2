# Warnings of every target. The parsers (disk_parsers, and scan_formats with
# the format database's reader and the D-Shader evaluator) also warn on every
# narrowing conversion, through TROVEX_PARSER_WARNINGS. The test build turns
# warnings into errors; a build for users does not, so a newer compiler's new
# warning never stops someone building the program.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wsuggest-override -Wimplicit-fallthrough)
set(TROVEX_PARSER_WARNINGS -Wconversion)

option(TROVEX_WERROR "Treat warnings as errors (the test build)" ON)
if(TROVEX_WERROR AND TROVEX_TESTS)
  add_compile_options(-Werror)
endif()
