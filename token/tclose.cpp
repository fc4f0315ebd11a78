// tclose: free a TOKEN file's record, closing the file topen(path) opened.
#include "token.h"

void tclose(token_file *tf)
{
    delete tf;
}
