# Embeds text files (the bootstrap JavaScript) into a generated C++ source, so the scripts
# stay real .js files that can be read, linted and tested as JavaScript.
#
#   kesto_embed_text_files(OUTPUT <cpp> HEADER <h> NAMESPACE <ns> FILES <file>...)
#
# Each file becomes `std::string_view <ns>::<identifier>()`, the identifier being the file
# name with every character that is not a letter or digit replaced by an underscore.
function(kesto_embed_text_files)
  cmake_parse_arguments(ARG "" "OUTPUT;HEADER;NAMESPACE" "FILES" ${ARGN})
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}" "${ARG_HEADER}"
    COMMAND ${CMAKE_COMMAND}
      -DOUTPUT=${ARG_OUTPUT} -DHEADER=${ARG_HEADER} -DNAMESPACE=${ARG_NAMESPACE}
      "-DFILES=${ARG_FILES}"
      -P "${PROJECT_SOURCE_DIR}/cmake/KestoEmbedScript.cmake"
    DEPENDS ${ARG_FILES} "${PROJECT_SOURCE_DIR}/cmake/KestoEmbedScript.cmake"
    COMMENT "Embedding ${ARG_NAMESPACE} texts"
    VERBATIM)
endfunction()
