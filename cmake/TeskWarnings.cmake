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

# tesk_gtest(name SOURCES ... LIBS ... [PROPERTIES ...] [KEYBOARD_CASES <case>...]): a GoogleTest
# executable registered with CTest; PROPERTIES are set on each of its tests. KEYBOARD_CASES
# (GoogleTest names, `*` as a wildcard) type or click into the app's windows on the shared
# display: they run one at a time under the lock desktop_keyboard, so that no other typing case
# takes the keyboard focus from them; the executable's other cases run side by side. Tests under
# a RESOURCE_LOCK get a high COST, which CTest starts first: started late, the chain would run
# alone at the end (a clean clone has no timing history to order by).
function(tesk_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES;KEYBOARD_CASES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  tesk_warnings(${name})
  tesk_unity_batches(${name})
  if(ARG_KEYBOARD_CASES)
    list(JOIN ARG_KEYBOARD_CASES ":" typing)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${typing}"
      PROPERTIES ${ARG_PROPERTIES} RESOURCE_LOCK desktop_keyboard COST 1000)
    set(filter TEST_FILTER "-${typing}")
  else()
    set(filter "")
  endif()
  if("RESOURCE_LOCK" IN_LIST ARG_PROPERTIES AND NOT "COST" IN_LIST ARG_PROPERTIES)
    list(APPEND ARG_PROPERTIES COST 1000)
  endif()
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter})
  endif()
endfunction()
