#pragma once

#include "platform/Platform.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// ---- Tree structure file (.tss) --------------------------------------------

// The line of a split node: node, node & "_1", node & "_2", then fields 1 to
// 6 of the split step's result text, TAB-separated.
std::string treeLine(const std::string& node, const std::string& resultText);

// ---- Pause file (.stp) ------------------------------------------------------

// The four values of a division as the pause file writes them.
struct MiiValues {
    float mii = 0, a = 0, b = 0, c = 0;
};

// Lines 1 to 14 of a pause file: the state of the paused node's search.
struct PauseRecord {
    std::string root;
    int kmeansGrNo = 0;
    std::string clockTime;
    int coreCount = 0;
    // The division evaluated last.
    std::string currentLine;
    std::string complement;
    MiiValues current;
    // The best division so far; absent while no division has scored above 0.
    std::optional<MiiValues> best;
    std::string bestLine;
    std::string bestSide1; // memberList of row ids
    std::string bestComplement;
    std::string bestSide2;
};

// Lines 1 to 14 as text. Without a best division line 8 is "0", two empty
// fields and "0", lines 9 and 12 are "-1" and lines 10, 11, 13, 14 empty.
std::vector<std::string> pauseLines(const PauseRecord& record);
// Line 15: "^" & name for every waiting node, in queue order.
std::string queueLine(const std::vector<std::string>& names, std::size_t from);

// A pause file read back by the driver.
struct PauseFile {
    std::string firstLine;           // the root name it was written for
    std::string resumeText;          // "|" & line for every line after line 1
    std::vector<std::string> queue;  // the names of the last line
};

// True when `name` is `root` or one of its node names: root, then "_" and
// digits, repeated.
bool isNodeOf(const std::string& name, const std::string& root);

// Reads the pause file of a run of `root`. Throws KalvonError when it cannot
// be opened, has fewer than 15 lines, or its last line names no node or a
// name that is not a node of `root` (the resumed run would write its files).
PauseFile readPauseFile(FileSystem& files, const std::string& path, const std::string& root);

// What the split step takes back from the resume text.
struct ResumeState {
    std::int16_t kmeansGrNo = 0;
    std::string resumePoint;         // pause-file line 5
    std::optional<MiiValues> best;   // absent when line 10 (the best line) is empty
    std::string bestLine;
    std::string bestSide1;
    std::string bestComplement;
    std::string bestSide2;
};

// Takes the resume text apart (piece k is pause-file line k + 1). Throws
// KalvonError naming `path` and the pause-file line on a short text or a
// value that does not convert.
ResumeState parseResumeText(const std::string& resumeText, const std::string& path);

// The lines of the tree file at `path` of a run of `root`. Throws KalvonError
// naming the file and line where a line is not the split of the root or of a
// child that a line before it names, or splits a node a second time: a
// resumed run would build on a tree that never was.
std::vector<std::string> readPausedTree(FileSystem& files, const std::string& path, const std::string& root);

// Throws KalvonError naming the files when a node that the pause file waits
// for is split already, waits twice, or is neither the root nor a child that
// the tree file names.
void checkWaitingNodes(const std::vector<std::string>& tree, const std::string& tssPath, const PauseFile& pause,
                       const std::string& stpPath, const std::string& root);

// ---- Completion stamp (.prs) -----------------------------------------------

// "Project " & root & " completed at " & the date and time & ".".
std::string completionLine(const std::string& root, WallTime t);

