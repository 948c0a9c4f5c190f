#pragma once
// Unix stream sockets for the link: one that listens on an abstract name (the kernel's
// own namespace, which needs no file and so leaves none behind on any way out, and is no
// network interface), and connecting to a name that may be abstract or a file. Each fd
// is owned by a UniqueFd.
#include "platform/unique_fd.h"

#include <string>

// Listens on the abstract name (given without its leading NUL); an invalid fd with errno
// set (EADDRINUSE when it is taken).
UniqueFd ListenAbstract(const std::string& name);
// Connects to the abstract name, else to the file of that name; an invalid fd with errno.
UniqueFd ConnectUnix(const std::string& name);
