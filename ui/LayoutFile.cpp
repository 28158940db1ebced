#include "ui/LayoutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/CheckedFile.h"

const char* const layoutFileName = "imgui.ini";

LayoutRead readLayoutFile(const std::string& path) {
    LayoutRead result;
    ut::CheckedFile file(path, ut::layoutFile);
    if (file.isOpen()) file.readAll(result.bytes);
    result.why = file.why();
    result.missing = file.missing();
    if (!result.why.empty()) result.bytes.clear();
    if (result.missing) result.why.clear();
    result.bytes = withoutTableEntries(result.bytes);
    return result;
}

std::string withoutTableEntries(const std::string& text) {
    std::string kept;
    bool inTable = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::size_t first = text.find_first_not_of(" \t", start);
        if (first < end && text[first] == '[') inTable = text.compare(first, 7, "[Table]") == 0;
        if (!inTable) kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

namespace {

std::string systemError(int error) { return std::strerror(error); }

// The file a write replaces: the name itself, or the regular file a symbolic link leads to.
// Empty, with `why`, when the name is not to be written.
std::string writtenPath(const std::string& path, struct stat& existing, bool& exists, std::string& why) {
    exists = false;
    if (path.empty() || path.find('\0') != std::string::npos) {
        why = "the name is not a file name";
        return "";
    }
    if (::stat(path.c_str(), &existing) != 0) {
        // A link to nothing is replaced like a missing file.
        if (errno == ENOENT) return path;
        why = systemError(errno);
        return "";
    }
    exists = true;
    if (S_ISDIR(existing.st_mode)) {
        why = "it is a folder";
        return "";
    }
    if (!S_ISREG(existing.st_mode)) {
        why = "it is no regular file";
        return "";
    }
    // A file the writer may not write stays as it is, as it would for a write in place: a player
    // may make it read-only to keep a layout.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        why = systemError(errno);
        return "";
    }
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            why = systemError(errno);
            return "";
        }
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    return path;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(wrote);
    }
    return true;
}

} // namespace

std::string writeLayoutFile(const std::string& path, const std::string& bytes) {
    struct stat existing {};
    bool exists = false;
    std::string why;
    const std::string target = writtenPath(path, existing, exists, why);
    if (target.empty()) return why;

    // A name of this process's own beside the file: created new, it can be nothing else.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = target + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99)) return systemError(errno);
    }
    bool written = writeAll(fd, bytes);
    int error = errno;
    if (written && exists) {
        // The file replaced keeps its owner and permissions, where the system lets them be kept.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Another user's file becomes the writer's: its permissions are still kept.
        }
        ::fchmod(fd, existing.st_mode & 07777);
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return systemError(error);
    }
    return "";
}

std::string shownLayoutPath(const std::string& path) {
    std::string shown = path;
    if (!path.empty() && path[0] != '/') {
        char folder[PATH_MAX];
        if (::getcwd(folder, sizeof folder)) shown = std::string(folder) + "/" + path;
    }
    return ut::shownPath(shown);
}

std::string layoutReadWarning(const std::string& path, const std::string& why) {
    return "Unable to read the interface layout file \"" + shownLayoutPath(path) + "\": " + why +
           "; using the default layout";
}

std::string layoutWriteWarning(const std::string& path, const std::string& why) {
    return "Unable to save the interface layout file \"" + shownLayoutPath(path) + "\": " + why +
           "; this run's window layout is not kept";
}
