# tesk_warnings(target): the project's warning set, as errors when TESK_WERROR is on (CI).
function(tesk_warnings target)
  # No -Wnull-dereference: at -O2 GCC 12 reports false positives inside libstdc++ streams.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(TESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tesk_gtest(name SOURCES ... LIBS ... [PROPERTIES ...]): a GoogleTest executable registered
# with CTest; PROPERTIES are set on each of its tests. Tests under a RESOURCE_LOCK run one at a
# time, so they get a high COST, which CTest starts first: started late, the chain would run
# alone at the end (a clean clone has no timing history to order by).
function(tesk_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  tesk_warnings(${name})
  if("RESOURCE_LOCK" IN_LIST ARG_PROPERTIES AND NOT "COST" IN_LIST ARG_PROPERTIES)
    list(APPEND ARG_PROPERTIES COST 1000)
  endif()
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
