#pragma once
// Output files are written whole or not at all: into a temporary file beside the target,
// renamed over it once complete. Failures raise std::runtime_error naming the file.
#include <functional>
#include <string>

// Raises when path could not be written (its folder is missing or not writable, or it
// names a folder); leaves nothing behind.
void CheckWritable(const std::string& path);
void WriteWhole(const std::string& path, const std::string& content);
// For writers that want a file name of their own (a picture): write fills the temporary
// path given to it.
void WriteWhole(const std::string& path, const std::function<void(const std::string&)>& write);
