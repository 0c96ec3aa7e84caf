// Pair counting of two clusterings: for 20,000, 100,000 and 400,000 members
// in 50 groups each (the second a reshuffle of a third of the first), the
// seconds of one clusterConsistancyCheck (reading both .mmp files included)
// and of countPairs alone, and a series of ten files (x.01 to x.10, 45 pairs).
//
//   bench_consistency [members ...]

#include "clusters/ClusterFile.h"
#include "clusters/Consistency.h"
#include "commands/Commands.h"
#include "platform/ParallelFor.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kalvon;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds `groups` lists of member ids 1 to `members`; a non-null `from` switches to a fixed spread
// with random moves, and only its nullness is read here.
Partition clustering(int members, int groups, std::mt19937& rng, const Partition* from) {
    Partition p(static_cast<std::size_t>(groups));
    std::uniform_int_distribution<int> pick(0, groups - 1);
    std::uniform_int_distribution<int> coin(0, 2);
    for (int m = 1; m <= members; ++m) {
        // Drawn for every member, even when the value is replaced, so the shared generator
        // advances on each member.
        int g = pick(rng);
        // Member m goes to group m*7919 mod groups: with 50 groups, member 1 lands in group 19.
        if (from) g = static_cast<int>(((m * 7919L) % groups));
        // About one member in three (coin 0 of 0 to 2) gets a fresh random group.
        if (from && coin(rng) == 0) g = pick(rng);
        p[static_cast<std::size_t>(g)].push_back(m);
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {20000, 100000, 400000};

    const std::string dir = (std::filesystem::temp_directory_path() / "kalvon-bench-consistency").string() + "/";
    // Cleared first so files of an earlier run cannot mix into this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A fixed seed makes the tables repeat run to run; the single generator serves every size, so
    // a size's partitions also depend on the sizes run before it.
    std::mt19937 rng(7);
    ScriptedPlatform platform;

    for (int members : sizes) {
        const Partition a = clustering(members, 50, rng, nullptr);
        const Partition b = clustering(members, 50, rng, &a);
        writeClusterFile(diskFiles(), dir + "a.mmp", a);
        writeClusterFile(diskFiles(), dir + "b.mmp", b);

        auto start = std::chrono::steady_clock::now();
        const std::string text = clusterConsistancyCheck(platform, dir + "a.mmp", dir + "b.mmp");
        const double check = seconds(start);

        // Built from the partitions in memory, so this timing leaves out the file reading that the
        // check above includes.
        IdGroups ia, ib;
        for (const auto& g : a) ia.emplace_back(g.begin(), g.end());
        for (const auto& g : b) ib.emplace_back(g.begin(), g.end());
        start = std::chrono::steady_clock::now();
        // One more than the largest member id, since ids run from 1 to members.
        const PairCounts counts = countPairs(ia, ib, static_cast<std::size_t>(members) + 1);
        const double count = seconds(start);
        std::printf("%7d members: check %.3f s, countPairs %.4f s (nAB %lld) %s\n", members, check,
                    count, static_cast<long long>(counts.nAB), text.c_str());
    }

    // A series of ten replicates of 20,000 members.
    for (int r = 1; r <= 10; ++r) {
        // Zero-padded so the files run x.01 to x.10, the first and last queued below.
        const std::string index = (r < 10 ? "0" : "") + std::to_string(r);
        writeClusterFile(diskFiles(), dir + "x." + index + ".mmp", clustering(20000, 50, rng, nullptr));
    }
    Workbench wb(platform);
    platform.setRecordStatus(false);
    // These two queued files answer the command's file prompts; ten files give 10*9/2 = 45 pairs.
    platform.queueFile(dir + "x.01.mmp");
    platform.queueFile(dir + "x.10.mmp");
    const auto start = std::chrono::steady_clock::now();
    runMenuCommand(wb, "clConsistancy");
    std::printf("series of 10 x 20000 members (45 pairs): %.3f s, %zu lines\n", seconds(start),
                readLines(diskFiles(), dir + "x.00.cst").size());
    std::filesystem::remove_all(dir);
    return 0;
}
