// outfile.cpp -- whole files or none: temporary names renamed into place.
#include "tools/outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

void tool_files_begin(void) { signal(SIGXFSZ, SIG_IGN); }

namespace {

volatile std::sig_atomic_t tool_stop_signal = 0;
void tool_on_stop(int sig) { tool_stop_signal = sig; }

int tool_stdout_error = 0;  // errno of the first failed write to the standard output

}  // namespace

// The handler is reset after the first signal, so a second one ends the
// process at once (leaving only temporary files behind).
void tool_stops_begin(void) {
    struct sigaction sa = {};
    sa.sa_handler = tool_on_stop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int tool_stop_requested(void) { return tool_stop_signal; }

bool tool_out_place(const std::string &path, std::string *target, bool *direct, std::string *why) {
    struct stat st;
    *direct = false;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {  // a new file
            *target = path;
            return true;
        }
        *why = std::strerror(errno);
        return false;
    }
    std::string at = path;
    if (S_ISLNK(st.st_mode)) {
        // Followed to what it names; /dev/stdout, say, leads to a pipe that
        // has no name of its own, so the kind is asked of the link itself.
        if (stat(path.c_str(), &st) != 0) {
            *why = errno == ENOENT ? "a symbolic link to nothing"
                   : errno == ELOOP ? "a loop of symbolic links"
                                    : std::strerror(errno);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            char *real = realpath(path.c_str(), nullptr);
            if (!real) {
                *why = std::strerror(errno);
                return false;
            }
            at = real;
            std::free(real);
        }
    }
    if (S_ISREG(st.st_mode)) {
        *target = at;
        return true;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
        *target = path;
        *direct = true;
        return true;
    }
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a file, a device or a pipe";
    return false;
}

bool tool_folder_ready(const std::string &dir, std::string *why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    // Permissions say little (root passes them, read-only mounts do not), so
    // the proof is a file actually created.
    const std::string probe = dir + "/.velmora7-probe-" + std::to_string(getpid());
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool tool_out_open(tool_outfile *f, const std::string &path, int32_t needs) {
    f->path = path;
    f->bytes = 0;
    f->error = 0;
    f->refusal.clear();
    f->temp.clear();
    f->fd = -1;
    if (!tool_out_place(path, &f->target, &f->direct, &f->refusal)) return false;
    if (f->direct) {
        if (needs & TOOL_OUT_REWRITES) {
            f->refusal = "not a regular file, and this file's header is written last, at its start";
            return false;
        }
        f->fd = open(f->target.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        // A new file of our own: whatever a stopped run left under the
        // temporary name goes, and a link put there is not followed.
        const std::string temp = f->target + ".part";
        unlink(temp.c_str());
        f->fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (f->fd >= 0) f->temp = temp;  // only ours is ever removed
    }
    if (f->fd < 0) f->error = errno;
    return f->fd >= 0;
}

static bool tool_out_fail(tool_outfile *f, int error) {
    if (!f->error) f->error = error ? error : EIO;
    return false;
}

bool tool_out_write(tool_outfile *f, const void *data, size_t size) {
    if (f->fd < 0 || f->error) return tool_out_fail(f, EBADF);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(f->fd, p + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A short write is the first sign of a full disk or the size limit:
            // take back the part of this record that got through (a device or
            // a pipe cannot take anything back).
            int error = n < 0 ? errno : ENOSPC;
            if (!f->direct &&
                (ftruncate(f->fd, off_t(f->bytes)) != 0 || lseek(f->fd, off_t(f->bytes), SEEK_SET) < 0))
                error = errno;
            return tool_out_fail(f, error);
        }
    }
    f->bytes += size;
    return true;
}

bool tool_out_rewrite(tool_outfile *f, uint64_t offset, const void *data, size_t size) {
    if (f->fd < 0 || offset + size > f->bytes) return tool_out_fail(f, EINVAL);
    ssize_t n;
    do {
        n = pwrite(f->fd, data, size, off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(size)) return tool_out_fail(f, n < 0 ? errno : ENOSPC);
    return true;
}

bool tool_out_commit(tool_outfile *f) {
    if (f->fd < 0) return tool_out_fail(f, EBADF);
    int fd = f->fd;
    f->fd = -1;
    // An earlier failed write is the caller's to judge: what is in the file is
    // whole either way. Only a failure here makes the file unusable.
    bool ok = close(fd) == 0 || tool_out_fail(f, errno);
    if (f->direct) return ok;
    ok = ok && (std::rename(f->temp.c_str(), f->target.c_str()) == 0 || tool_out_fail(f, errno));
    if (!ok) unlink(f->temp.c_str());
    return ok;
}

void tool_out_discard(tool_outfile *f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
    if (!f->temp.empty()) unlink(f->temp.c_str());
}

std::string tool_out_reason(const tool_outfile *f) {
    if (!f->refusal.empty()) return f->refusal;
    return f->error ? std::strerror(f->error) : "";
}

bool tool_print(const char *text) {
    if (tool_stdout_error) return false;
    errno = 0;
    if (std::fputs(text, stdout) >= 0) return true;
    tool_stdout_error = errno ? errno : EIO;
    return false;
}

bool tool_print(const std::string &text) { return tool_print(text.c_str()); }

bool tool_print_done(void) {
    if (tool_stdout_error) return false;
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    tool_stdout_error = errno ? errno : EIO;
    return false;
}

std::string tool_stdout_reason(void) { return std::strerror(tool_stdout_error ? tool_stdout_error : EIO); }

bool tool_write_file(const std::string &path, const void *data, size_t size, std::string *why) {
    tool_outfile f;
    bool ok = tool_out_open(&f, path) && tool_out_write(&f, data, size);
    if (ok) {
        ok = tool_out_commit(&f);
    } else {
        tool_out_discard(&f);
    }
    if (!ok) *why = tool_out_reason(&f);
    return ok;
}
