// Texts the review page sets aside on disk as the run goes (spill.cpp): each
// record a number and a few texts, read back in their order when the page
// is written, so that the page's memory does not grow with its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class spill {
public:
    spill() = default;
    ~spill();
    spill(const spill &) = delete;
    spill &operator=(const spill &) = delete;

    // Makes the file, without a name (it leaves nothing behind however the
    // program ends), in folder: 0, or the errno of the failure.
    int create(const std::string &folder);
    // A record: its number and its texts.
    void add(uint32_t key, std::initializer_list<std::string_view> texts);
    // The records added.
    size_t size() const { return count_; }

    // Reads the records back from the first, one per call: false after the
    // last, or when the file can't be read (error()).
    bool next(uint32_t &key, std::vector<std::string> &texts);
    // A column instead of records: bytes at the end of the file, as they
    // are (not mixed with add's records), read back a piece at a time,
    // appended to out: false after the last piece, or when the file can't
    // be read (error()).
    void put(std::string_view bytes);
    bool next_piece(std::string &out);
    // 0, or the errno of the first write or read that failed.
    int error() const { return error_; }

private:
    void flush();
    void start_reading();
    bool fill(size_t n); // at least n bytes unread in in_, from the file
    int fd_ = -1;
    int error_ = 0;
    size_t count_ = 0;
    std::string out_; // records not yet written
    bool reading_ = false;
    std::string in_; // records read and not yet taken
    size_t at_ = 0;  // the first byte of in_ not taken
};
