# Packing at build time with orv-pack (apps/orv-pack).
#
# orv_pack_bundles(TARGET name SRC folder OUT folder VERSION version
#                  [DEPS dependency-file] [BUILD_TARGET platform] [PLAIN_SCRIPTS]
#                  [DEPENDS file ...])
#   Packs every file below SRC into one bundle per resource path in OUT and
#   writes OUT/OrvAssetBundleMainManifest.json. PLAIN_SCRIPTS: SRC's scripts
#   are meant to stay plain text (test games), so no warning about them. Runs again when a file below
#   SRC (seen at configure time), the dependency file, a DEPENDS file (for a
#   SRC made at build time) or orv-pack changes.
#
# orv_pack_package(TARGET name OUT path BUNDLES bundles-target
#                  ID identifier VERSION_CODE n VERSION_NAME v PRODUCT p [FOLDER])
#   Builds the installed package from the bundle folder of an
#   orv_pack_bundles target: a zip archive at OUT, or with FOLDER a folder.

function(orv_pack_bundles)
  cmake_parse_arguments(ARG "PLAIN_SCRIPTS" "TARGET;SRC;OUT;VERSION;DEPS;BUILD_TARGET" "DEPENDS" ${ARGN})
  foreach(required TARGET SRC OUT VERSION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "orv_pack_bundles: ${required} is required")
    endif()
  endforeach()
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${ARG_SRC}/*")
  list(APPEND inputs ${ARG_DEPENDS})
  set(manifest "${ARG_OUT}/OrvAssetBundleMainManifest.json")
  set(args bundles "${ARG_SRC}" "${ARG_OUT}" --version "${ARG_VERSION}")
  if(ARG_DEPS)
    list(APPEND args --deps "${ARG_DEPS}")
    list(APPEND inputs "${ARG_DEPS}")
  endif()
  if(ARG_BUILD_TARGET)
    list(APPEND args --target "${ARG_BUILD_TARGET}")
  endif()
  if(ARG_PLAIN_SCRIPTS)
    list(APPEND args --plain-scripts)
  endif()
  add_custom_command(
    OUTPUT "${manifest}"
    COMMAND orv-pack ${args}
    DEPENDS orv-pack ${inputs}
    COMMENT "Packing bundles of ${ARG_SRC}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${manifest}")
  set_target_properties(${ARG_TARGET} PROPERTIES ORV_BUNDLES_DIR "${ARG_OUT}")
endfunction()

function(orv_pack_package)
  cmake_parse_arguments(ARG "FOLDER" "TARGET;OUT;BUNDLES;ID;VERSION_CODE;VERSION_NAME;PRODUCT" "" ${ARGN})
  foreach(required TARGET OUT BUNDLES ID VERSION_CODE VERSION_NAME PRODUCT)
    if(NOT DEFINED ARG_${required} OR "${ARG_${required}}" STREQUAL "")
      message(FATAL_ERROR "orv_pack_package: ${required} is required")
    endif()
  endforeach()
  get_target_property(bundles_dir ${ARG_BUNDLES} ORV_BUNDLES_DIR)
  set(args package "${ARG_OUT}" --bundles "${bundles_dir}" --id "${ARG_ID}" --version-code "${ARG_VERSION_CODE}"
      --version-name "${ARG_VERSION_NAME}" --product "${ARG_PRODUCT}")
  set(output "${ARG_OUT}")
  if(ARG_FOLDER)
    list(APPEND args --folder)
    set(output "${ARG_OUT}/orv-package.properties")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND orv-pack ${args}
    DEPENDS orv-pack ${ARG_BUNDLES} "${bundles_dir}/OrvAssetBundleMainManifest.json"
    COMMENT "Building the package ${ARG_OUT}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${output}")
endfunction()
