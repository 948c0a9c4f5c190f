#include "reports/whole_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Where a name leads: a file (perhaps not there yet), or one of this process's open
// descriptors (/dev/stdout, /dev/fd/N), which is written into as it was opened.
struct Destination {
    std::string path;
    int descriptor = -1;
};

// The descriptor a name stands for when it is one of this process's /proc/PID/fd entries
// (/dev/fd and /proc/self lead there), else -1.
int DescriptorNamed(const std::string& at) {
    const size_t slash = at.rfind('/');
    const std::string number = slash == std::string::npos ? at : at.substr(slash + 1);
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    char folder[PATH_MAX];
    if (!realpath(Folder(at).c_str(), folder))
        return -1;
    const std::string own = "/proc/" + std::to_string(getpid());
    const std::string real = folder;
    const bool ours = real == own + "/fd" ||
                      (real.rfind(own + "/task/", 0) == 0 && real.ends_with("/fd"));
    return ours ? std::stoi(number) : -1;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks): a link in a sticky
// folder that everyone may write is followed only when it is the caller's own or the
// folder owner's; otherwise another user could aim the caller's write anywhere.
void CheckFollowable(const std::string& path, const std::string& link) {
    struct stat linkInfo {}, folderInfo {};
    if (lstat(link.c_str(), &linkInfo) != 0 || stat(Folder(link).c_str(), &folderInfo) != 0)
        return; // gone meanwhile: the write finds out itself
    const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
    if (shared && linkInfo.st_uid != geteuid() && linkInfo.st_uid != folderInfo.st_uid)
        Refuse(path, "the link \"" + link + "\" belongs to another user (uid " +
                         std::to_string(linkInfo.st_uid) + ") in the shared folder \"" +
                         Folder(link) + "\", and is not followed");
}

// The parts of a name between its slashes, in order.
std::deque<std::string> Parts(const std::string& name) {
    std::deque<std::string> parts;
    for (size_t start = 0; start <= name.size();) {
        const size_t slash = std::min(name.find('/', start), name.size());
        if (slash > start)
            parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Where a name leads, even to a file not there yet: each part walked as the kernel walks
// it, every symbolic link met on the way (among the folders too) checked and followed.
// What is walked holds no link, so ".." is the folder above it.
Destination Resolved(const std::string& path) {
    std::deque<std::string> pending = Parts(path);
    std::string at = path[0] == '/' ? "" : "."; // "" is the root
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            const bool above = at == "." || at == ".." || at.ends_with("/..");
            at = above ? at + "/.." : (at.empty() ? at : Folder(at) == "/" ? "" : Folder(at));
            continue;
        }
        const std::string next = at + "/" + part;
        if (pending.empty())
            if (const int descriptor = DescriptorNamed(next); descriptor >= 0)
                return {next, descriptor};
        char target[PATH_MAX];
        const ssize_t length = readlink(next.c_str(), target, sizeof target);
        if (length < 0) {
            at = next; // not a link, or not there yet
            continue;
        }
        if (size_t(length) == sizeof target)
            Refuse(path, "its link's target is too long");
        if (++hops > kMostLinks)
            Refuse(path, "too many symbolic links");
        CheckFollowable(path, next);
        const std::string to(target, size_t(length));
        std::deque<std::string> followed = Parts(to);
        pending.insert(pending.begin(), followed.begin(), followed.end());
        if (to[0] == '/')
            at = "";
    }
    return {at.empty() ? "/" : at};
}

Destination DestinationOf(const std::string& path) {
    return path == kStandardOutput ? Destination{path, STDOUT_FILENO} : Resolved(path);
}

// What a resolved name is for writing.
enum class TTarget { File, Stream };

TTarget TargetOf(const std::string& path, const Destination& to) {
    struct stat info {};
    if (to.descriptor >= 0) {
        if (fstat(to.descriptor, &info) != 0)
            Refuse(path, std::strerror(errno));
        if (S_ISDIR(info.st_mode))
            Refuse(path, "it is a folder");
        return TTarget::Stream; // a pipe, a device, or a file as the shell opened it
    }
    if (stat(to.path.c_str(), &info) != 0) {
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

// Into a FIFO, a device or a descriptor: written as it stands, nothing made or renamed.
void WriteStream(const std::string& path, const Destination& to, const std::string& content) {
    if (to.descriptor >= 0) {
        if (to.descriptor == STDOUT_FILENO)
            std::fflush(stdout); // after what stdio holds of it
        WriteAll(path, to.descriptor, content);
        return;
    }
    // A FIFO without a reader would hold the open, and the run's end with it, for ever:
    // a reader gets kReaderWait to come, then it is a write that failed. Once open, the
    // writing itself may wait for the reader.
    const auto giveUp = std::chrono::steady_clock::now() + kReaderWait;
    int fd = -1;
    while ((fd = open(to.path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)) < 0 &&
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
    const Destination to = DestinationOf(path);
    if (TargetOf(path, to) == TTarget::Stream) {
        if (to.descriptor < 0 && access(to.path.c_str(), W_OK) != 0)
            Refuse(path, std::strerror(errno));
        return;
    }
    unlink(MakeTemporary(path, Folder(to.path)).c_str());
}

bool Rewritable(const std::string& path) {
    const Destination to = DestinationOf(path);
    return TargetOf(path, to) == TTarget::File;
}

std::string OutputIdentity(const std::string& path) {
    try {
        const Destination to = DestinationOf(path);
        if (to.descriptor >= 0)
            return "descriptor " + std::to_string(to.descriptor);
        char folder[PATH_MAX];
        if (!realpath(Folder(to.path).c_str(), folder))
            return to.path;
        const size_t slash = to.path.rfind('/');
        return std::string(folder) + "/" +
               (slash == std::string::npos ? to.path : to.path.substr(slash + 1));
    } catch (const std::runtime_error&) {
        return path; // refused later, with the reason
    }
}

bool NamesStandardOutput(const std::string& path) {
    return OutputIdentity(path) == OutputIdentity(kStandardOutput);
}

void WriteWhole(const std::string& path, const std::function<void(const std::string&)>& write) {
    const Destination to = DestinationOf(path);
    const bool stream = TargetOf(path, to) == TTarget::Stream;
    // A stream gets the finished file's bytes; there is no folder beside it to use.
    const std::string temporary =
        MakeTemporary(path, stream ? TemporaryFolder() : Folder(to.path));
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
        WriteStream(path, to, content);
        return;
    }
    // Readable as any output file is; mkstemp makes it private.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    if (rename(temporary.c_str(), to.path.c_str()) != 0)
        Fail(path, temporary, errno);
}

void WriteWhole(const std::string& path, const std::string& content) {
    const Destination to = DestinationOf(path);
    if (TargetOf(path, to) == TTarget::Stream) {
        WriteStream(path, to, content);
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
