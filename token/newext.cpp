/*
 * Edits path in place, cutting any old extension before appending the new one.
 */
#include "newext.h"

void newext(std::string &path, const char *ext)
{
    size_t slash = path.rfind('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // In "run.2/S01" the dot at 3 precedes name at 6, so nothing is cut.
    if (dot != std::string::npos && dot > name)
        path.erase(dot);
    path += '.';
    path += ext;
}
