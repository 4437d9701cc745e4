# tesk_wasm_module(target EXPORT_NAME factory INITIAL_PAGES n EXPORTS _fn... [RUNTIME_METHODS m...]
#                  [OWN_MEMORY] [JS_LIBRARY file]):
# a WebAssembly kernel of the page: built with threads, importing a shared memory of n pages
# (64 KiB each) at start and 16,384 (1 GiB) at most, with an ES-module factory, written as
# <target>.mjs and <target>.wasm into TESK_WASM_OUTPUT_DIR. With OWN_MEMORY the module has no
# threads and a memory of its own (not shared) of the same sizes; JS_LIBRARY adds JS glue.
function(tesk_wasm_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MEMORY" "EXPORT_NAME;INITIAL_PAGES;JS_LIBRARY" "EXPORTS;RUNTIME_METHODS")
  math(EXPR initial_bytes "${arg_INITIAL_PAGES} * 65536")
  list(JOIN arg_EXPORTS "," exports)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${target}"
    SUFFIX ".mjs"
    RUNTIME_OUTPUT_DIRECTORY "${TESK_WASM_OUTPUT_DIR}")
  if(arg_OWN_MEMORY)
    set(memory_options)
  else()
    target_compile_options(${target} PRIVATE -pthread)
    set(memory_options -pthread -sIMPORTED_MEMORY=1)
  endif()
  if(arg_JS_LIBRARY)
    target_link_options(${target} PRIVATE "--js-library=${arg_JS_LIBRARY}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${arg_JS_LIBRARY}")
  endif()
  target_link_options(${target} PRIVATE
    ${memory_options} -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=${initial_bytes} -sMAXIMUM_MEMORY=1073741824 -sTOTAL_STACK=131072
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web,worker -sEXPORT_NAME=${arg_EXPORT_NAME}
    -sEXPORTED_FUNCTIONS=${exports})
  if(arg_RUNTIME_METHODS)
    list(JOIN arg_RUNTIME_METHODS "," methods)
    target_link_options(${target} PRIVATE -sEXPORTED_RUNTIME_METHODS=${methods})
  endif()
endfunction()