// ---- The run files of a root, one transaction ------------------------------
//
// A fresh run starts from a clean slate: it removes the pause file, the stamp
// and both drafts, and writes its tree file in place. A resumed run writes its
// tree to a draft beside the paused run's, which stays whole until the draft
// takes its place, and every pause file is drafted and put in place once
// whole. Drafts are made anew: whatever stands at a draft's path, a link
// included, is removed without being followed, and the draft is created
// exclusively.
//
// The commit point is the one rename of the tree draft over the tree file
// (P5 and C4 below). Before it the folder is the paused run's; after it, the
// pause or the completion that followed, whose last step the settling rolls
// forward. A fresh run has no draft to commit: its tree is in place, and it
// moves into a pause when its pause draft is put in place (P6), into a
// completion when its stamp is written (C3).
//
// Precondition of every move: every node file of the run is written (the
// pool's writes finished) before the run files move, since the tree file
// names the nodes whose files a resume or a drawing reads.
//
// The steps, and what a kill after each leaves (T0, P0: the paused run's tree
// and pause file; T1, P1: the new pause's; Tf: the completed tree; "part.":
// partly written, "-": none), with what the next command makes of it:
//
// | step                              | .tss | .stp | .tss.new | .stp.new | .prs | the next command (settle, state)   |
// |-----------------------------------|------|------|----------|----------|------|------------------------------------|
// | F0 fresh: remove .prs, .stp,      | any  | any  | any      | any      | -    | what is left, settled as below:    |
// |    .stp.new, then .tss.new        |      |      |          |          |      |   the old pause, or fresh          |
// | F1 fresh: create .tss, its lines  | part.| -    | -        | -        | -    | fresh (no run to resume)           |
// | R0 resume: settle (below)         | T0   | P0   | -        | -        | -    | paused P0                          |
// | R1 open .tss.new anew, copy T0    | T0   | P0   | part.    | -        | -    | rolls back: paused P0              |
// | R2 nodes' turns and files         | T0   | P0   | part.    | -        | -    | rolls back: paused P0              |
// | P1 .stp.new anew, lines 1-14      | T0   | P0   | part.    | part.    | -    | rolls back: paused P0              |
// | P2 every node file written        | T0   | P0   | part.    | 14 lines | -    | rolls back: paused P0              |
// | P3 close the tree (draft)         | T0   | P0   | T1       | 14 lines | -    | rolls back: paused P0              |
// | P4 append the queue line          | T0   | P0   | T1       | P1       | -    | rolls back: paused P0              |
// | P5 rename .tss.new -> .tss COMMIT | T1   | P0   | -        | P1       | -    | P1 checked against T1, rolled      |
// |                                   |      |      |          |          |      |   forward: paused P1               |
// | P6 rename .stp.new -> .stp        | T1   | P1   | -        | -        | -    | paused P1                          |
// | C1 every node file written        | T0   | P0   | part.    | -        | -    | rolls back: paused P0              |
// | C2 close the tree (draft)         | T0   | P0   | Tf       | -        | -    | rolls back: paused P0              |
// | C3 write .prs                     | T0   | P0   | Tf       | -        | part.| rolls back (.prs goes): paused P0  |
// | C4 rename .tss.new -> .tss COMMIT | Tf   | P0   | -        | -        | whole| complete; settling deletes .stp    |
// | C5 delete .stp                    | Tf   | -    | -        | -        | whole| complete                           |
//
// A fresh run's pause and completion take the same steps without the tree
// draft: its P5 and C4 do nothing, so a kill before its P6 leaves a pause
// draft that is checked against the tree in place, and one before its C3 is
// whole a partial or unstamped tree with nothing to resume (fresh). A stamp
// counts once its line is whole, CR LF and all.
//
// The settling, in this order: a tree draft standing means nothing was put
// in place: the drafts and the stamp go (roll back). Else a whole stamp
// beside a tree in place, with no pause file or draft beside it newer than
// the stamp, means a completion cut short: the pause file and its draft go
// (roll forward). An older stamp is an earlier run's, left beside a later
// fresh run's pause by a build that did not start from a clean slate; it
// vouches for nothing and stays until a completion overwrites it or a
// fresh run removes it. Else a pause draft is checked as the pause file is,
// against the tree in place: whole, it takes the pause file's place (roll
// forward); else it goes, and the pause file stays as it was. The reading of the state
// makes the same choices without changing a file; the commands answer a
// refused root as a paused one, and its resume shows why it is refused.

