# Writes OUT, a C++ source defining page_html, page_js and page_css with the
# text of the files HTML, JS and CSS, as raw string literals; the script is
# JS with the section of changes, JS_CHANGES, put in place of its marker
# line. The text may not hold the literal's closing delimiter; the script
# and the style may not hold the tag that would end their element on the
# page.
set(delim "tarvex_page")
set(marker "  /* {{page_changes.js}} */\n")
file(READ "${HTML}" html)
file(READ "${JS}" js)
file(READ "${JS_CHANGES}" js_changes)
file(READ "${CSS}" css)
string(FIND "${js}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "page.js lacks the line where page_changes.js goes: ${marker}")
endif()
string(REPLACE "${marker}" "${js_changes}" js "${js}")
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
  "// Made by embed_page.cmake from page.html, page.js (with page_changes.js) and page.css; not to be edited.\n"
  "#include \"page/html.h\"\n\n"
  "extern const char page_html[] = R\"${delim}(${html})${delim}\";\n"
  "extern const char page_js[] = R\"${delim}(${js})${delim}\";\n"
  "extern const char page_css[] = R\"${delim}(${css})${delim}\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
