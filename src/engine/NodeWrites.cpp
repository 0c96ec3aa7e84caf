#include "engine/NodeWrites.h"

#include "platform/ParallelFor.h"

#include <atomic>
#include <exception>

namespace kalvon {

struct NodeWrites::Writing {
    std::string node;
    std::optional<Random> drawnTo;
    std::shared_ptr<Task> task;
    std::atomic<bool> done{false};
    std::exception_ptr failure; // written before done is set
};

NodeWrites::~NodeWrites() {
    for (const auto& writing : writings_) waitFor(*writing->task);
}

void NodeWrites::start(const std::string& node, std::function<void()> write, std::optional<Random> drawnTo) {
    // Without a worker the files would wait for the run's end, all of them
    // held in memory: they are written at once, as their turn ends.
    if (coreCount() == 1) {
        write();
        return;
    }
    // The writings done well are forgotten; a failed one stays to be
    // reported. While the workers are busy, no more wait than they could
    // take at once, so that the files held stay few.
    while (!writings_.empty() && writings_.front()->done.load(std::memory_order_acquire) &&
           !writings_.front()->failure)
        writings_.pop_front();
    // The node files written on the pool that may wait for a worker at once.
    if (writings_.size() >= 2 * static_cast<std::size_t>(coreCount())) {
        waitFor(*writings_.front()->task);
        if (writings_.front()->failure) finish();
        writings_.pop_front();
    }
    // The writing is owned before its task starts, and is dropped only once
    // the task is done: whatever fails meanwhile (even out of memory), the
    // task never writes into a freed writing.
    writings_.push_back(std::make_shared<Writing>());
    Writing* writing = writings_.back().get();
    writing->node = node;
    writing->drawnTo = std::move(drawnTo);
    // The turns to come wait for the scores of the nodes ahead, and seldom
    // for files: the pool takes a writing once no node waits to be scored.
    try {
        writing->task = startLaterTask([writing, write = std::move(write)] {
            try {
                write();
            } catch (...) {
                writing->failure = std::current_exception();
            }
            writing->done.store(true, std::memory_order_release);
        });
    } catch (...) {
        writings_.pop_back();
        throw;
    }
}

void NodeWrites::treeLine(const std::string& node, std::string line) {
    // Only the node taken last can be under way: start() came just before.
    std::shared_ptr<Writing> writing =
        !writings_.empty() && writings_.back()->node == node ? writings_.back() : nullptr;
    held_.push_back({std::move(line), std::move(writing)});
    flush();
}

void NodeWrites::flush() {
    while (!held_.empty()) {
        const HeldLine& held = held_.front();
        if (held.writing && (!held.writing->done.load(std::memory_order_acquire) || held.writing->failure)) return;
        tree_->writeLine(held.line);
        held_.pop_front();
    }
}

void NodeWrites::settle(const std::string& node) {
    for (const auto& writing : writings_)
        if (writing->node == node) {
            waitFor(*writing->task);
            if (writing->failure) finish();
            return;
        }
}

void NodeWrites::rethrowFailure() {
    flush();
    for (const auto& writing : writings_)
        if (writing->done.load(std::memory_order_acquire) && writing->failure) finish();
}

void NodeWrites::finish() {
    std::exception_ptr first;
    for (const auto& writing : writings_) {
        waitFor(*writing->task);
        if (writing->failure && !first) {
            first = writing->failure;
            failedDrawnTo_ = writing->drawnTo;
        }
    }
    writings_.clear();
    // Up to the node that failed.
    flush();
    held_.clear();
    if (first) std::rethrow_exception(first);
}

} // namespace kalvon
