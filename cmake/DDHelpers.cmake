# Shared build helpers.

# Warnings for our own targets.
function(dd_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Which target builds the program a test runs, so that a partial build (a
# sanitizer stage) can build exactly what a ctest pattern selects.
#   dd_note_test_program(test target...)
function(dd_note_test_program test)
  list(JOIN ARGN " " _targets)
  set_property(GLOBAL APPEND PROPERTY DD_TEST_PROGRAMS "${test} ${_targets}")
endfunction()

# Writes the notes above to <build>/test-programs.txt, a line a test.
function(dd_write_test_programs)
  get_property(_pairs GLOBAL PROPERTY DD_TEST_PROGRAMS)
  list(JOIN _pairs "\n" _text)
  file(WRITE ${CMAKE_BINARY_DIR}/test-programs.txt "${_text}\n")
endfunction()

# A GoogleTest executable registered as one CTest test (tests inside one
# executable never run in parallel with each other, so a file may own its ports).
#   dd_add_gtest(NAME name SOURCES ... LIBS ... [ENV VAR=VALUE ...] [TIMEOUT s] [LABELS ...])
function(dd_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  dd_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  dd_note_test_program(${T_NAME} ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# A fuzz target: a file that defines LLVMFuzzerTestOneInput.
# Always builds a replay program that runs every file of the saved corpus as a
# CTest test; with DD_LIBFUZZER (clang) it also builds the real fuzzer.
#   dd_add_fuzzer(NAME name SOURCES ... LIBS ... CORPUS dir)
function(dd_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${F_CORPUS})
  dd_note_test_program(${F_NAME}_corpus ${F_NAME}_replay)
  set_tests_properties(${F_NAME}_corpus PROPERTIES TIMEOUT 600)
  if(DD_LIBFUZZER)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  endif()
endfunction()

# Google Benchmark or a plain harness program under bench/.
function(dd_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  dd_warnings(${B_NAME})
endfunction()

# A test that a library keeps a header out of its users' reach: a source
# that includes the header is built against the library and must fail on
# that include. The probes share the build tree, so they run one at a time.
#   dd_add_include_probe(NAME name LIB library HEADER header)
function(dd_add_include_probe)
  cmake_parse_arguments(P "" "NAME;LIB;HEADER" "" ${ARGN})
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${P_NAME}.cpp)
  file(WRITE ${_src} "#include <${P_HEADER}>\nint main() { return 0; }\n")
  add_executable(${P_NAME} EXCLUDE_FROM_ALL ${_src})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIB})
  add_test(NAME ${P_NAME} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${P_NAME})
  dd_note_test_program(${P_NAME} ${P_LIB})
  string(REPLACE "." "\\." _header_re "${P_HEADER}")
  set_tests_properties(${P_NAME} PROPERTIES RESOURCE_LOCK dd_build_tree TIMEOUT 300
    PASS_REGULAR_EXPRESSION "${_header_re}(: No such file or directory|' file not found)")
endfunction()

# libmodbus, the independent Modbus RTU peer of the tests and benchmarks. A
# machine without it fails at configure: the cross-checks never drop out unseen.
function(dd_find_libmodbus)
  if(NOT TARGET PkgConfig::MODBUS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(MODBUS REQUIRED IMPORTED_TARGET GLOBAL libmodbus)
  endif()
endfunction()
