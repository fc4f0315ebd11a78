// The one rule of the tests that need a browser. A browser script
// (tests/html) ends with status 77 where no browser runs here (no
// Selenium, no Chromium or chromedriver, or one that does not start) and
// says why on its first line; the test then reports a skip with that
// reason (GoogleTest's GTEST_SKIP, which ctest shows as skipped), never a
// pass of a browser half that did not run. What the test checked before
// still counts.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "run.h"

constexpr int NO_BROWSER_STATUS = 77;

// Records the running test as skipped, for why.
inline void skip_without_browser(const std::string &why)
{
    GTEST_SKIP() << "no browser here: " << why;
}

// Whether the browser script of r ran in a browser. Where none runs, the
// test is recorded as skipped with the script's reason, and the caller
// returns (every later browser check would be skipped alike).
inline bool browser_ran(const run_result &r)
{
    if (r.status != NO_BROWSER_STATUS)
        return true;
    const std::string said = r.out.empty() ? r.err : r.out;
    skip_without_browser(said.substr(0, said.find('\n')));
    return false;
}
