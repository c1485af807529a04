# Warnings for our own targets only; third-party headers come in as SYSTEM includes.
function(quillet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Adds every immediate child folder of the current source folder that has a CMakeLists.txt,
# in name order, so each subsystem owns its own build file.
function(quillet_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A static library from every .cpp below the current folder (optionally excluding sub-folders).
# quillet_library(NAME name [EXCLUDE dir...] [LIBS public-lib...] [PRIVATE_LIBS lib...])
function(quillet_library)
  cmake_parse_arguments(Q "" "NAME" "EXCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS Q_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(NOT sources)
    add_library(${Q_NAME} INTERFACE)
    target_include_directories(${Q_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${Q_NAME} INTERFACE ${Q_LIBS})
    return()
  endif()
  add_library(${Q_NAME} STATIC ${sources})
  target_include_directories(${Q_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${Q_NAME} PUBLIC ${Q_LIBS} PRIVATE ${Q_PRIVATE_LIBS})
  quillet_warnings(${Q_NAME})
endfunction()

# Labels for every test gtest_discover_tests() finds in the target. They are set by a CTest
# include file that runs after the discovered list: passed through gtest_discover_tests'
# PROPERTIES, a list of labels loses all but its first.
function(quillet_test_labels target)
  if(NOT ARGN)
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${file} "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# A GoogleTest executable whose tests CTest runs one by one. Labels: `process` for suites that
# start our executables or servers, `gl` for suites that draw under an X server; the fast loop is
# `ctest -LE "process|gl"`.
# quillet_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...])
function(quillet_test)
  cmake_parse_arguments(Q "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 120)
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES})
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The shared test helpers (support/...) for every suite.
  target_include_directories(${Q_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quillet_warnings(${Q_NAME})
  gtest_discover_tests(${Q_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${Q_TIMEOUT})
  quillet_test_labels(${Q_NAME} ${Q_LABELS})
endfunction()

# A libFuzzer target (only in a fuzz build folder: clang with QUILLET_BUILD_FUZZ=ON, where every
# library is compiled with coverage instrumentation, AddressSanitizer and UBSan). The executable
# goes to <build>/fuzz/NAME with NAME.seeds beside it naming its seed corpus folder; scripts/fuzz
# builds the `quillet_fuzz` target and runs every target it finds there.
# quillet_fuzz_target(NAME name SOURCES ... [LIBS ...] [CORPUS folder, default corpus/NAME])
function(quillet_fuzz_target)
  if(NOT QUILLET_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(Q "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT Q_CORPUS)
    set(Q_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${Q_NAME})
  endif()
  if(NOT IS_DIRECTORY ${Q_CORPUS})
    message(FATAL_ERROR "fuzz target ${Q_NAME}: no seed corpus folder ${Q_CORPUS}")
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES})
  target_include_directories(${Q_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS})
  target_link_options(${Q_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${Q_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  quillet_warnings(${Q_NAME})
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz/${Q_NAME}.seeds "${Q_CORPUS}\n")
  if(NOT TARGET quillet_fuzz)
    add_custom_target(quillet_fuzz)
  endif()
  add_dependencies(quillet_fuzz ${Q_NAME})
endfunction()

# Fails the configure step when a target reaches, directly or through its libraries, a library
# whose name matches the pattern: keeps layers from linking what sits above them.
# quillet_forbid_links(TARGET target PATTERN regex)
function(quillet_forbid_links)
  cmake_parse_arguments(Q "" "TARGET;PATTERN" "" ${ARGN})
  set(pending ${Q_TARGET})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "${Q_PATTERN}")
        message(FATAL_ERROR "${Q_TARGET} must not link ${lib} (reached through ${current})")
      endif()
      if(TARGET ${lib})
        list(APPEND pending ${lib})
      endif()
    endforeach()
  endwhile()
endfunction()
