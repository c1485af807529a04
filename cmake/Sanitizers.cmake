# Build folders for the sanitizer runs (scripts/sanitize, scripts/fuzz).
# QUILLET_SANITIZE=ON: AddressSanitizer and UBSan on everything we compile; any UB report aborts.
# QUILLET_BUILD_FUZZ=ON (clang only): the same, plus libFuzzer's coverage instrumentation, so the
# fuzz targets (quillet_fuzz_target) see inside the libraries they call.
option(QUILLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(QUILLET_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUILLET_BUILD_FUZZ needs clang (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()

if(QUILLET_SANITIZE OR QUILLET_BUILD_FUZZ)
  set(quillet_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  if(QUILLET_BUILD_FUZZ)
    list(APPEND quillet_sanitizers -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${quillet_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
