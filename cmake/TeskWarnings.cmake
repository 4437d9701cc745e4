# tesk_warnings(target): the project's warning set, as errors when TESK_WERROR is on (CI).
function(tesk_warnings target)
  # No -Wnull-dereference: at -O2 GCC 12 reports false positives inside libstdc++ streams.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(TESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A tree built only to run the tests (CI's, see scripts/build) compiles the sources of each test
# executable, and of the larger libraries, in batches, one compiler run per batch: the files of
# one target share their heaviest headers (GoogleTest, JSON, the HTTP library, GTK, Vulkan),
# which each file otherwise parses on its own. Off by default, so that a developer's edit of one
# file recompiles that file alone. (tesk_server and yarn_sim_core are left out: helpers of the
# same name in their files clash in a batch.)
option(TESK_UNITY_BUILD "Compile test executables and the larger libraries in batches (unity build)" OFF)
set(TESK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: all of a target's)")

# tesk_unity_batches(target): compiles the target's sources in batches when TESK_UNITY_BUILD is on.
function(tesk_unity_batches target)
  if(TESK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE "${TESK_UNITY_BATCH}")
  endif()
endfunction()

# tesk_gtest(name SOURCES ... LIBS ... [PROPERTIES ...] [OWN_DISPLAY]): a GoogleTest executable
# registered with CTest; PROPERTIES are set on each of its tests. Tests under a RESOURCE_LOCK get
# a high COST, which CTest starts first: started late, the chain would run alone at the end (a
# clean clone has no timing history to order by). OWN_DISPLAY runs each case on an X display of
# its own (the own-display launcher, app/tests/support/own_display_main.cpp), for cases that
# start the app's windows, type or click into them: on one shared display, windows of cases
# side by side cover each other, a covered page's timers and frames slow to a crawl, and typing
# goes to whichever window has the focus.
set(TESK_OWN_DISPLAY_LAUNCHER "${CMAKE_BINARY_DIR}/test-tools/own-display")
function(tesk_gtest name)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  tesk_warnings(${name})
  tesk_unity_batches(${name})
  if(ARG_OWN_DISPLAY)
    # Read by gtest_discover_tests: the launcher runs the listing and every case.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${TESK_OWN_DISPLAY_LAUNCHER}")
    add_dependencies(${name} own_display)
  endif()
  if("RESOURCE_LOCK" IN_LIST ARG_PROPERTIES AND NOT "COST" IN_LIST ARG_PROPERTIES)
    list(APPEND ARG_PROPERTIES COST 1000)
  endif()
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
