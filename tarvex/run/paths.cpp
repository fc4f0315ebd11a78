#include "run/paths.h"

#include <algorithm>

output_paths::output_paths()
{
    std::error_code ec;
    cwd_ = std::filesystem::current_path(ec);
}

std::string output_paths::key(const std::string &path) const
{
    return (cwd_ / path).lexically_normal().string();
}

const char *output_paths::name(const std::string &path, const char *what)
{
    if (const char *other = owner(path))
        return other;
    named_.emplace_back(path, what);
    keys_.push_back(key(path));
    return nullptr;
}

const char *output_paths::owner(const std::string &path) const
{
    const auto at = std::find(keys_.begin(), keys_.end(), key(path));
    return at == keys_.end() ? nullptr : named_[static_cast<size_t>(at - keys_.begin())].second;
}
