/*
 * Asks the host about standard error and switches the other two streams to untranslated bytes; on
 * POSIX both switches do nothing.
 */
#include "console_io.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kelpack {

bool stderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void setStdoutBinary()
{
#ifdef _WIN32
    // Text still buffered has to leave under the old mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void setStdinBinary()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

}  // namespace kelpack