// The run files of a root and their drafts.
struct RunPaths {
    // base: the project folder & the root's name.
    explicit RunPaths(const std::string& base)
        : tss(base + ".tss"), stp(base + ".stp"), prs(base + ".prs"), tssDraft(tss + ".new"),
          stpDraft(stp + ".new") {}
    std::string tss, stp, prs, tssDraft, stpDraft;
};

// A pause's first step: the split step creates the pause draft anew with
// lines 1 to 14; the driver then adds the queue line and puts it in place.
void writePauseDraft(FileSystem& files, const RunPaths& paths, const PauseRecord& record);

// Where a root stands, as the commands and the driver see it: the settled
// state of its run files.
struct RootState {
    enum class Stage {
        Fresh,    // no run to resume or to draw: never analysed, or a fresh run cut short
        Paused,   // a pause the run files agree on: a resume continues it
        Complete, // the stamp, and no tree draft beside it
        Refused,  // a pause the run files do not agree on: a resume refuses it
    };
    // The tree file in place, as the commands weigh it.
    enum class Tree { Absent, AtMostOneByte, Longer };
    Stage stage = Stage::Fresh;
    Tree tree = Tree::Absent;
    std::string refusal; // why, when refused: the box a resume shows
    // A pause file stands, agreed on or not.
    bool paused() const { return stage == Stage::Paused || stage == Stage::Refused; }
};

// A pause read back and checked, on its way to be resumed.
struct PausedRun {
    PauseFile pause;
    std::vector<std::string> tree; // the lines of the paused run's tree file
};

// The run files of one root. One thread uses it: the command thread.
class RunFiles {
public:
    // folder: the project folder, ending with "/".
    RunFiles(FileSystem& files, const std::string& folder, std::string root);
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    const RunPaths& paths() const { return paths_; }

    // The state the settling would leave, read without changing a file.
    RootState state();

    // Removes the stamp, the pause file and the drafts, in this order: a
    // kill on the way leaves no stamp beside a tree it did not complete, and
    // a tree draft as long as anything beside it may be rolled back.
    void discard();
    // A fresh run's start: discard(), then the tree file created in place.
    LineWriter& startFresh();
    // A resume's start: settles, then reads the pause and the tree file
    // and checks that they agree; nothing when the settling completed the
    // run. Throws KalvonError (file, line, "Rebuild the tree to start
    // afresh.") with no file changed but by the settling.
    std::optional<PausedRun> startResume();
    // The resume's tree draft, created anew with the paused run's lines.
    LineWriter& draftTree(const std::vector<std::string>& earlier);
    // The tree the run writes its lines to, once started.
    LineWriter& tree() { return *tree_; }

    // The pause, once the split step has drafted lines 1 to 14: closes the
    // tree, adds the queue line to the pause draft, and puts the tree (if it
    // is a draft) and then the pause file in place.
    void pause(const std::string& queueLine);
    // The completion: closes the tree, writes the stamp, puts the tree (if it
    // is a draft) in place, then deletes the pause file, if any.
    void complete(const std::string& stampLine);
    // What a run stopped on its way left, settled as the table says; a
    // tree still open is dropped first.
    void settle();

private:
    // The pause file at `stpPath` and the tree in place, checked: throws
    // KalvonError naming the file and line where they disagree.
    PausedRun readPaused(const std::string& stpPath);
    // True when the pause draft agrees with the tree in place.
    bool pauseDraftHolds();
    // True when the stamp is whole and, where a pause file or draft stands
    // beside it, the tree is in place and neither is newer: the stamp of a
    // completion, which a kill may have stopped before its pause file went.
    bool stampVouches();

    FileSystem& files_;
    const std::string folder_, root_;
    const RunPaths paths_;
    std::optional<LineWriter> tree_;
};

} // namespace kalvon
