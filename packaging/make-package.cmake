# Makes a release from a built tree: the Debian package and the update package (a tar archive
# of the app folder, what the updater installs), both into OUT:
#   cmake -DBUILD_DIR=build/native -DOUT=build -P packaging/make-package.cmake
# The archive holds the same stripped app folder as the Debian package.
foreach(variable BUILD_DIR OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make-package.cmake needs -D${variable}=...")
  endif()
endforeach()
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
get_filename_component(OUT "${OUT}" ABSOLUTE)
set(work "${OUT}/package-work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()

file(STRINGS "${BUILD_DIR}/CPackConfig.cmake" name_line REGEX "^set\\(CPACK_PACKAGE_NAME ")
file(STRINGS "${BUILD_DIR}/CPackConfig.cmake" version_line REGEX "^set\\(CPACK_PACKAGE_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" name "${name_line}")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${version_line}")

run(cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${work}")
file(GLOB deb "${work}/${name}_${version}_*.deb")
# The tree cpack packed: <work>/_CPack_Packages/<system>/DEB/<package>/usr/...
file(GLOB app_folder LIST_DIRECTORIES true "${work}/_CPack_Packages/*/DEB/*/usr/lib/${name}")
list(LENGTH deb debs)
list(LENGTH app_folder app_folders)
if(NOT debs EQUAL 1 OR NOT app_folders EQUAL 1)
  message(FATAL_ERROR "cpack left no single .deb and app folder in ${work}")
endif()
file(COPY ${deb} DESTINATION "${OUT}")

# The update package: the app folder's entries with neutral owners, in name order.
set(archive "${OUT}/${name}_${version}_linux-x86_64.tar")
run(tar --sort=name --owner=0 --group=0 --numeric-owner -C "${app_folder}" -cf "${archive}" .)
file(REMOVE_RECURSE "${work}")

get_filename_component(deb_name "${deb}" NAME)
message(STATUS "made ${OUT}/${deb_name}")
message(STATUS "made ${archive}")
