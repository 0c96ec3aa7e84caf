#include "engine/TreeDriver.h"

#include "engine/RunFiles.h"
#include "engine/SplitStep.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kalvon {
namespace {

long underscores(const std::string& node) {
    return static_cast<long>(std::count(node.begin(), node.end(), '_'));
}

// The waiting nodes: slots head..end hold them in breadth-first order. The
// vector grows as it must (the configured capacity is no limit here); taken
// slots are dropped in bulk once the head passes a tenth of the capacity.
class NodeQueue {
public:
    explicit NodeQueue(int capacity) : tenth_(capacity / 10.0) {}
    void push(std::string name) { slots_.push_back(std::move(name)); }
    bool empty() const { return head_ == slots_.size(); }
    const std::string& take() { return slots_[head_++]; }
    // The names from the node taken last to the last waiting one.
    std::string pauseLine() const { return queueLine(slots_, head_ - 1); }
    void compact() {
        if (static_cast<double>(head_ + 1) > tenth_) {
            slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    double tenth_;
    std::vector<std::string> slots_;
    std::size_t head_ = 0; // 0-based; the 1-based head is head_ + 1
};

} // namespace

RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset) {
    Platform& ui = wb.platform;
    const std::string root = startingSubset.empty() ? wb.srcFile : startingSubset;
    const std::string tssPath = wb.projectPath(root + ".tss");
    const std::string stpPath = wb.projectPath(root + ".stp");
    wb.settings.StopSignal = false;
    std::string resumeText;
    wb.StartTime = ui.now();
    NodeQueue queue(wb.settings.BFStackSize);
    std::optional<LineWriter> tss;
    TreeRunMemo memo;

    if (!wb.RebuildTree) {
        queue.push(root);
        tss.emplace(wb.files(), tssPath);
    } else {
        const PauseFile pause = readPauseFile(wb.files(), stpPath, root);
        if (pause.firstLine != root)
            ui.messageBox("wrong source file name" + root + ", " + pause.firstLine);
        resumeText = pause.resumeText;
        for (const auto& name : pause.queue) queue.push(name);
        const std::vector<std::string> earlier = readLines(wb.files(), tssPath);
        tss.emplace(wb.files(), tssPath);
        for (const auto& line : earlier) tss->writeLine(line);
    }

    do {
        const std::string node = queue.take();
        ui.setStatus(2, node);
        const bool atDepthLimit = underscores(node) + 2 > wb.settings.TreeDepth;
        if (atDepthLimit) wb.settings.StopSignal = true;

        const SplitOutcome step = splitNode(wb, root, node, wb.settings.kmeansGrNo, resumeText, memo);

        if (step.code == SplitCode::Paused) {
            appendLine(wb.files(), stpPath, queue.pauseLine());
            tss->close();
            ui.setStatus(2, step.statusText + " .. Paused");
            if (atDepthLimit)
                ui.messageBox("Paused...(depth: " + formatInt(wb.settings.TreeDepth) + ") \r\n" +
                              "To explore further, please increase the depth limit.");
            else
                ui.messageBox("Paused...(time: " + formatInt(wb.settings.HowLong) + ") \r\n" +
                              "Explored depth: " + formatInt(underscores(node) + 1));
            return RunEnd::Paused;
        }
        if (step.code == SplitCode::Searched) {
            queue.push(node + "_1");
            queue.push(node + "_2");
        }
        if (step.code == SplitCode::TwoRows || step.code == SplitCode::Searched)
            tss->writeLine(treeLine(node, step.result));
        queue.compact();
    } while (!queue.empty());

    if (filePresent(wb.files(), wb.RootDir + wb.ProjDir, root + ".stp")) deleteFile(wb.files(), stpPath);
    tss->close();
    writeLines(wb.files(), wb.projectPath(root + ".prs"), {completionLine(root, ui.now())});
    wb.RebuildTree = false;
    return RunEnd::Completed;
}

} // namespace kalvon
