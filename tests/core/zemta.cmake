# The engine's base layer, core/zemta: wide strings, the wide settings
# reader, the engine's objects, files and error reports.
foreach(name zemta_strings_test zemta_settings_test zemta_report_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
