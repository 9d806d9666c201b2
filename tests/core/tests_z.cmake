# The base layer of the multithreaded engine: wide strings, the wide settings
# reader, the engine's objects, files and error reports.
foreach(name z_strings_test z_settings_test z_report_test)
  trovex_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp LIBS test_support_core)
endforeach()
