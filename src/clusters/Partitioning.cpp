#include "clusters/Partitioning.h"

#include "clusters/KMedoids.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kalvon {
namespace {

// The class counted in a cluster file's fields 2 to 4.
constexpr int kCountedClass = 4;

// The class code of row `row` from its annotation line: the "class" field
// (field 1) as the nearest 32-bit integer when numeric, else the character
// code of its first character.
int classCode(const std::string& path, long line, std::string_view text) {
    std::vector<std::string_view> fields;
    splitViews(text, '\t', fields);
    const std::string where = "Error: " + path + ", line " + formatInt(line);
    if (fields.size() < 2) throw KalvonError(where + ": no class field");
    const std::string_view field = fields[1];
    if (field.empty()) throw KalvonError(where + ": the class field is empty");
    if (tryParseDouble(field)) {
        const std::optional<std::int32_t> code = tryParseInt32(field);
        if (!code) throw KalvonError(where + ": the class \"" + std::string(field) + "\" is out of range");
        return *code;
    }
    return static_cast<unsigned char>(field.front());
}

// Makes the chosen matrix file the current project: its folder, directly
// below the workspace, becomes ProjDir and its name less the last four
// characters the base name. False (after a box) when the file lies elsewhere.
bool takeChosenMatrix(Workbench& wb, const std::string& path) {
    const std::vector<std::string> pieces = belowWorkspace(wb, path).value_or(std::vector<std::string>{});
    if (pieces.size() != 2 || pieces[0].empty()) {
        wb.platform.messageBox("Error: " + path +
                               " is not a matrix file in a project folder directly below the workspace " +
                               wb.workspace);
        return false;
    }
    const std::string& name = pieces[1];
    if (name.size() < 4) throw KalvonError("Error: " + path + " has no extension to take off");
    // The last project's tree must not stand under this project's name.
    wb.platform.closeChildWindows();
    wb.RootDir = wb.workspace;
    wb.ProjDir = pieces[0] + "/";
    initFiles(wb, name.substr(0, name.size() - 4));
    return true;
}

// MPartitioning from the number of clusters on; the matrix is loaded. After
// the matrix dialog (`trapped`) its errors end it with a box and no result;
// without the dialog every error ends the whole command.
std::optional<Partition> partitionLoaded(Workbench& wb, int mode, int noCl, int fileIdx, bool trapped) {
    Platform& ui = wb.platform;
    if (!wb.simMatrix.loaded()) throw KalvonError("Error: no similarity matrix is loaded.");
    // An empty answer (a cancelled box) is no number either.
    const int k = noCl > 1 ? noCl : clusterCountOf(ui.inputBox("#Clusters"));
    if (auto problem = clusterCountProblem(k, wb.simMatrix.size())) {
        if (!trapped) throw KalvonError(*problem);
        ui.messageBox(*problem);
        return std::nullopt;
    }

    Partition partition = KMMedioids(ui, wb.simMatrix, k, mode);
    // k empty lists would read as a result: say that there is none instead.
    if (std::all_of(partition.begin(), partition.end(), [](const Members& c) { return c.empty(); }))
        throw KalvonError("Error: no partition into " + formatInt(k) + " clusters was found: every one of the " +
                          formatInt(kKmmRestarts) +
                          " restarts left a cluster empty (rows too much alike); no cluster file was written");

    if (fileIdx >= 100) {
        ui.messageBox("less than 100");
        return std::nullopt;
    }
    // The whole class table is read before the cluster file is created, so
    // that a short annotation leaves an earlier file of the name as it was.
    const std::vector<int> classes = readClassTable(wb.files(), wb.projectPath(wb.srcFile + ".ano"), wb.simMatrix.size());
    writeClassedClusterFile(wb.files(), wb.projectPath(wb.srcFile + seriesPart(fileIdx) + ".mmp"), partition, classes);
    return partition;
}

// "#repeats" or "#clusters" as a 16-bit whole number; nothing when the
// answer is empty (cancelled).
std::optional<int> askInt16(Platform& ui, const std::string& prompt) {
    const std::string answer = ui.inputBox(prompt);
    if (trimSpaces(answer).empty()) return std::nullopt;
    const std::optional<std::int16_t> value = tryParseInt16(answer);
    if (!value)
        throw KalvonError("Error: the answer to \"" + prompt + "\" is not a whole number from -32768 to 32767: \"" +
                          answer + "\"");
    return *value;
}

void repeatedPartitioning(Workbench& wb, int mode) {
    const std::optional<int> repeats = askInt16(wb.platform, "#repeats");
    if (!repeats) return;
    const std::optional<int> clusters = askInt16(wb.platform, "#clusters");
    if (!clusters) return;
    for (int r = 1; r <= *repeats; ++r) MPartitioning(wb, mode, *clusters, r);
}

} // namespace

