#pragma once

#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalvon::test {

// A project "name" in the bench's workspace with `rows` rows: a .src of two
// value columns, an .ano of one line per row ("id class name anotation"),
// the .mtx of sim(i, j), the template's combination files, all current and
// loaded. The clock is pinned at 8:00:00 AM.
inline void writeTreeProject(Bench& b, const std::string& name, int rows,
                             const std::function<float(int, int)>& sim) {
    const std::string dir = b.wb.RootDir + name + "/";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(b.wb.RootDir + "util");
    for (const auto& e : std::filesystem::directory_iterator(templateDir() + "util"))
        std::filesystem::copy_file(e.path(), b.wb.RootDir + "util/" + e.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> src{"id\ts1\ts2"}, ano{"id\tclass\tname\tanotation"};
    std::vector<std::string> mtx{"Kalvon Ver1.0, theMatrix file from .\\" + name + "\\" + name + ".src",
                                 "Rows:\t" + std::to_string(rows), "Cols:\t" + std::to_string(rows)};
    for (int i = 1; i <= rows; ++i) {
        src.push_back(std::to_string(i) + "\t" + std::to_string(i) + "\t" + std::to_string(2 * i));
        ano.push_back(std::to_string(i) + "\tC" + std::to_string(i % 3) + "\tg" + std::to_string(i) +
                      "\tnote " + std::to_string(i));
        std::string line;
        for (int j = 1; j < i; ++j) line += formatSingle(sim(i, j)) + "\t";
        mtx.push_back(line + "1");
    }
    writeLines(dir + name + ".src", src);
    writeLines(dir + name + ".ano", ano);
    writeLines(dir + name + ".mtx", mtx);
    b.wb.ProjDir = name + "/";
    initFiles(b.wb, name);
    LoadMatrix(b.wb);
    b.platform.setClock([] { return WallTime{1'700'000'000 / 86400 * 86400 + 8 * 3600}; });
}

// Three planted clusters: rows 1-5, 6-9 and 10-12.
inline float threeClusters(int i, int j) {
    auto cluster = [](int r) { return r <= 5 ? 0 : r <= 9 ? 1 : 2; };
    if (cluster(i) != cluster(j)) return 0.1f + 0.01f * static_cast<float>((i + j) % 3);
    return 0.9f - 0.02f * static_cast<float>((i + j) % 4);
}

} // namespace kalvon::test
