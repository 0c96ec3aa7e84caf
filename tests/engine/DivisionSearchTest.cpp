#include "engine/DivisionSearch.h"

#include "engine/GroupLists.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "support/GroupListOracles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <set>

namespace kalvon {
namespace {

// A symmetric matrix with 1 on the diagonal; coarse values make ties common.
SimMatrix randomMatrix(int n, std::mt19937& rng, bool coarse) {
    SimMatrix m;
    m.resize(n);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float levels[] = {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f};
    for (int i = 1; i <= n; ++i) {
        m.at(i, i) = 1;
        for (int j = 1; j < i; ++j) {
            const float v = coarse ? levels[rng() % 5] : u(rng);
            m.at(i, j) = v;
            m.at(j, i) = v;
        }
    }
    return m;
}

// Every division of n groups holding group 1, side 1 in ascending order.
std::vector<std::vector<int>> allDivisions(int n) {
    std::vector<std::vector<int>> lines;
    for (unsigned mask = 1; mask < (1u << n) - 1; ++mask) {
        if (!(mask & 1u)) continue;
        std::vector<int> line;
        for (int g = 0; g < n; ++g)
            if (mask & (1u << g)) line.push_back(g + 1);
        lines.push_back(line);
    }
    return lines;
}

struct Node {
    std::vector<Members> cores;
    Members residue;
};

// Random groups over a random subset of the rows, trimmed to cores.
Node randomNode(const SimMatrix& m, int groups, std::mt19937& rng, double scaleFactor) {
    Members rows(static_cast<std::size_t>(m.size()));
    for (int k = 0; k < m.size(); ++k) rows[static_cast<std::size_t>(k)] = k + 1;
    std::shuffle(rows.begin(), rows.end(), rng);
    rows.resize(static_cast<std::size_t>(groups) + rng() % (rows.size() - static_cast<std::size_t>(groups)));
    std::vector<Members> grouped(static_cast<std::size_t>(groups));
    for (std::size_t k = 0; k < rows.size(); ++k)
        grouped[k < static_cast<std::size_t>(groups) ? k : rng() % grouped.size()].push_back(rows[k]);
    Node node;
    for (const auto& g : grouped) {
        node.cores.push_back(trimCore(m, g, scaleFactor));
        EXPECT_EQ("|" + toMemberList(node.cores.back()), TrimGr(m, "|" + toMemberList(g), scaleFactor));
        const Members off = subtractMembers(g, node.cores.back());
        node.residue.insert(node.residue.end(), off.begin(), off.end());
    }
    return node;
}

// Vote and getMII on the texts, read back as the split step reads them.
DivisionResult textPath(const SimMatrix& m, const Node& node, const std::vector<int>& line, double f) {
    Members s1, s2;
    std::vector<char> in(node.cores.size() + 1, 0);
    for (int g : line) {
        in[static_cast<std::size_t>(g)] = 1;
        s1.insert(s1.end(), node.cores[static_cast<std::size_t>(g - 1)].begin(),
                  node.cores[static_cast<std::size_t>(g - 1)].end());
    }
    for (std::size_t g = 1; g <= node.cores.size(); ++g)
        if (!in[g]) s2.insert(s2.end(), node.cores[g - 1].begin(), node.cores[g - 1].end());
    const auto voted =
        parsePartitionList(Vote(m, toMemberList(s1), toMemberList(s2), toMemberList(node.residue), f));
    DivisionResult r;
    r.side1 = voted[0];
    r.side2 = voted[1];
    const auto pieces = split(getMII(m, toMemberList(r.side1), toMemberList(r.side2)), '^');
    r.mii = parseSingle(pieces[1]);
    r.a = parseSingle(pieces[2]);
    r.b = parseSingle(pieces[3]);
    r.c = parseSingle(pieces[4]);
    return r;
}

void expectSame(const DivisionResult& fast, const DivisionResult& text) {
    EXPECT_EQ(fast.side1, text.side1);
    EXPECT_EQ(fast.side2, text.side2);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.mii), std::bit_cast<std::uint32_t>(text.mii));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.a), std::bit_cast<std::uint32_t>(text.a));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.b), std::bit_cast<std::uint32_t>(text.b));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.c), std::bit_cast<std::uint32_t>(text.c));
}

TEST(DivisionSearchTest, EqualsTextPathOnRandomNodes) {
    std::mt19937 rng(20261215);
    const double factors[] = {static_cast<double>(0.8f), static_cast<double>(0.9f), 0.5};
    for (bool coarse : {false, true}) {
        const SimMatrix m = randomMatrix(300, rng, coarse);
        for (int groups = 3; groups <= 10; ++groups) {
            const double f = factors[static_cast<std::size_t>(groups) % 3];
            SCOPED_TRACE("coarse " + std::to_string(coarse) + ", groups " + std::to_string(groups));
            const Node node = randomNode(m, groups, rng, f);
            DivisionSearch search(m, node.cores, node.residue, f);
            ASSERT_EQ(search.coreCount(), groups);
            const auto lines = allDivisions(groups);
            const auto fast = search.evaluateAll(lines);
            for (std::size_t k = 0; k < lines.size(); k += (groups > 7 ? 7 : 1)) {
                SCOPED_TRACE("line " + toMemberList(lines[k]));
                expectSame(fast[k], textPath(m, node, lines[k], f));
                EXPECT_TRUE(fast[k].scored);
            }
        }
    }
}

