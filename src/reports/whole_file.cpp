#include "reports/whole_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kMostLinks = 40; // as the kernel allows in one name
constexpr std::chrono::seconds kReaderWait{10};
const char* const kStandardOutput = "-";

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error("cannot write \"" + path + "\": " + why);
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a name leads, its symbolic links followed, even to a file not there yet.
std::string Resolved(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), target, sizeof target);
        if (length < 0)
            return at; // not a link
        if (size_t(length) == sizeof target)
            Refuse(path, "its link's target is too long");
        const std::string next(target, size_t(length));
        at = next[0] == '/' ? next : Folder(at) + "/" + next;
    }
    Refuse(path, "too many symbolic links");
}

// What a resolved name is for writing.
enum class TTarget { File, Stream };

TTarget TargetOf(const std::string& path, const std::string& resolved) {
    if (path == kStandardOutput)
        return TTarget::Stream;
    struct stat info {};
    if (stat(resolved.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return TTarget::File;
        Refuse(path, std::strerror(errno));
    }
    if (S_ISREG(info.st_mode))
        return TTarget::File;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        return TTarget::Stream;
    Refuse(path, S_ISDIR(info.st_mode) ? "it is a folder"
                                       : "it is neither a file, a FIFO nor a character device");
}

// A new, empty temporary file in folder; its name.
std::string MakeTemporary(const std::string& path, const std::string& folder) {
    std::string name = folder + "/.tamrix-sweep-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
        Refuse(path, std::strerror(errno));
    close(fd);
    return name;
}

[[noreturn]] void Fail(const std::string& path, const std::string& temporary, int error) {
    unlink(temporary.c_str());
    Refuse(path, std::strerror(error));
}

void WriteAll(const std::string& path, int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Refuse(path, std::strerror(n < 0 ? errno : EIO));
        done += size_t(n);
    }
}

// Into a FIFO, a device or standard output: written as it stands, nothing made or renamed.
void WriteStream(const std::string& path, const std::string& resolved, const std::string& content) {
    if (path == kStandardOutput) {
        std::fflush(stdout); // after what stdio holds of it
        WriteAll(path, STDOUT_FILENO, content);
        return;
    }
    // A FIFO without a reader would hold the open, and the run's end with it, for ever:
    // a reader gets kReaderWait to come, then it is a write that failed. Once open, the
    // writing itself may wait for the reader.
    const auto giveUp = std::chrono::steady_clock::now() + kReaderWait;
    int fd = -1;
    while ((fd = open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)) < 0 &&
           errno == ENXIO && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0)
        Refuse(path, errno == ENXIO ? "nothing reads it" : std::strerror(errno));
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        Refuse(path, std::strerror(error));
    }
    try {
        WriteAll(path, fd, content);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0)
        Refuse(path, std::strerror(errno));
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace

void CheckWritable(const std::string& path) {
    if (path.empty())
        throw std::runtime_error("cannot write a file without a name");
    if (path == kStandardOutput)
        return;
    const std::string resolved = Resolved(path);
    if (TargetOf(path, resolved) == TTarget::Stream) {
        if (access(resolved.c_str(), W_OK) != 0)
            Refuse(path, std::strerror(errno));
        return;
    }
    unlink(MakeTemporary(path, Folder(resolved)).c_str());
}

bool Rewritable(const std::string& path) {
    return TargetOf(path, Resolved(path)) == TTarget::File;
}

void WriteWhole(const std::string& path, const std::function<void(const std::string&)>& write) {
    const std::string resolved = path == kStandardOutput ? path : Resolved(path);
    const bool stream = TargetOf(path, resolved) == TTarget::Stream;
    // A stream gets the finished file's bytes; there is no folder beside it to use.
    const std::string temporary =
        MakeTemporary(path, stream ? TemporaryFolder() : Folder(resolved));
    try {
        write(temporary);
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    if (stream) {
        std::ifstream in(temporary, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        unlink(temporary.c_str());
        WriteStream(path, resolved, content);
        return;
    }
    // Readable as any output file is; mkstemp makes it private.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (rename(temporary.c_str(), resolved.c_str()) != 0)
        Fail(path, temporary, errno);
}

void WriteWhole(const std::string& path, const std::string& content) {
    const std::string resolved = path == kStandardOutput ? path : Resolved(path);
    if (TargetOf(path, resolved) == TTarget::Stream) {
        WriteStream(path, resolved, content);
        return;
    }
    WriteWhole(path, [&](const std::string& temporary) {
        FILE* file = std::fopen(temporary.c_str(), "w");
        if (!file)
            Fail(path, temporary, errno);
        // On disk before the rename, so that a crash never leaves an empty report.
        const bool written = std::fwrite(content.data(), 1, content.size(), file) ==
                                 content.size() &&
                             std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        const int error = errno;
        if (std::fclose(file) != 0 || !written)
            Fail(path, temporary, written ? errno : error);
    });
}
