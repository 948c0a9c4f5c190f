/*
 * Writes output files whole. The content goes into a private temporary file that mkstemp makes in
 * the target's folder; it is flushed, synced and given the mode an ordinary new file would get
 * under the current umask, then renamed over the target. CheckWritable runs the same
 * temporary-file step ahead of time and removes the file at once, so a bad folder is reported
 * before any work is done. Every failure after the temporary file exists unlinks it and raises
 * std::runtime_error naming the target path.
 */
#include "sweep/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the folder part of path: "report.json" gives ".", "/report.json" gives "/", and
// "out/r.json" gives "out".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, empty temporary file beside path; its name.
std::string MakeTemporary(const std::string& path) {
    // The file sits beside the target, so the later rename stays within one file system. mkstemp
    // replaces the six X's in place, which is why the string's own buffer is passed.
    std::string name = Folder(path) + "/.tamrix-sweep-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(errno));
    close(fd);
    return name;
}

[[noreturn]] void Fail(const std::string& path, const std::string& temporary, int error) {
    unlink(temporary.c_str());
    throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(error));
}

} // namespace

void CheckWritable(const std::string& path) {
    struct stat info {};
    if (path.empty())
        throw std::runtime_error("cannot write a file without a name");
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw std::runtime_error("cannot write \"" + path + "\": it is a folder");
    unlink(MakeTemporary(path).c_str());
}

void WriteWhole(const std::string& path, const std::function<void(const std::string&)>& write) {
    const std::string temporary = MakeTemporary(path);
    try {
        write(temporary);
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    // Readable as any output file is; mkstemp makes it private.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old mask is put straight back. With a mask of
    // 022, 0666 & ~022 gives 0644.
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (rename(temporary.c_str(), path.c_str()) != 0)
        Fail(path, temporary, errno);
}

void WriteWhole(const std::string& path, const std::string& content) {
    WriteWhole(path, [&](const std::string& temporary) {
        FILE* file = std::fopen(temporary.c_str(), "w");
        if (!file)
            Fail(path, temporary, errno);
        // On disk before the rename, so that a crash never leaves an empty report.
        const bool written = std::fwrite(content.data(), 1, content.size(), file) ==
                                 content.size() &&
                             std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        // errno is saved before fclose, which may overwrite it. A failed write reports its own
        // error; otherwise the error from fclose is reported.
        const int error = errno;
        if (std::fclose(file) != 0 || !written)
            Fail(path, temporary, written ? errno : error);
    });
}