TEST(DivisionSearchTest, ResultsDoNotDependOnThreadCount) {
    std::mt19937 rng(7);
    const SimMatrix m = randomMatrix(400, rng, false);
    const Node node = randomNode(m, 10, rng, 0.8f);
    DivisionSearch search(m, node.cores, node.residue, 0.8f);
    const auto lines = allDivisions(10);
    const auto one = search.evaluateAll(lines, 1);
    const auto eight = search.evaluateAll(lines, 8);
    ASSERT_EQ(one.size(), 511u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        expectSame(eight[k], one[k]);
        EXPECT_EQ(eight[k].terms, one[k].terms);
    }
}

// A node of few rows is searched in 64-bit sums while rows^2 times its
// largest similarity stays within 2^62 (16 rows of 16384), and in full-width
// sums beyond (256 rows of 32767 have sums beyond 2^64); a node of more rows
// than it keeps is searched in full width whatever its similarities, and
// in a matrix of more than 1024 rows visits the rows in ascending id. Either
// side of these limits equals the texts, with lines in and out of ascending
// order (the joined order breaks ties).
TEST(DivisionSearchTest, EqualsTextPathEitherSideOfTheSmallNodeLimits) {
    struct Case {
        int rows;
        float largest;
    };
    const Case cases[] = {{16, 16384.0f}, {16, std::nextafter(16384.0f, 1e9f)}, {256, 32767.0f}, {512, 1.0f}, {513, 1.0f}, {1025, 1.0f}};
    std::mt19937 rng(16384);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows up to " + formatSingle(c.largest));
        SimMatrix m;
        m.resize(c.rows);
        const float levels[] = {-1.0f, -0.5f, 0.25f, 0.5f, 1.0f};
        for (int i = 1; i <= c.rows; ++i) {
            m.at(i, i) = c.largest;
            for (int j = 1; j < i; ++j) m.at(i, j) = m.at(j, i) = levels[rng() % 5] * c.largest;
        }
        const double f = 0.8f;
        std::vector<Members> grouped(4);
        for (int i = 1; i <= c.rows; ++i) grouped[rng() % 4].push_back(i);
        Node node;
        for (const auto& g : grouped) {
            node.cores.push_back(trimCore(m, g, f));
            const Members off = subtractMembers(g, node.cores.back());
            node.residue.insert(node.residue.end(), off.begin(), off.end());
        }
        DivisionSearch search(m, node.cores, node.residue, f);
        auto lines = allDivisions(4);
        for (std::size_t k = 0, n = lines.size(); k < n; ++k)
            if (lines[k].size() > 1) lines.emplace_back(lines[k].rbegin(), lines[k].rend());
        const auto fast = search.evaluateAll(lines);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE("line " + toMemberList(lines[k]));
            expectSame(fast[k], textPath(m, node, lines[k], f));
        }
    }
}

// A node whose cells equal their mirrors takes its voters' pairs from their
// sums, summing the smaller won side's alone; a node whose cells differ from
// their mirrors (here among the residue alone, where the texts read each pair
// in the later member's row) is summed pair by pair. Both equal the texts:
// with votes to either side, every voter to one side, and no voter at all.
TEST(DivisionSearchTest, VotersPairsOfSymmetricAndAsymmetricNodes) {
    struct Case {
        const char* name;
        bool mirrored;   // false: the residue's pairs differ from their mirrors
        bool lopsided;   // the residue is like group 1 and unlike the others
        int residue;     // rows after the 40 of the cores
        double f;        // 1: nothing is trimmed, the residue alone votes
    };
    const Case cases[] = {
        {"votes to either side", true, false, 20, 0.8f},
        {"every voter to group 1's side", true, true, 20, 1.0},
        {"no voter", true, false, 0, 1.0},
        {"asymmetric residue", false, false, 20, 0.8f},
        {"asymmetric residue, every voter to group 1's side", false, true, 20, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(41);
        const int rows = 40 + c.residue;
        SimMatrix m;
        m.resize(rows);
        const float levels[] = {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f};
        for (int i = 1; i <= rows; ++i) {
            m.at(i, i) = 1;
            for (int j = 1; j < i; ++j) {
                float v = levels[rng() % 5];
                if (c.lopsided && i > 40 && j <= 40) v = j % 4 == 1 ? 0.9f : -0.5f;
                m.at(i, j) = m.at(j, i) = v;
                if (!c.mirrored && i > 40 && j > 40) m.at(j, i) = levels[rng() % 5];
            }
        }
        Node node;
        node.cores.resize(4);
        for (int i = 1; i <= 40; ++i) node.cores[static_cast<std::size_t>((i - 1) % 4)].push_back(i);
        for (int i = 41; i <= rows; ++i) node.residue.push_back(i);
        DivisionSearch search(m, node.cores, node.residue, c.f);
        // Every division, group 1 on either side.
        std::vector<std::vector<int>> lines;
        for (unsigned mask = 1; mask < 15; ++mask) {
            lines.emplace_back();
            for (int g = 0; g < 4; ++g)
                if (mask & (1u << g)) lines.back().push_back(g + 1);
        }
        const auto fast = search.evaluateAll(lines);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE("line " + toMemberList(lines[k]));
            expectSame(fast[k], textPath(m, node, lines[k], c.f));
            // The side without group 1 keeps its cores alone.
            const std::size_t cores = lines[k][0] == 1 ? 4 - lines[k].size() : lines[k].size();
            if (c.lopsided) {
                EXPECT_EQ(lines[k][0] == 1 ? fast[k].size2 : fast[k].size1, 10 * cores);
            }
        }
    }
}

