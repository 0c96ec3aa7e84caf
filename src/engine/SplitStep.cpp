#include "engine/SplitStep.h"

#include "engine/Combinations.h"
#include "engine/GroupFile.h"
#include "engine/Kmeans.h"
#include "engine/RunFiles.h"
#include "engine/SplitParts.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cassert>
#include <variant>

namespace kalvon {
namespace {

// A node's text up to this size is read once for its count, its grouping
// and its children (nodes come by the thousand and the file system
// dominates); a larger one would sit beside the matrix, so its file is read
// at each use.
constexpr std::size_t kKeptSourceBytes = std::size_t{1} << 20;
// A node taken ahead keeps its text until its turn only up to this size: a
// run holds a dozen such nodes at once, and their children are written from
// the file as well.
constexpr std::size_t kKeptAheadBytes = std::size_t{64} << 10;

// What a node's task reads besides its groups: the run's matrix, setting
// and options, and how far it scores. A walk that must pause at its first
// division (firstWalked) needs only the scores up to it, and those before
// it for a resume's fallback.
PoolInputs poolInputs(const Workbench& wb, const TreeRunContext& context, const std::string& node,
                      std::size_t firstWalked, std::variant<FreshGroups, ReadGroups> groups) {
    PoolInputs in;
    in.matrix = &wb.simMatrix;
    in.scaleFactor = wb.settings.scaleFactor;
    in.node = node;
    in.groups = std::move(groups);
    in.batch = context.options.batch;
    in.reports = context.options.splitReports;
    if (wb.settings.StopSignal) in.scoreUpTo = firstWalked + 1;
    return in;
}

// A node's rows and k-means draws, taken on the command thread in queue
// order, and the inputs of its task on the pool. A run that has its files
// reads what the node's job lacks through them; one made before its turn
// has none to read, and takes ahead only nodes with their lines.
class RowsAndDraws {
public:
    RowsAndDraws(Workbench& wb, TreeRunContext& context, NodeSplit& node) : wb_(wb), context_(context), node_(node) {}

    // The lines its parent wrote to its .src come with its job, byte for
    // byte; else a small node's file is read whole, and only a large node's
    // is left on the disk.
    void prepare(NodeJob job, int no_grps, FileSystem& files) {
        attempt(job.resumed, [&] {
            if (job.lines) keep(std::move(job.lines));
            else readRows(files);
            if (!groupsNow(no_grps)) return;
            if (!node_.srcLines) return start(no_grps, largeGroups(no_grps, files));
            start(no_grps, keptGroups(no_grps, [&] { return annotationSpan(wb_, files, context_.children); }));
        });
    }

    // Before the run has files: its lines are all it reads, and its
    // children's annotation lines are routed on the pool only where the
    // run holds the annotation already.
    void prepare(std::shared_ptr<const NodeLines> lines, int no_grps) {
        attempt(false, [&] {
            keep(std::move(lines));
            if (!groupsNow(no_grps)) return;
            start(no_grps, keptGroups(no_grps, [&] { return heldAnnotationSpan(wb_, context_.children); }));
        });
    }

private:
    // resumed: the node a resumed run takes first, which only a run with
    // its files can take.
    template <typename Steps>
    void attempt(bool resumed, Steps steps) {
        if (node_.node.empty()) {
            node_.source = NodeSplit::Source::Unnamed;
            return;
        }
        if (resumed) {
            // The group file from before the pause is used as it stands.
            node_.source = NodeSplit::Source::Resumed;
            return;
        }
        try {
            steps();
        } catch (...) {
            node_.failure = std::current_exception();
        }
    }

    std::string srcPath() const { return wb_.projectPath(node_.node + ".src"); }

    bool keptAhead() const { return node_.srcLines && node_.srcLines->fileBytes() <= kKeptAheadBytes; }

    // The rows of the text kept: every line after the header is one. Their
    // ids are taken only where a node needs them.
    void keep(std::shared_ptr<const NodeLines> lines) {
        node_.srcLines = std::move(lines);
        if (node_.srcLines->empty()) throw KalvonError("Error: " + srcPath() + " is empty");
        node_.rows = {static_cast<long>(node_.srcLines->size() - 1), {}};
    }

    void readRows(FileSystem& files) {
        const std::string path = srcPath();
        context_.writes.settle(parentOf(node_.node));
        const std::optional<FileStamp> stamp = fileStamp(files, path);
        if (stamp && stamp->size <= kKeptSourceBytes)
            return keep(std::make_shared<const NodeLines>(readLines(files, path)));
        SourceTable table = readSourceTable(files, path, SourceCells::Skip);
        node_.rows = {static_cast<long>(table.rows()), std::move(table.ids)};
    }

