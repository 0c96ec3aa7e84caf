#pragma once

#include "platform/Random.h"
#include "platform/TextFile.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kalvon {

// The files of the nodes whose turn has ended, written on the pool while the
// run goes on. Only a node's children read its files, and only their rows
// (which they are handed as text, save those of a large node): so a node
// settles its parent's writing before it reads its own .src, and the run
// settles every node's before it ends. The tree file gets a node's line only
// once its files, and those of every node before it, are written. A failure
// ends the run, as it would at the node's own turn: the one of the node
// earliest in the run, with the tree file as that turn left it.
class NodeWrites {
public:
    NodeWrites() = default;
    // Waits for every writing under way; its failures go unreported (the
    // run is already ending by another).
    ~NodeWrites();
    NodeWrites(const NodeWrites&) = delete;
    NodeWrites& operator=(const NodeWrites&) = delete;

    // The run's tree file, before its first node's turn.
    void attach(LineWriter& tree) { tree_ = &tree; }
    // Starts writing the files of `node` on the pool; drawnTo: where the
    // generator stood after the node's draws, where a failure of the
    // writing leaves it.
    void start(const std::string& node, std::function<void()> write, std::optional<Random> drawnTo);
    // The tree file's line of `node`, whose turn has just ended.
    void treeLine(const std::string& node, std::string line);
    // Returns once the writing of `node`, if any is under way, is done.
    void settle(const std::string& node);
    // Once some writing has failed: waits for all, and rethrows the failure
    // of the node earliest in the run.
    void rethrowFailure();
    // Waits for all, and rethrows the failure of the node earliest in the
    // run.
    void finish();
    // Where the generator stood after the draws of the node whose failure
    // was rethrown, once one was.
    const std::optional<Random>& failedDrawnTo() const { return failedDrawnTo_; }

private:
    struct Writing;
    // Writes the tree lines held whose files are written.
    void flush();

    LineWriter* tree_ = nullptr;
    std::deque<std::shared_ptr<Writing>> writings_; // in the run's order
    struct HeldLine {
        std::string line;
        std::shared_ptr<Writing> writing; // null: the files are written
    };
    std::deque<HeldLine> held_;
    std::optional<Random> failedDrawnTo_;
};

} // namespace kalvon
