# Embeds a version block in the program file of `target`, in its own ELF
# section, for the version service to read back from the file:
#   viveduza_embed_version_block(target [PRODUCT_NAME name] [VERSION a.b.c.d]
#                                [STRINGS Name=Value...])
# FileVersion and ProductVersion are the version (the project's by
# default), ProductName is "VIveduza Property" by default; the one
# translation is English (United States) in Unicode, 040904b0.
function(viveduza_embed_version_block target)
  cmake_parse_arguments(ARG "" "PRODUCT_NAME;VERSION" "STRINGS" ${ARGN})
  if(NOT ARG_PRODUCT_NAME)
    set(ARG_PRODUCT_NAME "VIveduza Property")
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION "${PROJECT_VERSION}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND viveduza_version_block_generator "${out}" 040904b0
            "FileVersion=${ARG_VERSION}" "ProductName=${ARG_PRODUCT_NAME}"
            "ProductVersion=${ARG_VERSION}" ${ARG_STRINGS}
    DEPENDS viveduza_version_block_generator
    COMMENT "Version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