    // True where the node's groups are made now: it has more than two rows,
    // and the run a group count (else it reads its group file at its turn).
    bool groupsNow(int no_grps) {
        if (node_.rows.count <= 2) return false;
        if (no_grps >= 1) return true;
        node_.source = NodeSplit::Source::FromFile;
        return false;
    }

    // The groups of a node whose text is kept, made on the pool from it:
    // a row each, the ids parsed there where the text is kept until then,
    // or by k-means, its cells parsed there with the grouping.
    template <typename SpanOf>
    FreshGroups keptGroups(int no_grps, SpanOf spanOf) {
        FreshGroups groups;
        if (node_.rows.count < no_grps) {
            if (keptAhead()) {
                groups.idsOnPool = true;
            } else {
                node_.rows.ids = keptIds(srcPath(), *node_.srcLines);
                groups.groupLines = perRowGroups(node_.rows.ids);
            }
        } else {
            groups.kmeans = drawKmeans(wb_, node_.node, no_grps, node_.srcLines,
                                       static_cast<std::size_t>(node_.rows.count), context_.knownRows);
        }
        if (!keptAhead()) node_.srcLines.reset();
        // Its children's annotation lines are routed on the pool too.
        if (node_.srcLines) groups.span = spanOf();
        groups.srcLines = node_.srcLines;
        return groups;
    }

    // The groups of a large node, whose text is left on the disk: a row
    // each from the ids read with its rows, or by k-means, its rows parsed
    // anew (a memo of them would hold the table's text beside the matrix
    // for the whole run).
    FreshGroups largeGroups(int no_grps, FileSystem& files) {
        FreshGroups groups;
        if (node_.rows.count < no_grps) groups.groupLines = perRowGroups(node_.rows.ids);
        else groups.kmeans = drawKmeans(wb_, files, node_.node, no_grps, nullptr);
        return groups;
    }

    void start(int no_grps, FreshGroups groups) {
        groups.srcPath = srcPath();
        groups.grpPath = wb_.projectPath(node_.node + ".grp");
        groups.combinations = combinationTable(no_grps);
        groups.chooseAhead = !wb_.settings.StopSignal;
        // A node at the depth limit pauses at its first division.
        node_.scoring.start(poolInputs(wb_, context_, node_.node, 0, std::move(groups)));
    }

    // The combination files of 2 to k groups, read on the command thread
    // once per run for the nodes grouped on the pool (which touch no file).
    std::shared_ptr<const CombinationTable> combinationTable(int no_grps) {
        if (context_.combinations && context_.combinations->groups == no_grps) return context_.combinations;
        auto table = std::make_shared<CombinationTable>();
        const std::size_t size = static_cast<std::size_t>(no_grps) + 1;
        table->groups = no_grps;
        table->divisions.resize(size);
        table->failures.resize(size);
        table->paths.resize(size);
        for (int n = 2; n <= no_grps; ++n) {
            const std::size_t at = static_cast<std::size_t>(n);
            table->paths[at] = context_.combinationFiles->path(n);
            try {
                table->divisions[at] = context_.combinationFiles->of(n);
            } catch (...) {
                table->failures[at] = std::current_exception();
            }
        }
        context_.combinations = table;
        return table;
    }

