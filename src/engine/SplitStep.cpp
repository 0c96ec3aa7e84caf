#include "engine/SplitStep.h"

#include "engine/Combinations.h"
#include "engine/GroupFile.h"
#include "engine/Kmeans.h"
#include "engine/RunFiles.h"
#include "engine/SplitParts.h"
#include "platform/TextFile.h"

#include <algorithm>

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

// A node's preparation on the command thread, in queue order: its rows,
// its k-means draws, and the inputs of its task on the pool.
class NodePreparation {
public:
    NodePreparation(Workbench& wb, TreeRunContext& context, FileSystem* files, PreparedNode& node)
        : wb_(wb), context_(context), files_(files), node_(node) {}

    void prepare(NodeJob job, int no_grps) {
        if (node_.node.empty()) {
            node_.groups = PreparedNode::Groups::Unnamed;
            return;
        }
        if (job.resumed) {
            // The group file from before the pause is used as it stands.
            node_.groups = PreparedNode::Groups::Resumed;
            return;
        }
        try {
            node_.rows = readRows(std::move(job.lines));
            if (node_.rows.count <= 2) return;
            if (no_grps < 1) {
                node_.groups = PreparedNode::Groups::FromFile;
                return;
            }
            node_.scoring.start(inputs(no_grps));
        } catch (...) {
            node_.failure = std::current_exception();
        }
    }

private:
    FileSystem& files() const {
        // A run prepared before its turn takes ahead only nodes with their
        // lines, which read no file.
        if (!files_) throw runFault(node_.node, "it has no lines and its run no files yet");
        return *files_;
    }

    bool keptAhead() const { return node_.srcLines && node_.srcLines->fileBytes() <= kKeptAheadBytes; }

    // A fresh node's rows. The lines its parent wrote to its .src come with
    // its job, byte for byte; else a small node's file is read whole, and
    // only a large node's is left on the disk.
    FreshNodeRows readRows(std::shared_ptr<const NodeLines> handed) {
        if (handed) {
            node_.srcLines = std::move(handed);
            return keptRows();
        }
        const std::string srcPath = wb_.projectPath(node_.node + ".src");
        context_.writes.settle(parentOf(node_.node));
        const std::optional<FileStamp> stamp = fileStamp(files(), srcPath);
        if (stamp && stamp->size <= kKeptSourceBytes)
            node_.srcLines = std::make_shared<const NodeLines>(readLines(files(), srcPath));
        if (node_.srcLines) return keptRows();
        SourceTable table = readSourceTable(files(), srcPath, SourceCells::Skip);
        return {static_cast<long>(table.rows()), std::move(table.ids)};
    }

    // The rows of the text kept: every line after the header is one. Their
    // ids are taken only where a node needs them.
    FreshNodeRows keptRows() const {
        if (node_.srcLines->empty())
            throw KalvonError("Error: " + wb_.projectPath(node_.node + ".src") + " is empty");
        return {static_cast<long>(node_.srcLines->size() - 1), {}};
    }

