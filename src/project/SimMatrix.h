#pragma once

#include <cassert>
#include <cstddef>
#include <memory>

namespace kalvon {

// The similarity matrix of the current project: N x N singles in one
// contiguous row-major block, indexed 1..N by row id.
class SimMatrix {
public:
    SimMatrix() = default;
    SimMatrix(const SimMatrix& other);
    SimMatrix& operator=(const SimMatrix& other);
    SimMatrix(SimMatrix&&) noexcept = default;
    SimMatrix& operator=(SimMatrix&&) noexcept = default;

    // Drops the old content and sizes the matrix to n x n zeros.
    void resize(int n);
    int size() const { return n_; }
    // True only after a load that filled every cell.
    bool loaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }

    float& at(int i, int j) {
        assert(i >= 1 && i <= n_ && j >= 1 && j <= n_);
        return values_[static_cast<std::size_t>(i - 1) * n_ + (j - 1)];
    }
    float at(int i, int j) const {
        assert(i >= 1 && i <= n_ && j >= 1 && j <= n_);
        return values_[static_cast<std::size_t>(i - 1) * n_ + (j - 1)];
    }
    // Row i (1-based) as n contiguous values for columns 1..n.
    const float* row(int i) const { return values_.get() + static_cast<std::size_t>(i - 1) * n_; }
    float* row(int i) { return values_.get() + static_cast<std::size_t>(i - 1) * n_; }

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::size_t cells() const { return static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_); }

    int n_ = 0;
    bool loaded_ = false;
    std::unique_ptr<float[], Free> values_;
};

} // namespace kalvon
