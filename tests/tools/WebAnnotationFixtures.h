#pragma once

#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "tools/WebAnnotation.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvon::test {

// The web service the annotation fetches its pages from.
inline const std::string kBase = "http://svc";
// Pages at least this long never make the command wait.
inline const std::string kFill = "\n<!--" + std::string(1000, '.') + "-->\n";

inline std::string clusterPage(const std::string& body) {
    return "<html>\n<b>UniGene Cluster Mm.42</b> Fibrinogen, <i>alpha</i>\nSEE ALSO x\n" + body +
           kFill;
}
inline std::string nucleotidePage(const std::string& dd) { return "<html>" + dd + kFill; }
inline const std::string kNoClusterPage = "<p>0 records satisfy your query" + kFill;

// Runs the command on the accession list `list` with the queued pages.
struct Annotation {
    using Lines = std::vector<std::string>;
    Bench bench;
    std::string folder;
    Annotation() {
        folder = bench.dir.path() + "annotation/";
        makeDir(folder);
        bench.wb.sites.webBase = kBase;
        // A clock that ticks one second a reading, from 8:27:28 AM.
        bench.platform.setClock([t = WallTime(8 * 3600 + 27 * 60 + 27)]() mutable { return ++t; });
    }
    void run(const Lines& list, const std::vector<std::optional<std::string>>& pages) {
        writeLines(folder + kAccessionList, list);
        for (const auto& page : pages) bench.platform.queueFetch(page);
        runCommand(bench.wb, UniGene_Click);
    }
    Lines out() const { return fileLines(folder + kAnnotatedList); }
    Lines err() const { return fileLines(folder + kAnnotationFailures); }
    Lines urls() const {
        Lines u;
        for (const auto& e : bench.platform.eventsOf("fetch")) u.push_back(e.fields[0]);
        return u;
    }
};

} // namespace kalvon::test
