#include "project/SimMatrix.h"

#include "platform/ParallelFor.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace kalvon {
namespace {

constexpr std::size_t kHugePage = 2u << 20;

// A matrix of 16,000 rows is 1 GB: first-touch page faults on 4 KB pages cost
// seconds on one thread. Huge pages and zeroing on every core make sizing it
// cheap next to reading the file.
float* allocateZeroed(std::size_t cells) {
    if (cells == 0) return nullptr;
    std::size_t bytes = cells * sizeof(float);
    std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block) throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);
    char* bytesAt = static_cast<char*>(block);
    const int threads = bytes < (64u << 20) ? 1 : coreCount();
    parallelFor(bytes, threads, [bytesAt](std::size_t begin, std::size_t end) {
        std::memset(bytesAt + begin, 0, end - begin);
    });
    return static_cast<float*>(block);
}

} // namespace

void SimMatrix::Free::operator()(float* p) const { std::free(p); }

SimMatrix::SimMatrix(const SimMatrix& other) : n_(other.n_), loaded_(other.loaded_) {
    values_.reset(allocateZeroed(cells()));
    if (cells()) std::memcpy(values_.get(), other.values_.get(), cells() * sizeof(float));
}

SimMatrix& SimMatrix::operator=(const SimMatrix& other) {
    if (this != &other) *this = SimMatrix(other);
    return *this;
}

void SimMatrix::resize(int n) {
    values_.reset(); // never hold the old block and the new one at once
    n_ = n;
    loaded_ = false;
    values_.reset(allocateZeroed(cells()));
}

} // namespace kalvon
