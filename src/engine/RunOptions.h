#pragma once

#include <cstddef>

namespace kalvon {

// How a tree run goes about its nodes. Every byte written, and every status
// text, is the same for every choice of overlap and batch; the run without
// overlap and the batch of one are there to compare against.
struct RunOptions {
    // Later nodes get their k-means and their divisions scored, and earlier
    // nodes' files are written, while a node takes its turn; without it,
    // each node is prepared at its own turn.
    bool overlap = true;
    // How many divisions are evaluated together (on all cores) before their
    // results are walked in file order; 1 evaluates them one by one, 0 sizes
    // the batches by the node: as many divisions as about 4 MB of voted sides
    // hold, at least 64.
    std::size_t batch = 0;
    // Whether each node writes its split reports, X.out and X.ou2. A run
    // whose files are deleted unread (leave-one-out) writes none: they were
    // most of its bytes and nearly half its work. Every other file, status
    // text and clock reading stays as it is.
    bool splitReports = true;
};

} // namespace kalvon
