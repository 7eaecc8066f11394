# The page files in src/web become byte strings in the web module, so the
# server serves them from memory and needs no files beside it. Run with -P,
# this same file writes the generated source.
set(CV_PAGE_FILES index.html app.js app.css favicon.svg)

if(CMAKE_SCRIPT_MODE_FILE)
  set(code "// Generated from src/web by cmake/embed.cmake; do not edit.\n#include \"web/pages.h\"\n\nnamespace web::pages {\n")
  foreach(f ${CV_PAGE_FILES})
    string(TOUPPER "${f}" name)
    string(REPLACE "." "_" name "${name}")
    file(READ "${SRC}/${f}" hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR bytes "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    # 16 bytes a line.
    string(REGEX REPLACE "(................................................................)" "\\1\"\n    \"" escaped "${escaped}")
    string(APPEND code "\nconstexpr std::string_view ${name}{\n    \"${escaped}\",\n    ${bytes}};\n")
  endforeach()
  string(APPEND code "\n}  // namespace web::pages\n")
  file(WRITE "${OUT}.tmp" "${code}")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(cv_pages_out ${CMAKE_BINARY_DIR}/generated/web_pages.cpp)
set(cv_pages_in)
foreach(f ${CV_PAGE_FILES})
  list(APPEND cv_pages_in ${CMAKE_SOURCE_DIR}/src/web/${f})
endforeach()
add_custom_command(
  OUTPUT ${cv_pages_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src/web -DOUT=${cv_pages_out}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${cv_pages_in} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the page files"
  VERBATIM)
target_sources(cv_web PRIVATE ${cv_pages_out})
