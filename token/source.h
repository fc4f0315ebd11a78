// Where the TOKEN reader's bytes come from: a file, or bytes in memory.
//
// The reader asks a source for nothing but to move to a byte position and
// read from there (and, for callers that want it, the length): a file and a
// block of memory read alike, so a program reads a file on disk and a test
// or a fuzz target hands it bytes it holds, without writing them out first.
// A source holds one position; it serves one reader at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class tok_source {
public:
    virtual ~tok_source() = default;
    // Moves to byte pos from the start: pos, or -1 (nothing moved) for a
    // negative pos. A position past the end is no failure: reads there
    // give 0 bytes.
    virtual int64_t seek(int64_t pos) = 0;
    // Reads up to len bytes from the position into dst and moves past them:
    // the bytes read (fewer than len where the source ends, 0 past its
    // end), or -1 when the read fails (the position then stays).
    virtual int64_t read(void *dst, size_t len) = 0;
    // The source's length in bytes, or -1 when it can't be had.
    virtual int64_t size() = 0;

    tok_source() = default;
    tok_source(const tok_source &) = delete;
    tok_source &operator=(const tok_source &) = delete;
};

// A file opened for reading only, closed with the source. A seek costs no
// system call: each read is one positioned read (pread) at the position.
class tok_file_source final : public tok_source {
public:
    explicit tok_file_source(const char *path);
    ~tok_file_source() override;
    // Whether the file could be opened; a source that is not open fails
    // every read.
    bool is_open() const { return fd_ >= 0; }
    // The open file's descriptor (-1 when not open), for what a caller asks
    // of the file itself (its identity); the source keeps it.
    int fd() const { return fd_; }

    int64_t seek(int64_t pos) override;
    int64_t read(void *dst, size_t len) override;
    int64_t size() override;

private:
    int fd_ = -1;
    int64_t pos_ = 0;
};

// Bytes in memory, which the caller keeps unchanged while the source is in
// use; the source copies nothing.
class tok_memory_source final : public tok_source {
public:
    explicit tok_memory_source(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    tok_memory_source(const uint8_t *data, size_t size) : bytes_(data, size) {}

    int64_t seek(int64_t pos) override;
    int64_t read(void *dst, size_t len) override;
    int64_t size() override;

private:
    std::span<const uint8_t> bytes_;
    uint64_t pos_ = 0;
};

// Whether name names a folder (the programs refuse one as a file, with
// hint_for_folder's advice, cli.h).
bool is_folder(const char *name);

// A file smaller than this is read whole by tok_file_input (a recording is
// a few tens of kilobytes).
constexpr size_t TOK_WHOLE_FILE_MAX = size_t{1} << 22;

// A file opened once for the reader. An ordinary file smaller than
// TOK_WHOLE_FILE_MAX is read whole, with one read, into the caller's buffer
// (kept from file to file, so that it grows to the largest file once) and
// read from there; any other (larger, not a regular file, grown or shrunk
// since its size was taken, or one whose read stopped short) is read from
// the file where its parts lie. The buffer must outlive the input and stay
// unchanged while its source is in use.
class tok_file_input {
public:
    tok_file_input(const char *path, std::vector<uint8_t> &buffer);
    // Whether the file could be opened.
    bool is_open() const { return file_.is_open(); }
    // Whether the file is a folder: told by the open file, or by its name
    // when it can't be opened or its kind can't be had.
    bool is_folder() const { return folder_; }
    // The open file's descriptor (-1 when not open), for what a caller asks
    // of the file itself.
    int fd() const { return file_.fd(); }
    // Where the reader takes the file's bytes from.
    tok_source &source();

private:
    tok_file_source file_;
    std::optional<tok_memory_source> whole_;
    bool folder_ = false;
};
