# yarn_sim_spirv_catalogue(<target> FUNCTION <ns::name> [TEXTS_FROM <tool>] [WGSL <file>...])
#
# Translates WGSL texts to SPIR-V at build time (tools/translate-wgsl.mjs: naga, then
# spirv-val) and adds to <target> a generated source defining
#   tesk::gpu::ShaderCatalogue ns::name();
# TEXTS_FROM names an executable that writes a JSON list of {label, text} to the path it is
# given; each WGSL file is one text. Native builds only.
find_program(TESK_NODE node REQUIRED)
find_program(TESK_SPIRV_VAL spirv-val REQUIRED)

function(yarn_sim_spirv_catalogue target)
  cmake_parse_arguments(ARG "" "FUNCTION;TEXTS_FROM" "WGSL" ${ARGN})
  # The function may be called from any folder; the script lies beside this file's folder.
  set(TESK_TRANSLATE_WGSL "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/translate-wgsl.mjs")
  string(MAKE_C_IDENTIFIER "${ARG_FUNCTION}" stem)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/spirv/${stem}.cpp")
  set(args --out "${out}" --function "${ARG_FUNCTION}" --spirv-val "${TESK_SPIRV_VAL}"
           --target-env vulkan1.1)
  set(deps "${TESK_TRANSLATE_WGSL}")
  if(ARG_TEXTS_FROM)
    set(json "${CMAKE_CURRENT_BINARY_DIR}/spirv/${stem}.json")
    add_custom_command(
      OUTPUT "${json}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/spirv"
      COMMAND ${ARG_TEXTS_FROM} "${json}"
      DEPENDS ${ARG_TEXTS_FROM}
      COMMENT "Listing the WGSL texts of ${ARG_FUNCTION}"
      VERBATIM)
    list(APPEND args --texts "${json}")
    list(APPEND deps "${json}")
  endif()
  foreach(file IN LISTS ARG_WGSL)
    get_filename_component(path "${file}" ABSOLUTE)
    list(APPEND args --wgsl "${path}")
    list(APPEND deps "${path}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/spirv"
    COMMAND "${TESK_NODE}" "${TESK_TRANSLATE_WGSL}" ${args}
    DEPENDS ${deps}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Translating WGSL to SPIR-V for ${ARG_FUNCTION}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
