#pragma once

#include "support/TestSupport.h"
#include "treeview/TreeDrawing.h"

#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kalvon::test {

// A bench with a current project "p" in the folder p/ of its workspace.
struct ProjectBench : Bench {
    ProjectBench() {
        wb.ProjDir = "p/";
        wb.srcFile = "p";
        wb.theSrcFile = "p.src";
        wb.theMatrix = "p.mtx";
        wb.theAnoFile = "p.ano";
        std::filesystem::create_directories(wb.RootDir + wb.ProjDir);
    }
    std::string file(const std::string& name) const { return wb.RootDir + wb.ProjDir + name; }
    // Writes a project file of CR LF lines.
    void write(const std::string& name, const std::vector<std::string>& lines) const {
        writeCrlf(file(name), lines);
    }
    // The fields of every event of one kind, each joined by blanks.
    std::vector<std::string> recorded(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& e : platform.eventsOf(kind)) {
            std::string text;
            for (const auto& f : e.fields) text += (text.empty() ? "" : " ") + f;
            out.push_back(text);
        }
        return out;
    }
};

// The record of a node of the tree file: node, children, six empty results.
inline std::string record(const std::string& node) {
    return node + "\t" + node + "_1\t" + node + "_2\t\t\t\t\t\t";
}

// A drawn tree of one record, r with the leaves r_1 and r_2, and its node
// files.
struct ClickBench : ProjectBench {
    ClickBench() {
        const std::string header = "id\ta\tb";
        write("r.tss", {record("r")});
        write("r.src", {header, "1\t1\t2", "2\t3\t4"});
        write("r_1.src", {header, "1\t1\t2"});
        write("r_2.src", {header, "2\t3\t4"});
        write("r.ano", {"h", "1\tg1", "2\tg2"});
        DrawTree(wb, wb.files(), "r");
        platform.clearEvents();
    }
};

// The records of a tree over `leaves` leaves, breadth-first from the root r,
// each node split at a random point (the same for every run).
inline std::vector<std::string> randomTree(int leaves) {
    std::mt19937 gen(5);
    std::vector<std::string> records;
    std::deque<std::pair<std::string, int>> queue{{"r", leaves}};
    while (!queue.empty()) {
        const auto [node, size] = queue.front();
        queue.pop_front();
        if (size < 2) continue;
        const int first = std::uniform_int_distribution<int>(1, size - 1)(gen);
        records.push_back(record(node));
        queue.emplace_back(node + "_1", first);
        queue.emplace_back(node + "_2", size - first);
    }
    return records;
}

} // namespace kalvon::test