std::vector<int> readClassTable(FileSystem& files, const std::string& path, int n) {
    LineReader in(files, path);
    std::string line;
    in.next(line); // the header
    std::vector<int> codes(static_cast<std::size_t>(n) + 1, 0);
    for (int row = 1; row <= n; ++row) {
        if (!in.next(line))
            throw KalvonError("Error: " + path + " ends before the line of row " + formatInt(row) +
                              "; the matrix has " + formatInt(n) + " rows");
        codes[static_cast<std::size_t>(row)] = classCode(path, in.lineNumber(), line);
    }
    return codes;
}

void writeClassedClusterFile(FileSystem& files, const std::string& path, const Partition& partition,
                             const std::vector<int>& classes) {
    LineWriter out(files, path);
    ClusterLine line;
    for (const Members& cluster : partition) {
        line.advance(toMemberList(cluster));
        line.class4Count = 0;
        for (int member : cluster) {
            if (member < 1 || static_cast<std::size_t>(member) >= classes.size())
                throw KalvonError("Error: " + path + ": row " + formatInt(member) + " has no class");
            if (classes[static_cast<std::size_t>(member)] == kCountedClass) ++line.class4Count;
        }
        line.cumClass4Count += line.class4Count;
        if (line.class4Count >= 1) line.cumClass4Size += line.grSize;
        out.writeLine(clusterLineText(line));
    }
    out.close();
}

std::optional<Partition> MPartitioning(Workbench& wb, int mode, int noCl, int fileIdx) {
    if (filePresent(wb.files(), wb.RootDir + wb.ProjDir, wb.srcFile + ".src"))
        return partitionLoaded(wb, mode, noCl, fileIdx, false);

    const std::string path = OpenFile(wb, "Kalvon Files", "(*.mtx)|*.mtx");
    if (path.empty()) return std::nullopt;
    // From the dialog on, an error ends the partitioning without a result,
    // after a box that says why; a caller that repeats goes on.
    try {
        if (!takeChosenMatrix(wb, path)) return std::nullopt;
        if (!LoadMatrix(wb)) return std::nullopt; // the load has said why
        return partitionLoaded(wb, mode, noCl, fileIdx, true);
    } catch (const KalvonError& e) {
        wb.platform.messageBox(e.what());
        return std::nullopt;
    }
}

void voroni_Click(Workbench& wb) { MPartitioning(wb, 0, 0, 0); }

void maxcohesion_Click(Workbench& wb) { MPartitioning(wb, 1, 0, 0); }

void voroniMultiple_Click(Workbench& wb) { repeatedPartitioning(wb, 0); }

void maxCohesionMultiple_Click(Workbench& wb) { repeatedPartitioning(wb, 1); }

namespace {

// Partitions one fixed data set 30 times into each k = 10 i clusters, i from
// `from` to 6. Its matrix stem & "10.mtx" is read from the folder stem & "10"
// under matrixRoot; the cluster folders lie under clusterRoot. False when the
// matrix cannot be loaded.
bool partitionDataSet(Workbench& wb, const std::string& matrixRoot, const std::string& clusterRoot,
                      const std::string& dataSet, const std::string& stem, int from) {
    constexpr int kRepeats = 30;
    wb.RootDir = matrixRoot;
    wb.ProjDir = dataSet + stem + "10/";
    wb.theMatrix = stem + "10.mtx";
    if (!LoadMatrix(wb)) return false;
    for (int i = from; i <= 6; ++i) {
        const int k = 10 * i;
        wb.RootDir = clusterRoot;
        wb.ProjDir = dataSet + stem + formatInt(k) + "/";
        wb.srcFile = stem + "10";
        for (int r = 1; r <= kRepeats; ++r) MPartitioning(wb, 1, k, r);
    }
    return true;
}

} // namespace

void maxCoheBatch_Click(Workbench& wb) {
    const std::string first = siteFolder(wb.RootDir, wb.sites.firstWorkspace);
    const std::string second = siteFolder(wb.RootDir, wb.sites.secondWorkspace);
    if (!partitionDataSet(wb, first, first, wb.sites.firstDataSet, "y", 2)) return;
    // The second data set's matrix is read from the first workspace, its
    // cluster folders lie in the second.
    partitionDataSet(wb, first, second, wb.sites.secondDataSet, "f", 1);
}

} // namespace kalvon
