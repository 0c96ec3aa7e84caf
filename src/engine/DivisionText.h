#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace kalvon {

inline void appendInt(std::string& s, std::size_t n) {
    char buf[24];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// The status text of division k, prefix + k + suffix. The walk shows one for
// each of millions of divisions, one after another, so the next number is
// counted on in the text itself and the text is made anew only where the
// number gains a digit or jumps.
class DivisionText {
public:
    DivisionText(std::string prefix, std::string suffix) : prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

    const std::string& of(std::size_t k) {
        if (k != shown_ + 1 || !countOn()) make(k);
        shown_ = k;
        return text_;
    }

private:
    // Adds one to the number in the text; false when it needs another digit
    // (the text is then made anew).
    bool countOn() {
        if (text_.empty()) return false;
        for (std::size_t at = prefix_.size() + digits_; at-- > prefix_.size();) {
            if (text_[at] != '9') {
                ++text_[at];
                return true;
            }
            text_[at] = '0';
        }
        return false;
    }

    void make(std::size_t k) {
        text_.assign(prefix_);
        appendInt(text_, k);
        digits_ = text_.size() - prefix_.size();
        text_ += suffix_;
    }

    const std::string prefix_, suffix_;
    std::string text_;
    std::size_t digits_ = 0;
    std::size_t shown_ = 0; // the number in the text, 0 before the first
};

} // namespace kalvon
