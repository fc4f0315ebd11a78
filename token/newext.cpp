#include "newext.h"

void newext(std::string &path, const char *ext)
{
    size_t name = path.rfind('/');
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = path.find('.', name);
    if (dot != std::string::npos)
        path.erase(dot);
    path += '.';
    path += ext;
}
