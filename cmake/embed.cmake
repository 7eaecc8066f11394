# The page is four files: index.html, app.css and favicon.svg from
# src/web/page as they are, and app.js joined from the script parts there in
# the order below. They are written to generated/page in the build folder
# (where the browser tests serve them from too) and become byte strings in the
# web module, so the server serves them from memory and needs no files beside
# it. Run with -P, this same file writes them.
set(CV_PAGE_FILES index.html app.js app.css favicon.svg)
# Each part calls the others directly; the order only sets which comes first
# in the one script.
set(CV_PAGE_SCRIPTS
    state.js     # the state and the fixed lists
    dom.js       # node builders and text helpers
    rows.js      # rows by label, row helpers, lookups built once per reading
    api.js       # reading the API, polling
    looks.js     # the looks
    shell.js     # toast, routes, rail, who box, gates, start
    forms.js     # the edit bar and the form
    send.js      # sending one change and its answer
    tools.js     # page heads, search, chips
    tables.js    # the data tables
    wording.js   # findings and history entries in words
    pages.js     # the pages
    racks.js     # rack drawings
    moves.js     # moves and drags of devices
    drawer.js    # the details drawer, ports and connections
)

# Writes text to a file only when it differs, so that nothing after it is
# built again for nothing.
function(cv_write_if_changed file text)
  file(WRITE "${file}.tmp" "${text}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  set(script "")
  foreach(f ${CV_PAGE_SCRIPTS})
    file(READ "${SRC}/${f}" part)
    string(APPEND script "${part}")
  endforeach()
  cv_write_if_changed("${PAGE}/app.js" "${script}")
  foreach(f ${CV_PAGE_FILES})
    if(NOT f STREQUAL "app.js")
      file(COPY_FILE "${SRC}/${f}" "${PAGE}/${f}" ONLY_IF_DIFFERENT)
    endif()
  endforeach()
  set(code "// Generated from src/web/page by cmake/embed.cmake; do not edit.\n#include \"web/pages.h\"\n\nnamespace web::pages {\n")
  foreach(f ${CV_PAGE_FILES})
    string(TOUPPER "${f}" name)
    string(REPLACE "." "_" name "${name}")
    file(READ "${PAGE}/${f}" hex HEX)
    string(LENGTH "${hex}" hex_len)
    math(EXPR bytes "${hex_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    # 16 bytes a line.
    string(REGEX REPLACE "(................................................................)" "\\1\"\n    \"" escaped "${escaped}")
    string(APPEND code "\nconstexpr std::string_view ${name}{\n    \"${escaped}\",\n    ${bytes}};\n")
  endforeach()
  string(APPEND code "\n}  // namespace web::pages\n")
  cv_write_if_changed("${OUT}" "${code}")
  return()
endif()

set(cv_pages_out ${CMAKE_BINARY_DIR}/generated/web_pages.cpp)
set(cv_page_dir ${CMAKE_BINARY_DIR}/generated/page)
set(cv_pages_in)
foreach(f ${CV_PAGE_FILES} ${CV_PAGE_SCRIPTS})
  if(NOT f STREQUAL "app.js")
    list(APPEND cv_pages_in ${CMAKE_SOURCE_DIR}/src/web/page/${f})
  endif()
endforeach()
set(cv_page_outs)
foreach(f ${CV_PAGE_FILES})
  list(APPEND cv_page_outs ${cv_page_dir}/${f})
endforeach()
# The joined page files are made on the way: the embedded source, which
# changes with any of them, stands for them all.
add_custom_command(
  OUTPUT ${cv_pages_out}
  BYPRODUCTS ${cv_page_outs}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src/web/page -DPAGE=${cv_page_dir} -DOUT=${cv_pages_out}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${cv_pages_in} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Joining and embedding the page files"
  VERBATIM)
target_sources(cv_web PRIVATE ${cv_pages_out})
# The page as served, for the browser tests.
add_custom_target(web_page DEPENDS ${cv_pages_out})
