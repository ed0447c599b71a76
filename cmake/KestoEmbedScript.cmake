# Run in script mode by kesto_embed_text_files: writes the header and the source.
set(header_text "#pragma once\n\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
set(source_text "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n")
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" identifier)
  file(READ "${file}" content HEX)
  string(LENGTH "${content}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
  string(APPEND header_text "std::string_view ${identifier}();\n")
  string(APPEND source_text
    "namespace { constexpr char s_${identifier}[] = {${bytes} '\\0'}; }\n"
    "std::string_view ${identifier}() { return {s_${identifier}, ${byte_count}}; }\n")
endforeach()
string(APPEND header_text "}\n")
string(APPEND source_text "}\n")
file(WRITE "${HEADER}" "${header_text}")
file(WRITE "${OUTPUT}" "${source_text}")
