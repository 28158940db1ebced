#include "engine/CheckedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ut {

namespace {

// Length of the UTF-8 sequence at `at`, 0 when none starts there (overlong forms and surrogates
// are none, as Python's decoder has it).
std::size_t utf8Length(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else return 0;
    if (at + n > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return n;
}

std::string sizeText(long long bytes) {
    if (bytes % (1LL << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

} // namespace

std::string tooLargeText(const FileKind& kind) {
    return std::string("larger than any ") + kind.name + " file (the limit is " + sizeText(kind.maxBytes) + ")";
}

std::string shownPath(const std::string& path) {
    std::string shown;
    for (std::size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
            ++i;
            continue;
        }
        const std::size_t n = c >= 0x80 ? utf8Length(path, i) : 0;
        if (n) {
            shown.append(path, i, n);
            i += n;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

void checkPathArgument(const std::string& path, const char* parameter) {
    if (path.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string(parameter) + ": embedded null character");
}

CheckedFile::CheckedFile(const std::string& path, const FileKind& kind) : kind(kind) {
    if (path.find('\0') != std::string::npos) {
        refuse("its name holds a NUL byte");
        return;
    }
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may do
    // anything when opened.
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) {
        fail(errno);
        return;
    }
    if (!acceptable(before)) return;
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(errno);
        return;
    }
    // The name may name another file by now; what counts is the file opened. O_NONBLOCK stays:
    // regular files ignore it, and the few that would make a read wait (/proc/kmsg) fail instead.
    const bool known = ::fstat(fd, &status) == 0;
    const int error = errno;
    if (!known || !acceptable(status)) {
        ::close(fd);
        fd = -1;
        if (!known) fail(error);
    }
}

CheckedFile::~CheckedFile() {
    if (fd >= 0) ::close(fd);
}

bool CheckedFile::acceptable(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) refuse("it is a folder");
    else if (!S_ISREG(info.st_mode)) refuse("it is no regular file");
    else if (info.st_size > kind.maxBytes) {
        large = true;
        refuse("it is " + std::to_string(info.st_size) + " bytes, " + tooLargeText(kind));
    }
    return reason.empty();
}

void CheckedFile::refuse(std::string why) {
    reason = std::move(why);
    checkRefused = true;
}

void CheckedFile::fail(int error) {
    reason = std::strerror(error);
    checkRefused = false;
    absent = error == ENOENT;
}

std::size_t CheckedFile::read(void* data, std::size_t size) {
    if (fd < 0 || !reason.empty() || size == 0) return 0;
    const long long room = kind.maxBytes - position;
    // At the bound a read more tells whether the file goes on (a block of them: some kernel files
    // read only in multiples of 8 bytes).
    char probe[512];
    const bool probing = room <= 0;
    void* into = probing ? probe : data;
    const std::size_t want = probing ? sizeof probe : std::min<std::size_t>(size, std::size_t(room));
    ssize_t got;
    do got = ::read(fd, into, want);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        refuse("it could not be read");
        return 0;
    }
    if (probing) {
        if (got > 0) {
            large = true;
            refuse("it reads as more than " + std::to_string(kind.maxBytes) + " bytes, " + tooLargeText(kind));
        }
        return 0;
    }
    position += got;
    return std::size_t(got);
}

template <class Bytes>
bool CheckedFile::readAll(Bytes& bytes) {
    if (fd < 0) return false;
    // The size told first, and a byte more, which a file of that size does not give; a file that
    // goes on is read in blocks twice as large each time, up to the bound.
    constexpr long long block = 1 << 16;
    std::size_t want = std::size_t(std::min(std::max(std::max<long long>(status.st_size, 0) + 1, block), kind.maxBytes));
    std::size_t total = 0;
    for (;;) {
        const std::size_t start = bytes.size();
        bytes.resize(start + want);
        const std::size_t got = read(&bytes[start], want);
        bytes.resize(start + got);
        if (got == 0) break;
        total += got;
        if (got < want) {
            // Most likely the end: a small read tells, before room is made for more.
            char more[4096];
            const std::size_t extra = read(more, sizeof more);
            if (extra == 0) break;
            bytes.insert(bytes.end(), more, more + extra);
            total += extra;
        }
        const long long room = std::max<long long>(1, kind.maxBytes - position);
        want = std::size_t(std::min<long long>(room, std::max<long long>(total, block)));
    }
    return reason.empty();
}

template bool CheckedFile::readAll(std::string&);
template bool CheckedFile::readAll(std::vector<unsigned char>&);

namespace {

CheckedFile& fileOf(SDL_RWops* context) { return *static_cast<CheckedFile*>(context->hidden.unknown.data1); }

} // namespace

SDL_RWops* CheckedFile::rwops() {
    SDL_RWops* ops = SDL_AllocRW();
    if (!ops) return nullptr;
    ops->type = SDL_RWOPS_UNKNOWN;
    ops->hidden.unknown.data1 = this;
    // No more than the bound: a loader that reads the whole size at once reads no further.
    ops->size = [](SDL_RWops* context) -> Sint64 {
        CheckedFile& file = fileOf(context);
        struct stat now;
        if (::fstat(file.fd, &now) != 0) return SDL_SetError("%s", std::strerror(errno));
        return Sint64(std::min<long long>(now.st_size, file.kind.maxBytes));
    };
    ops->seek = [](SDL_RWops* context, Sint64 offset, int whence) -> Sint64 {
        CheckedFile& file = fileOf(context);
        const int from = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
        const off_t at = ::lseek(file.fd, off_t(offset), from);
        if (at < 0) return SDL_SetError("%s", std::strerror(errno));
        file.position = at;
        return Sint64(at);
    };
    ops->read = [](SDL_RWops* context, void* data, size_t size, size_t count) -> size_t {
        if (size == 0 || count == 0) return 0;
        if (count > SIZE_MAX / size) count = SIZE_MAX / size;
        CheckedFile& file = fileOf(context);
        const std::size_t total = size * count;
        std::size_t done = 0;
        while (done < total) {
            const std::size_t got = file.read(static_cast<char*>(data) + done, total - done);
            if (got == 0) break;
            done += got;
        }
        if (done < total && !file.reason.empty()) SDL_SetError("%s", file.reason.c_str());
        return done / size;
    };
    ops->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t {
        SDL_SetError("the file is open for reading only");
        return 0;
    };
    ops->close = [](SDL_RWops* context) -> int {
        SDL_FreeRW(context);
        return 0;
    };
    return ops;
}

} // namespace ut
