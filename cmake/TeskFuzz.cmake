# Fuzz targets: libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer. The main
# build's compiler may not be clang, so clang builds each fuzzer from the same sources, and
# CTest runs it from a fixed seed for a bounded time. clang is on the package list: a
# machine without it fails here rather than quietly dropping the fuzzers.
#
# tesk_fuzzer(<name> SOURCES <file>... [INCLUDES <dir>...] [DEPENDS <file>...]
#             [UNCHECKED_SOURCES <file>...] [UNCHECKED_INCLUDES <dir>...]
#             MAX_TIME <seconds> MAX_LEN <bytes>)
# builds ${CMAKE_CURRENT_BINARY_DIR}/fuzz/<name> (target <name>, part of ALL) and adds the
# test <name> over fuzz/seeds (which the caller fills) and fuzz/corpus (new inputs, kept
# between runs). UNCHECKED_SOURCES are third-party code, compiled apart without UBSan and
# warnings; UNCHECKED_INCLUDES are their system include folders. Sets <name>_DIR to the
# fuzz folder in the caller's scope.
# TESK_FUZZ_SECONDS, when set, bounds every fuzzer's run instead of its own MAX_TIME: a tree
# built only to run the tests (CI's, see scripts/build) runs each one for a few seconds, which
# covers its seeds and corpus and some mutations of them; a developer's run searches longer.
set(TESK_FUZZ_SECONDS "" CACHE STRING "Seconds each fuzzer runs in CTest (empty: its own MAX_TIME)")

find_program(TESK_CLANGXX NAMES clang++ clang++-14)
if(NOT TESK_CLANGXX)
  message(FATAL_ERROR "clang++ is missing, and the fuzz targets are built with it: install the packages of "
                      "scripts/apt-packages.txt (scripts/setup does).")
endif()

function(tesk_fuzzer name)
  cmake_parse_arguments(ARG "" "MAX_TIME;MAX_LEN" "SOURCES;INCLUDES;DEPENDS;UNCHECKED_SOURCES;UNCHECKED_INCLUDES"
                        ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/fuzz")
  file(MAKE_DIRECTORY "${dir}/seeds" "${dir}/corpus" "${dir}/obj")
  set(flags -std=c++20 -O1 -g -fno-omit-frame-pointer)
  set(includes "")
  foreach(folder IN LISTS ARG_INCLUDES)
    list(APPEND includes -I "${folder}")
  endforeach()
  foreach(folder IN LISTS ARG_UNCHECKED_INCLUDES)
    list(APPEND includes -isystem "${folder}")
  endforeach()
  # One command per source, so the build compiles them side by side and again only when their
  # own inputs change (the depfile lists the headers each one read).
  set(checked -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  set(unchecked -w -fsanitize=fuzzer-no-link,address)
  set(objects "")
  set(index 0)
  foreach(source IN LISTS ARG_SOURCES ARG_UNCHECKED_SOURCES)
    get_filename_component(stem "${source}" NAME_WE)
    set(object "${dir}/obj/${index}-${stem}.o")
    if(source IN_LIST ARG_UNCHECKED_SOURCES)
      set(source_flags ${unchecked})
    else()
      set(source_flags ${checked})
    endif()
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${TESK_CLANGXX}" ${flags} ${source_flags} ${includes} -MD -MF "${object}.d" -c "${source}"
              -o "${object}"
      DEPENDS "${source}" ${ARG_DEPENDS}
      DEPFILE "${object}.d"
      COMMENT "Compiling ${stem} for the fuzzer ${name} with clang"
      VERBATIM)
    list(APPEND objects "${object}")
    math(EXPR index "${index} + 1")
  endforeach()
  add_custom_command(
    OUTPUT "${dir}/${name}"
    COMMAND "${TESK_CLANGXX}" ${flags} -fsanitize=fuzzer,address,undefined ${objects} -o "${dir}/${name}"
    DEPENDS ${objects}
    COMMENT "Linking the fuzzer ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${dir}/${name}")
  set(seconds ${ARG_MAX_TIME})
  if(NOT TESK_FUZZ_SECONDS STREQUAL "")
    set(seconds ${TESK_FUZZ_SECONDS})
  endif()
  add_test(NAME ${name}
    COMMAND "${dir}/${name}" -seed=1 -max_total_time=${seconds} -max_len=${ARG_MAX_LEN} -timeout=10
            -rss_limit_mb=2048 -print_final_stats=1 "${dir}/corpus" "${dir}/seeds")
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  set(${name}_DIR "${dir}" PARENT_SCOPE)
endfunction()
