// outfile.h -- whole files or none, for every tool that writes files.
//
// A file is written under a temporary name in its own folder (its name with
// ".part" added) and renamed into place only when it is complete, so a file
// under its final name is always whole. A write that fails leaves the file as
// it was before that write: a file made of whole records (log lines, audio
// buffers) stays whole up to the last record written.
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
    std::string path;    // the final name
    std::string temp;    // where the bytes go until the file is complete
    uint64_t bytes = 0;  // written so far, all of them whole writes
    int error = 0;       // errno of the first failure, 0 when none
};

// Once at start: failed writes return an error instead of raising SIGXFSZ.
void tool_files_begin(void);

// Creates the folder if needed and proves that a file can be created in it.
// false with the reason in *why.
bool tool_folder_ready(const std::string &dir, std::string *why);

// false (with f->error set) when the temporary file cannot be created.
bool tool_out_open(tool_outfile *f, const std::string &path);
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

// A whole file of size bytes at path, or none. false with the reason in *why.
bool tool_write_file(const std::string &path, const void *data, size_t size, std::string *why);
