#pragma once
// Output files are written whole or not at all: into a temporary file beside the target,
// renamed over it once complete. A symbolic link is followed, so the file it points at is
// replaced and the link kept, but only where the kernel would follow it: not another
// user's link in a sticky folder that everyone may write. A target that is not a file (a
// FIFO, a character device such as /dev/null) is written straight into, once; "-" is
// standard output, and a name of this process's open descriptors (/dev/stdout, /dev/fd/N)
// is written into that descriptor, so a pipe gets the bytes and a file the shell opened
// to append to is appended to. Failures raise std::runtime_error naming the file.
#include <functional>
#include <string>

// Raises when path could not be written (its folder is missing or not writable, or it
// names a folder or a node that is neither a FIFO nor a character device); leaves
// nothing behind.
void CheckWritable(const std::string& path);
// Whether path is a file that can be written again and again, each time replacing the
// last (not a stream, which would get every copy).
bool Rewritable(const std::string& path);
void WriteWhole(const std::string& path, const std::string& content);
// What path would write to, as one string: two names with the same identity are one
// output ("-" and /dev/stdout, a link and its file). Never raises.
std::string OutputIdentity(const std::string& path);
// Whether path is this process's standard output, by any name.
bool NamesStandardOutput(const std::string& path);
// For writers that want a file name of their own (a picture): write fills the temporary
// path given to it.
void WriteWhole(const std::string& path, const std::function<void(const std::string&)>& write);