    Workbench& wb_;
    TreeRunContext& context_;
    NodeSplit& node_;
};

// The search saved by the pause: the best division then, and the group
// count the later nodes take.
std::unique_ptr<ResumeState> restoreBest(Workbench& wb, NodeSplit& node, const std::string& resumeText) {
    auto resume = std::make_unique<ResumeState>(parseResumeText(resumeText, wb.projectPath(node.root + ".stp")));
    wb.settings.kmeansGrNo = resume->kmeansGrNo;
    if (resume->best) {
        node.start.bestMii = resume->best->mii;
        node.start.best = Choice{{resume->bestLine, resume->bestComplement, parseMemberList(resume->bestSide1),
                                  parseMemberList(resume->bestSide2), *resume->best}};
    }
    return resume;
}

// The first division to walk: after the saved one on a resume.
std::size_t resumeStart(const ResumeState* resume, const std::vector<Division>& divisions, WalkStart& start) {
    if (!resume) return 0;
    std::size_t saved = 0;
    while (saved < divisions.size() && divisions[saved].line != resume->resumePoint) ++saved;
    if (saved == divisions.size()) {
        // The saved division is not in the file (it changed since the
        // pause): its state cannot be trusted, so the search starts over.
        start.best.reset();
        start.bestMii = 0;
        return 0;
    }
    return saved + 1;
}

// A node's split, before its preparation.
std::unique_ptr<NodeSplit> newSplit(const std::string& root, const std::string& node) {
    auto split = std::make_unique<NodeSplit>();
    split->root = root;
    split->node = node;
    return split;
}

} // namespace

std::string scoreGroupFile(Workbench& wb, FileSystem& files, TreeRunContext& context, NodeSplit& node,
                           const std::string& resumeText) {
    std::unique_ptr<ResumeState> resume;
    if (node.source == NodeSplit::Source::Resumed) resume = restoreBest(wb, node, resumeText);
    NodeGroups groups;
    groups.groups = readGroupFile(files, wb.simMatrix, wb.projectPath(node.node + ".grp"));
    CombinationFiles& combinations = *context.combinationFiles;
    chooseDivisions(
        groups, [&](std::size_t n) { return combinations.of(static_cast<int>(n)); },
        [&](std::size_t n) { return combinations.path(static_cast<int>(n)); });
    if (!groups.undividedWhy.empty()) return groups.undividedWhy;
    node.start.at = resumeStart(resume.get(), *groups.divisions, node.start);
    node.scoring.start(poolInputs(wb, context, node.node, node.start.at, ReadGroups{std::move(groups)}));
    return {};
}

std::string parentOf(const std::string& node) {
    const std::size_t cut = node.rfind('_');
    return cut == std::string::npos ? std::string() : node.substr(0, cut);
}

NodeAhead::NodeAhead(Workbench& wb, const std::string& root, NodeJob node, int no_grps, TreeRunContext& context,
                     FileSystem& files)
    : node_(node.name), wb_(wb), context_(context), split_(newSplit(root, node_)) {
    RowsAndDraws(wb, context, *split_).prepare(std::move(node), no_grps, files);
    drawnTo_ = wb.platform.randomPosition();
}

NodeAhead::NodeAhead(Workbench& wb, const std::string& root, std::string node, std::shared_ptr<const NodeLines> lines,
                     int no_grps, TreeRunContext& context)
    : node_(std::move(node)), wb_(wb), context_(context), split_(newSplit(root, node_)) {
    assert(lines);
    RowsAndDraws(wb, context, *split_).prepare(std::move(lines), no_grps);
    drawnTo_ = wb.platform.randomPosition();
}

NodeAhead::~NodeAhead() = default;

bool NodeAhead::failed() const { return split_->failure != nullptr; }

bool NodeAhead::failedBeforeItsDraws() const { return split_->scoring.pooled().groupFailure != nullptr; }

std::size_t NodeAhead::rows() const { return static_cast<std::size_t>(std::max(split_->rows.count, 0L)); }

bool NodeAhead::rowsKnown() const {
    return split_->source != NodeSplit::Source::Resumed && split_->source != NodeSplit::Source::Unnamed;
}

void NodeAhead::stop() noexcept { split_->scoring.stop(); }

// Read on the command thread: what the pool wrote is read only once the
// scoring is seen finished.
NodeForecast NodeAhead::forecast() const {
    using Kind = NodeForecast::Kind;
    const NodeSplit& p = *split_;
    NodeForecast f;
    if (p.failure) f.kind = Kind::EndsRun;
    else if (p.source != NodeSplit::Source::Fresh) f.kind = Kind::Unknown;
    else if (p.rows.count <= 2) f.kind = Kind::NoChildren;
    else if (!p.scoring.started()) f.kind = Kind::Unknown;
    else if (!p.scoring.finished()) f.kind = Kind::Pending;
    else {
        const Pooled& pooled = p.scoring.pooled();
        if (pooled.groupFailure || pooled.scoreFailure) f.kind = Kind::EndsRun;
        else if (!pooled.groups.undividedWhy.empty()) f.kind = Kind::NoChildren;
        else if (!pooled.scored || !pooled.scored->chosen || !pooled.scored->children) f.kind = Kind::Unknown;
        else {
            f.kind = Kind::Children;
            f.children[0] = pooled.scored->children->lines[0];
            f.children[1] = pooled.scored->children->lines[1];
        }
    }
    return f;
}

bool NodeAhead::awaitScores(std::chrono::nanoseconds patience) { return split_->scoring.await(patience); }

SplitOutcome NodeAhead::finish(FileSystem& files, const std::string& resumeText) {
    return takeTurn(wb_, files, context_, *split_, resumeText);
}

} // namespace kalvon
