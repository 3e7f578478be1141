// CMake lists the tests by reading their names from standard output on the
// build machine, and takes the CR of a Windows line end as part of a name.
// The test programs therefore write plain LF line ends.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int kStdoutMode = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
