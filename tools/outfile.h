// outfile.h -- whole files or none, for every tool that writes files.
//
// A file is written under a temporary name in its own folder (its name with
// ".part" added) and renamed into place only when it is complete, so a file
// under its final name is always whole. A write that fails leaves the file as
// it was before that write: a file made of whole records (log lines, audio
// buffers) stays whole up to the last record written.
//
// Only a regular file is ever replaced. A symbolic link is followed: the file
// it points to is replaced whole (its temporary beside it, where a rename
// works) and the link stays. A device or a pipe (/dev/null, /dev/stdout, a
// FIFO) is written to directly, without a temporary, since there is nothing
// to replace; a failed write there is still a failure. A directory, a socket,
// a link to nothing or a loop of links is refused.
//
// Writes beyond the file size limit (ulimit -f) normally kill the process with
// SIGXFSZ; tool_files_begin makes them fail like any other write instead, so
// the tool can say which file and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct tool_outfile {
    int fd = -1;
    std::string path;    // the name asked for
    std::string target;  // the regular file replaced (path, or where its link points)
    std::string temp;    // where the bytes go until the file is complete; "" when direct
    bool direct = false;  // a device or a pipe, written as it comes
    uint64_t bytes = 0;  // written so far, all of them whole writes
    int error = 0;       // errno of the first failure, 0 when none
    std::string refusal;  // why the name cannot be written to, where errno does not say
};

// Once at start: failed writes return an error instead of raising SIGXFSZ.
void tool_files_begin(void);

// Ctrl-C and SIGTERM: from this call on they only ask the tool to stop at its
// next whole file or frame (tool_stop_requested); a second one ends the
// process at once. Tools that let SDL turn SIGINT into a key press (a window)
// do not call it.
void tool_stops_begin(void);
// The signal that asked the tool to stop, or 0.
int tool_stop_requested(void);

// What writing to path means: a regular file to replace (*target, the file
// itself or where its links lead), or a device or pipe written directly
// (*direct). false with the reason in *why for names that cannot be written:
// a directory, a socket, a link to nothing, a loop of links.
bool tool_out_place(const std::string &path, std::string *target, bool *direct, std::string *why);

// Creates the folder if needed and proves that a file can be created in it.
// false with the reason in *why.
bool tool_folder_ready(const std::string &dir, std::string *why);

// Outputs that are finished by writing again at their start (a header that
// is known only at the end): they need a regular file, and refuse a device or
// a pipe before any work is done.
constexpr int32_t TOOL_OUT_REWRITES = 1;

// false (with f->error or f->refusal set) when the file cannot be created or
// the name cannot be written to (see tool_out_place).
bool tool_out_open(tool_outfile *f, const std::string &path, int32_t needs = 0);
// Appends size bytes; on failure cuts the file back to where it was.
bool tool_out_write(tool_outfile *f, const void *data, size_t size);
// Overwrites bytes already written (a header that is known only at the end).
bool tool_out_rewrite(tool_outfile *f, uint64_t offset, const void *data, size_t size);
// Closes the file and renames it into place, even after a failed write (the
// file then holds the writes before it); when this fails the file is removed.
bool tool_out_commit(tool_outfile *f);
// Closes and removes the temporary file; nothing appears under the final name.
void tool_out_discard(tool_outfile *f);
// The first failure in words ("No space left on device"), "" when none.
std::string tool_out_reason(const tool_outfile *f);

// The standard output, for summaries, traces, digests and help texts. Once a
// write fails (a full disk, a closed reader) every later call answers false
// and tool_stdout_reason says why. tool_print buffers as stdio does;
// tool_print_done sends what is buffered and tells whether all of it went out.
bool tool_print(const char *text);
bool tool_print(const std::string &text);
bool tool_print_done(void);
std::string tool_stdout_reason(void);

// A whole file of size bytes at path, or none. false with the reason in *why.
bool tool_write_file(const std::string &path, const void *data, size_t size, std::string *why);
