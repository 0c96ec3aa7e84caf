#pragma once

#include <stdexcept>
#include <string>

namespace kalvon {

// Bad input or a failed file operation. The message is complete and
// user-facing ("Error: ..."), naming the file and line where it applies; the
// command boundary shows it in one box.
class KalvonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The place a message names, " (path, line N)", N counted from 1.
inline std::string whereInFile(const std::string& path, long long line) {
    return " (" + path + ", line " + std::to_string(line) + ")";
}

} // namespace kalvon
