# Programs built by clang under a sanitizer, for races and lifetimes that only a sanitizer
# sees (ThreadSanitizer, AddressSanitizer). As for the fuzzers (cmake/TeskFuzz.cmake), the main
# build's compiler may be another, so clang compiles the listed sources itself, one command
# each, and CTest runs the program.
#
# tesk_sanitized_program(<name> SANITIZER <thread|address> SOURCES <file>... [INCLUDES <dir>...]
#                        [DEFINES <name[=value]>...] [DEPENDS <file>...] [LIBS <flag>...]
#                        [ARGS <arg>...] [TIMEOUT <seconds>])
# builds ${CMAKE_CURRENT_BINARY_DIR}/sanitized/<name> (target <name>, part of ALL) and adds the
# test <name> running it with ARGS; any sanitizer report fails it. LIBS are link flags
# (-l<library>) of system libraries built without the sanitizer.
function(tesk_sanitized_program name)
  cmake_parse_arguments(ARG "" "SANITIZER;TIMEOUT" "SOURCES;INCLUDES;DEFINES;DEPENDS;LIBS;ARGS" ${ARGN})
  if(NOT ARG_SANITIZER MATCHES "^(thread|address)$")
    message(FATAL_ERROR "tesk_sanitized_program(${name}): SANITIZER is thread or address")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/sanitized")
  file(MAKE_DIRECTORY "${dir}/obj-${name}")
  # -O0 compiles in half the time of -O1, and these programs are small loops: the build, not
  # the run, is what they cost CI. Line tables are enough for the reports' stacks.
  set(flags -std=c++20 -O0 -g1 -fno-omit-frame-pointer -fsanitize=${ARG_SANITIZER})
  if(ARG_SANITIZER STREQUAL "address")
    list(APPEND flags -fsanitize=undefined -fno-sanitize-recover=undefined)
  endif()
  set(includes "")
  foreach(folder IN LISTS ARG_INCLUDES)
    list(APPEND includes -I "${folder}")
  endforeach()
  foreach(definition IN LISTS ARG_DEFINES)
    list(APPEND includes -D "${definition}")
  endforeach()
  set(objects "")
  set(index 0)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(stem "${source}" NAME_WE)
    set(object "${dir}/obj-${name}/${index}-${stem}.o")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${TESK_CLANGXX}" ${flags} ${includes} -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}" ${ARG_DEPENDS}
      DEPFILE "${object}.d"
      COMMENT "Compiling ${stem} for ${name} with clang"
      VERBATIM)
    list(APPEND objects "${object}")
    math(EXPR index "${index} + 1")
  endforeach()
  add_custom_command(
    OUTPUT "${dir}/${name}"
    COMMAND "${TESK_CLANGXX}" ${flags} ${objects} ${ARG_LIBS} -pthread -o "${dir}/${name}"
    DEPENDS ${objects}
    COMMENT "Linking ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${dir}/${name}")
  if(ARG_SANITIZER STREQUAL "thread")
    set(environment "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  else()
    set(environment "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND "${dir}/${name}" ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
