#pragma once

#include <stdexcept>
#include <string>

namespace kalvon {

// The text with every NUL byte written as the two characters "\0". A message
// quoting a file's bytes (a name run into a zero-filled tail) would otherwise
// end at the first NUL wherever it is read as a C string, as what() is.
inline std::string visibleNuls(std::string text) {
    for (std::size_t i = text.find('\0'); i != std::string::npos; i = text.find('\0', i + 2))
        text.replace(i, 1, "\\0");
    return text;
}

// Bad input or a failed file operation. The message is complete and
// user-facing ("Error: ..."), naming the file and line where it applies; the
// command boundary shows it in one box. A NUL in it shows as "\0", so what()
// is the whole message.
class KalvonError : public std::runtime_error {
public:
    explicit KalvonError(const std::string& message) : std::runtime_error(visibleNuls(message)) {}
    explicit KalvonError(const char* message) : std::runtime_error(message) {}
};

// The place a message names, " (path, line N)", N counted from 1.
inline std::string whereInFile(const std::string& path, long long line) {
    return " (" + path + ", line " + std::to_string(line) + ")";
}

} // namespace kalvon