    PoolInputs inputs(int no_grps) {
        PoolInputs in;
        const std::string srcPath = wb_.projectPath(node_.node + ".src");
        FreshNodeRows& rows = node_.rows;
        if (rows.count < no_grps) {
            // A group per row: the ids are parsed on the pool where the
            // text is kept until then.
            if (keptAhead()) {
                in.idsOnPool = true;
            } else {
                if (node_.srcLines && rows.ids.empty()) rows.ids = keptIds(srcPath, *node_.srcLines);
                in.groupLines = perRowGroups(rows.ids);
            }
        } else if (node_.srcLines) {
            // Its cells are parsed on the pool, with the grouping.
            in.kmeans = drawKmeans(wb_, node_.node, no_grps, node_.srcLines, static_cast<std::size_t>(rows.count),
                                   context_.knownRows);
        } else {
            // A large node's rows are parsed anew: a memo of them would
            // hold the table's text beside the matrix for the whole run.
            in.kmeans = drawKmeans(wb_, files(), node_.node, no_grps, nullptr);
        }
        if (!keptAhead()) node_.srcLines.reset();
        // Its children's annotation lines are routed on the pool too.
        if (node_.srcLines) in.span = annotationSpan(wb_, files_, context_.children);
        in.matrix = &wb_.simMatrix;
        in.scaleFactor = wb_.settings.scaleFactor;
        in.node = node_.node;
        in.srcPath = srcPath;
        in.grpPath = wb_.projectPath(node_.node + ".grp");
        in.srcLines = node_.srcLines;
        in.combinations = combinationTable(no_grps);
        in.batch = context_.options.batch;
        in.reports = context_.options.splitReports;
        // A node at the depth limit pauses at its first division.
        if (wb_.settings.StopSignal) in.scoreUpTo = 1;
        in.chooseAhead = !wb_.settings.StopSignal;
        return in;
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
    FileSystem* const files_;
    PreparedNode& node_;
};

// The search saved by the pause: the best division then, and the group
// count the later nodes take.
std::unique_ptr<ResumeState> restoreBest(Workbench& wb, PreparedNode& node, const std::string& resumeText) {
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

} // namespace

std::string prepareAtTurn(Workbench& wb, FileSystem& files, TreeRunContext& context, PreparedNode& node,
                          const std::string& resumeText) {
    std::unique_ptr<ResumeState> resume;
    if (node.groups == PreparedNode::Groups::Resumed) resume = restoreBest(wb, node, resumeText);
    PreparedGroups prepared;
    prepared.groups = readGroupFile(files, wb.simMatrix, wb.projectPath(node.node + ".grp"));
    CombinationFiles& combinations = *context.combinationFiles;
    chooseDivisions(
        prepared, [&](std::size_t n) { return combinations.of(static_cast<int>(n)); },
        [&](std::size_t n) { return combinations.path(static_cast<int>(n)); });
    if (!prepared.undividedWhy.empty()) return prepared.undividedWhy;
    node.start.at = resumeStart(resume.get(), *prepared.divisions, node.start);
    PoolInputs in;
    in.matrix = &wb.simMatrix;
    in.scaleFactor = wb.settings.scaleFactor;
    in.node = node.node;
    in.batch = context.options.batch;
    in.reports = context.options.splitReports;
    // A walk that must pause at its first division needs only the scores
    // up to it (and those before, for a resume's fallback).
    if (wb.settings.StopSignal) in.scoreUpTo = node.start.at + 1;
    in.prepared = std::move(prepared);
    node.scoring.start(std::move(in));
    return {};
}

KalvonError runFault(const std::string& node, const std::string& why) {
    return KalvonError("Error: the tree run has lost its way at node " + node + ": " + why + ".");
}

NodeAhead::NodeAhead(Workbench& wb, const std::string& root, NodeJob node, int no_grps, TreeRunContext& context,
                     FileSystem* files)
    : node_(node.name), wb_(wb), context_(context), prepared_(std::make_unique<PreparedNode>()) {
    prepared_->root = root;
    prepared_->node = node_;
    NodePreparation(wb, context, files, *prepared_).prepare(std::move(node), no_grps);
    drawnTo_ = wb.platform.randomPosition();
}

NodeAhead::~NodeAhead() = default;

bool NodeAhead::failed() const { return prepared_->failure != nullptr; }

bool NodeAhead::failedBeforeItsDraws() const { return prepared_->scoring.pooled().groupFailure != nullptr; }

std::size_t NodeAhead::rows() const { return static_cast<std::size_t>(std::max(prepared_->rows.count, 0L)); }

bool NodeAhead::rowsKnown() const {
    return prepared_->groups != PreparedNode::Groups::Resumed && prepared_->groups != PreparedNode::Groups::Unnamed;
}

void NodeAhead::stop() noexcept { prepared_->scoring.stop(); }

// Read on the command thread: what the pool wrote is read only once the
// scoring is seen finished.
NodeForecast NodeAhead::forecast() const {
    using Kind = NodeForecast::Kind;
    const PreparedNode& p = *prepared_;
    NodeForecast f;
    if (p.failure) f.kind = Kind::EndsRun;
    else if (p.groups != PreparedNode::Groups::Fresh) f.kind = Kind::Unknown;
    else if (p.rows.count <= 2) f.kind = Kind::NoChildren;
    else if (!p.scoring.started()) f.kind = Kind::Unknown;
    else if (!p.scoring.finished()) f.kind = Kind::Pending;
    else {
        const Pooled& pooled = p.scoring.pooled();
        if (pooled.groupFailure || pooled.scoreFailure) f.kind = Kind::EndsRun;
        else if (!pooled.prepared.undividedWhy.empty()) f.kind = Kind::NoChildren;
        else if (!pooled.scored || !pooled.scored->chosen || !pooled.scored->children) f.kind = Kind::Unknown;
        else {
            f.kind = Kind::Children;
            f.children[0] = pooled.scored->children->lines[0];
            f.children[1] = pooled.scored->children->lines[1];
        }
    }
    return f;
}

bool NodeAhead::awaitScores(std::chrono::nanoseconds patience) { return prepared_->scoring.await(patience); }

SplitOutcome NodeAhead::finish(FileSystem& files, const std::string& resumeText) {
    return takeTurn(wb_, files, context_, *prepared_, resumeText);
}

} // namespace kalvon
