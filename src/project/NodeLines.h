#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalvon {

// The lines of a node's .src as a tree run keeps them: a choice, by index,
// among the lines of one text read or made once. The children of a node
// choose among the same text, so a division copies no line however deep the
// tree, and the text is given back with the last node that chooses from it.
// Never changed once made: any thread may read it.
class NodeLines {
public:
    // Every line of `text`, in order.
    explicit NodeLines(std::vector<std::string> text)
        : text_(std::make_shared<const std::vector<std::string>>(std::move(text))) {
        at_.resize(text_->size());
        for (std::size_t k = 0; k < at_.size(); ++k) at_[k] = static_cast<std::uint32_t>(k);
        countBytes();
    }
    // Lines of the text that `from` chooses among, by their places in it
    // (textIndex), in that order.
    NodeLines(const NodeLines& from, std::vector<std::uint32_t> textIndices)
        : text_(from.text_), at_(std::move(textIndices)) {
        countBytes();
    }

    std::size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    const std::string& operator[](std::size_t k) const { return (*text_)[at_[k]]; }
    const std::string& front() const { return (*this)[0]; }
    // Line k's place in the text chosen from, for a choice among the same.
    std::uint32_t textIndex(std::size_t k) const { return at_[k]; }
    // What the lines take in a file: each one and its CR LF.
    std::size_t fileBytes() const { return bytes_; }

private:
    void countBytes() {
        for (const std::uint32_t k : at_) bytes_ += (*text_)[k].size() + 2;
    }

    std::shared_ptr<const std::vector<std::string>> text_;
    std::vector<std::uint32_t> at_;
    std::size_t bytes_ = 0;
};

} // namespace kalvon
