// The process's diagnostic stream: where the loader's warnings, a
// diagnostics run's failure and the server's fatal line are written. It is
// one replaceable handle (a file descriptor, standard error at start);
// replacing it redirects exactly those writes and nothing else.
#pragma once

#include <string_view>

namespace load {

int errStream();
// Makes fd the diagnostic stream; gives the one it replaces.
int setErrStream(int fd);
// Writes all of text to the diagnostic stream in as few writes as it takes;
// false when a write fails.
bool writeErr(std::string_view text);

}  // namespace load
