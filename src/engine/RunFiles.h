#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvon {

class LineWriter;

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
// Creates (overwriting) the draft of the pause file at `path` with lines 1
// to 14; the run puts it in place once its queue line is there.
void writePauseFile(FileSystem& files, const std::string& path, const PauseRecord& record);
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

// True when one of the tree file's lines splits `node`.
bool splitsNode(const std::vector<std::string>& tree, const std::string& node);

// Throws KalvonError naming the files when a node that the pause file waits
// for is split already, waits twice, or is neither the root nor a child that
// the tree file names.
void checkWaitingNodes(const std::vector<std::string>& tree, const std::string& tssPath, const PauseFile& pause,
                       const std::string& stpPath, const std::string& root);

// ---- Completion stamp (.prs) -----------------------------------------------

// "Project " & root & " completed at " & the date and time & ".".
std::string completionLine(const std::string& root, WallTime t);

// ---- Putting the run files in place ----------------------------------------
//
// A fresh run writes its tree file in place. A resumed run writes its tree
// to a draft beside the paused run's, which stays whole until the draft takes
// its place, and every pause file is drafted and put in place once whole. So
// a kill or a failure at any moment leaves the paused run's files, or those
// of the pause or completion that followed, and settleDrafts() tells which.

// The three run files of a root.
struct RunPaths {
    // base: the project folder & the root's name.
    explicit RunPaths(const std::string& base) : tss(base + ".tss"), stp(base + ".stp"), prs(base + ".prs") {}
    std::string tss, stp, prs;
};

// The draft written in full before it takes the place of the file at `path`.
std::string draftOf(const std::string& path);

// The pause, once the split step has drafted lines 1 to 14: appends the queue
// line to the draft, closes the tree and puts it in place if it is a draft,
// then the pause file.
void pauseInPlace(FileSystem& files, const RunPaths& paths, LineWriter& tree, const std::string& queueLine);

// The completion: closes the tree, writes the stamp, puts the tree in place
// if it is a draft, then deletes the pause file, if any.
void completeInPlace(FileSystem& files, const RunPaths& paths, LineWriter& tree, const std::string& stampLine);

// What a resumed run stopped on its way left of its drafts, settled: beside a
// tree draft, the run had put nothing in place, so its drafts and the stamp
// it may have begun go; a pause-file draft alone had its tree put in place,
// so it takes the pause file's place.
void settleDrafts(FileSystem& files, const RunPaths& paths);

} // namespace kalvon
