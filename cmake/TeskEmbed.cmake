# tesk_embed_file(<target> <symbol> <file>): compiles <file>'s bytes into <target> as
#   std::string_view tesk::embedded::<symbol>();
# declared where it is used with TESK_EMBEDDED(<symbol>) from tesk/embedded.h.
function(tesk_embed_file target symbol file)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE tesk_common)
endfunction()
