#pragma once

#include "engine/NodeFiles.h"
#include "engine/RunOptions.h"
#include "project/SourceTable.h"
#include "project/Workbench.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvon {

// How a tree run ended. A failure is no ending of its own: it throws.
enum class RunEnd { Completed, Paused };

// Builds the divisive tree of one root (startingSubset, or srcFile when it is
// empty) breadth-first, through the workbench's files as they are when it
// starts: a fresh run when wb.RebuildTree is false, else the
// resume of the paused run recorded in the root's .stp. Writes the .tss line
// of every split node; pauses at the depth or time limit (the .stp gets its
// queue line and a box says why); on completion deletes the .stp and writes
// the .prs. A pause leaves the random generator where the paused node's
// draws left it, whatever was drawn ahead. Drawing the tree is the caller's.
// A fresh run first removes the root's .stp, .prs and drafts. A failure
// throws KalvonError with a fresh run's .tss closed on the lines written so
// far, and a resumed run's files as its pause left them. A resume first
// settles what a run stopped by a kill left, completes at once where a
// completion had put its tree in place, and refuses (KalvonError naming the
// file) a .tss that disagrees with the .stp or run files that lost entries
// (RunFiles). wb.RebuildTree is cleared as the run starts.
//
// A run that belongs to a succession is prepared by the run before it: once
// that run has made its last draw from the random generator, the next one's
// first nodes get their k-means and their scores, in its own queue's order,
// while the run before takes its last turns and its caller draws and places.
// Every byte written and every status text is the same as without.
RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset, const RunOptions& options = {});
class RunSuccession;
// The same for a run of a succession, with the succession's options, through
// `files` (the run's own, which its nodes prepared ahead never touch).
RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset, FileSystem& files, RunSuccession& succession);

struct TreeRun;
class CombinationFiles;

// Fresh runs made one after another (leave-one-out), each of a root whose
// .src the caller writes before it runs the root. Destroying it stops the
// prepared run's work.
class RunSuccession {
public:
    // files: those the runs' shared inputs (the combination files) are read
    // from, which outlive every run; rows: the cells of the table the runs'
    // rows come from, parsed once for all of them.
    RunSuccession(Workbench& wb, FileSystem& files, std::shared_ptr<const ParsedRows> rows,
                  const RunOptions& options = {});
    ~RunSuccession();
    RunSuccession(const RunSuccession&) = delete;
    RunSuccession& operator=(const RunSuccession&) = delete;

    // The run that follows the next one: its root's name and the lines its
    // .src will hold; no root, none follows.
    void follow(std::string root, std::shared_ptr<const NodeLines> lines);
    // What the command calls whenever it has a moment between runs (its
    // drawing, between columns): the following run takes nodes ahead, and
    // takes in what their scores have made known. Each run ends with it.
    const std::function<void()>& idle() const { return idle_; }

private:
    void advance();

    friend RunEnd RunOrvandel(Workbench&, const std::string&, FileSystem&, RunSuccession&);
    // The prepared run of root, if that is the one prepared.
    std::unique_ptr<TreeRun> adopt(const std::string& root);
    // A fresh run of root with the succession's options, rows, combination
    // files and annotation.
    std::unique_ptr<TreeRun> newRun(const std::string& root) const;

    Workbench& wb_;
    const std::shared_ptr<const ParsedRows> rows_;
    const RunOptions options_;
    const std::shared_ptr<CombinationFiles> combinations_;
    // The project annotation as the last run read it: no run writes it, so
    // the next one's nodes taken ahead route their children's lines from it.
    ChildFilesMemo::Annotation annotation_;
    std::string followingRoot_;
    std::shared_ptr<const NodeLines> followingLines_;
    std::unique_ptr<TreeRun> prepared_;
    const std::function<void()> idle_{[this] { advance(); }};
};

} // namespace kalvon
