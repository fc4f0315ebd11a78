# Writes OUT, a C++ source defining page_html, page_js and page_css with the
# text of the files HTML, JS and CSS, as raw string literals. The text may
# not hold the literal's closing delimiter; the script and the style may
# not hold the tag that would end their element on the page.
set(delim "tarvex_page")
file(READ "${HTML}" html)
file(READ "${JS}" js)
file(READ "${CSS}" css)
foreach(pair "js;</script" "css;</style")
  list(GET pair 0 var)
  list(GET pair 1 tag)
  string(TOLOWER "${${var}}" lower)
  string(FIND "${lower}" "${tag}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "page.${var} holds ${tag}, which would end its element on the page")
  endif()
endforeach()
foreach(var html js css)
  string(FIND "${${var}}" ")${delim}\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "page.${var} holds the raw-string delimiter )${delim}\"")
  endif()
endforeach()
file(WRITE "${OUT}.tmp"
  "// Made by embed_page.cmake from page.html, page.js and page.css; not to be edited.\n"
  "#include \"page/html.h\"\n\n"
  "extern const char page_html[] = R\"${delim}(${html})${delim}\";\n"
  "extern const char page_js[] = R\"${delim}(${js})${delim}\";\n"
  "extern const char page_css[] = R\"${delim}(${css})${delim}\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
