# The coverage build (make coverage), included after project() through
# CMAKE_PROJECT_INCLUDE: every file with gcov's counters, updated atomically
# (the runs on several threads), and every program linked with
# coverage_dump.cpp, so that a run its stop signal ends writes its counts.
# TEOAE_COVERAGE: svg_text's text is not forced inline at every use (there
# gcov counts each use's copy of its branch; report/svg_text.h).
add_compile_options(--coverage -fprofile-update=atomic)
add_compile_definitions(TEOAE_COVERAGE)
add_link_options(--coverage -Wl,--wrap=raise)
add_library(coverage_dump STATIC ${CMAKE_CURRENT_LIST_DIR}/coverage_dump.cpp)
link_libraries(coverage_dump)
