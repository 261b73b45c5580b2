// outfile.cpp -- whole files or none: temporary names renamed into place.
#include "tools/outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

void tool_files_begin(void) { signal(SIGXFSZ, SIG_IGN); }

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

bool tool_out_open(tool_outfile *f, const std::string &path) {
    f->path = path;
    f->temp = path + ".part";
    f->bytes = 0;
    f->error = 0;
    f->fd = open(f->temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
            // take back the part of this record that got through.
            int error = n < 0 ? errno : ENOSPC;
            if (ftruncate(f->fd, off_t(f->bytes)) != 0 || lseek(f->fd, off_t(f->bytes), SEEK_SET) < 0)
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
    ok = ok && (std::rename(f->temp.c_str(), f->path.c_str()) == 0 || tool_out_fail(f, errno));
    if (!ok) unlink(f->temp.c_str());
    return ok;
}

void tool_out_discard(tool_outfile *f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
    if (!f->temp.empty()) unlink(f->temp.c_str());
}

std::string tool_out_reason(const tool_outfile *f) { return f->error ? std::strerror(f->error) : ""; }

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
