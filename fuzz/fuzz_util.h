// Shared by the fuzz targets: a private scratch directory and writing an
// input into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A directory of this process's own, made on first use and removed at exit.
const std::string &fuzz_dir();
bool fuzz_write(const std::string &path, const uint8_t *data, size_t size);
