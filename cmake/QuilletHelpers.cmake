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

# A GoogleTest executable whose tests CTest runs one by one.
# quillet_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...])
function(quillet_test)
  cmake_parse_arguments(Q "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 120)
  endif()
  add_executable(${Q_NAME} ${Q_SOURCES})
  target_link_libraries(${Q_NAME} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  quillet_warnings(${Q_NAME})
  gtest_discover_tests(${Q_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${Q_TIMEOUT} LABELS "${Q_LABELS}")
endfunction()
