#include "ui/LayoutFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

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
    return result;
}

namespace {

// Dear ImGui then hands the entry's lines to no one, as it does for a type it has no handler for.
void* noTableEntry(ImGuiContext*, ImGuiSettingsHandler*, const char*) { return nullptr; }

} // namespace

void refuseTableEntries(ImGuiContext& context) {
    // Looked up as Dear ImGui looks up the type of each entry it reads: by the hash of its name.
    const ImGuiID table = ImHashStr("Table");
    for (ImGuiSettingsHandler& handler : context.SettingsHandlers)
        if (handler.TypeHash == table) handler.ReadOpenFn = noTableEntry;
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
    // Root may write any file: one that no one may write by its mode stays read-only for it too.
    if ((existing.st_mode & 0222) == 0) {
        why = systemError(EACCES);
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

// The new file of a save, beside the file it replaces.
std::string temporaryName(const std::string& target, long long pid, int attempt) {
    return target + "." + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
}

constexpr int attempts = 100;

// The process whose save of the file named `file` left the new file `name`, or 0 where `name` is
// not of that form.
long long leftBy(const std::string& name, const std::string& file) {
    if (name.compare(0, file.size() + 1, file + ".") != 0) return 0;
    long long pid = 0;
    int attempt = 0;
    // Written back as a save writes it, the name is the same only if it is of that form (no sign,
    // blank or leading zero).
    if (std::sscanf(name.c_str() + file.size() + 1, "%9lld-%2d", &pid, &attempt) != 2 || pid <= 0 ||
        attempt < 0 || temporaryName(file, pid, attempt) != name)
        return 0;
    return pid;
}

// Removes the new files of saves of `target` that were killed midway: those of processes that are
// gone. A live process's may be a save under way.
void removeLeftovers(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string file = target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const long long pid = leftBy(entry->d_name, file);
        if (pid == 0 || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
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

    removeLeftovers(target);
    // A name of this process's own beside the file: created new, it can be nothing else.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryName(target, ::getpid(), attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == attempts - 1)) return systemError(errno);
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

namespace {

// `name` in the working folder as it is now: absolute where the folder has a name.
std::string inWorkingFolder(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    char* folder = ::getcwd(nullptr, 0);
    if (!folder) return name;
    std::string path = folder;
    std::free(folder);
    if (path.back() != '/') path += '/';
    return path + name;
}

} // namespace

LayoutRead LayoutFile::read() {
    path_ = inWorkingFolder(layoutFileName);
    LayoutRead result = readLayoutFile(path_);
    refused = result.why;
    return result;
}

std::string LayoutFile::save(const std::string& bytes) {
    std::string why = refused;
    if (why.empty() && (long long)bytes.size() > ut::layoutFile.maxBytes)
        why = "it would be " + std::to_string(bytes.size()) + " bytes, " + ut::tooLargeText(ut::layoutFile);
    if (why.empty()) why = writeLayoutFile(path_, bytes);
    const std::string warning = why.empty() ? "" : layoutWriteWarning(path_, why);
    if (warning == lastWarning) return "";
    lastWarning = warning;
    return warning;
}

std::string shownLayoutPath(const std::string& path) { return ut::shownPath(inWorkingFolder(path)); }

std::string layoutReadWarning(const std::string& path, const std::string& why) {
    return "Unable to read the interface layout file \"" + shownLayoutPath(path) + "\": " + why +
           "; using the default layout";
}

std::string layoutWriteWarning(const std::string& path, const std::string& why) {
    return "Unable to save the interface layout file \"" + shownLayoutPath(path) + "\": " + why +
           "; this run's window layout is not kept";
}