// A small node's held terms cannot hold a line naming a group twice (it
// joins the group's rows twice); the general stages take that line in its
// turn, and the lines after it in the same batch are still evaluated.
TEST(DivisionSearchTest, GroupNamedTwiceAmidABatchOfASmallNode) {
    std::mt19937 rng(5);
    const SimMatrix m = randomMatrix(60, rng, true);
    const Node node = randomNode(m, 5, rng, 0.8f);
    DivisionSearch search(m, node.cores, node.residue, 0.8f);
    const std::vector<std::vector<int>> lines = {{1, 2}, {2, 2}, {3}, {4, 4, 4, 5}, {1, 3, 1}, {1, 5}};
    const auto batch = search.evaluateAll(lines, 1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE("line " + toMemberList(lines[k]));
        const bool repeats = std::set<int>(lines[k].begin(), lines[k].end()).size() < lines[k].size();
        if (!repeats) expectSame(batch[k], textPath(m, node, lines[k], 0.8f));
        const DivisionResult alone = search.evaluate(lines[k]);
        expectSame(batch[k], alone);
        EXPECT_EQ(batch[k].terms, alone.terms);
    }
}

TEST(DivisionSearchTest, SingleRowCoresAndUnscoreableDivisions) {
    // Three one-row cores, no residue: nothing to vote, three divisions.
    SimMatrix m;
    m.resize(3);
    for (int i = 1; i <= 3; ++i) m.at(i, i) = 1;
    auto set = [&](int i, int j, float v) { m.at(i, j) = v; m.at(j, i) = v; };
    set(1, 2, 0.5f);
    set(1, 3, 0.25f);
    set(2, 3, 0.0f);
    DivisionSearch search(m, {{1}, {2}, {3}}, {}, 0.8f);
    const DivisionResult first = search.evaluate({1});
    EXPECT_EQ(first.side1, (Members{1}));
    EXPECT_EQ(first.side2, (Members{2, 3}));
    EXPECT_EQ(first.mii, 0.0f);  // between-side mean 0.375, pair mean 0: MII 0 but scored
    EXPECT_TRUE(first.scored);
    // Sides {1, 3} and {2}: between-side mean (0.5 + 0) / 2 = 0.25.
    const DivisionResult second = search.evaluate({1, 3});
    EXPECT_EQ(second.a, 0.25f);
    EXPECT_EQ(second.mii, 1.0f);
    // Sides {1} and {2}... a between-side mean of exactly 0 cannot be scored.
    DivisionSearch zero(m, {{2}, {3}}, {}, 0.8f);
    const DivisionResult flat = zero.evaluate({1});
    EXPECT_FALSE(flat.scored);
    EXPECT_EQ(flat.mii, 0.0f);
}

TEST(DivisionSearchTest, BadGroupNumberAndOutsideIdAreErrors) {
    SimMatrix m;
    m.resize(2);
    m.at(1, 1) = m.at(2, 2) = 1;
    DivisionSearch search(m, {{1}, {2}}, {}, 0.8f);
    try {
        search.evaluate({3});
        FAIL();
    } catch (const KalvonError& e) {
        EXPECT_STREQ(e.what(), "Error: group 3 of a division is not among the 2 cores");
    }
    try {
        DivisionSearch outside(m, {{1}, {5}}, {}, 0.8f);
        FAIL();
    } catch (const KalvonError& e) {
        EXPECT_STREQ(e.what(), "Error: row id 5 is outside the matrix of 2 rows");
    }
    m.at(1, 2) = m.at(2, 1) = 40000.0f;
    try {
        DivisionSearch huge(m, {{1}, {2}}, {}, 0.8f);
        FAIL();
    } catch (const KalvonError& e) {
        EXPECT_STREQ(e.what(), "Error: the similarity of rows 1 and 2 is 40000, outside -32767 to 32767");
    }
}

} // namespace
} // namespace kalvon
