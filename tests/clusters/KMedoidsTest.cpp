#include "clusters/KMedoids.h"

#include "engine/GroupLists.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/ScriptedPlatform.h"
#include "support/MVoteOracle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace kalvon {
namespace {

// n rows, 1 on the diagonal and `off` elsewhere.
SimMatrix uniformMatrix(int n, float off) {
    SimMatrix m;
    m.resize(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m.at(i, j) = i == j ? 1.0f : off;
    return m;
}

void setPair(SimMatrix& m, int i, int j, float v) {
    m.at(i, j) = v;
    m.at(j, i) = v;
}

// Row i belongs to block i % blocks; 0.8 within a block, 0.1 between, each
// pair moved a little so that no two means tie.
SimMatrix blockMatrix(int n, int blocks) {
    SimMatrix m = uniformMatrix(n, 0.1f);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            setPair(m, i, j, (i % blocks == j % blocks ? 0.8f : 0.1f) + 0.001f * static_cast<float>((i * 7 + j * 3) % 11));
    return m;
}

// A seeded symmetric matrix of values in [-0.5, 1).
SimMatrix randomMatrix(int n) {
    Random random;
    SimMatrix m = uniformMatrix(n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j) setPair(m, i, j, 1.5f * random.next() - 0.5f);
    return m;
}

Members ascending(int n) {
    Members all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    return all;
}

// The clusters as sets, in order of their smallest member.
Partition sorted(Partition p) {
    for (Members& cluster : p) std::sort(cluster.begin(), cluster.end());
    std::sort(p.begin(), p.end());
    return p;
}

std::vector<std::string> statusTexts(const ScriptedPlatform& ui, const std::string& panel) {
    std::vector<std::string> texts;
    for (const auto& e : ui.eventsOf("status"))
        if (e.fields[0] == panel) texts.push_back(e.fields[1]);
    return texts;
}

// A platform whose generator gives the values queued, counting the draws.
struct QueuedRandom : ScriptedPlatform {
    QueuedRandom() { keepEvents(); }
    std::deque<float> values;
    int drawn = 0;
    float nextRandom() override {
        ++drawn;
        if (values.empty()) {
            ADD_FAILURE() << "draw " << drawn << " was not queued";
            return 0;
        }
        const float v = values.front();
        values.pop_front();
        return v;
    }
};

TEST(KMedoidsTest, RestartsDrawDistinctMedoidsAndKeepTheEarlierOfEqualScores) {
    // Rows 1-2 and 3-4 close; row 5 as close to every row, so it joins the
    // medoid of the lower slot.
    SimMatrix m = uniformMatrix(5, 0.1f);
    setPair(m, 1, 2, 0.9f);
    setPair(m, 3, 4, 0.9f);
    for (int j = 1; j <= 4; ++j) setPair(m, 5, j, 0.5f);
    QueuedRandom ui;
    // Restart 1 draws row 3, row 3 again (drawn anew) and row 1; the others
    // draw rows 1 and 3, which scores the same with row 5 on the other side.
    ui.values = {0.5f, 0.5f, 0.1f};
    for (int restart = 2; restart <= 30; ++restart) ui.values.insert(ui.values.end(), {0.1f, 0.5f});
    EXPECT_EQ(KMMedioids(ui, m, 2, 0), (Partition{{3, 4, 5}, {1, 2}}));
    EXPECT_EQ(ui.drawn, 61);
    const std::vector<std::string> scores = statusTexts(ui, "3");
    ASSERT_EQ(scores.size(), 30u);
    EXPECT_EQ(scores[0], "0.7 (1/30)");
    EXPECT_EQ(scores[6], "0.7 (7/30)");
    EXPECT_EQ(statusTexts(ui, "2"), std::vector<std::string>(30, "Converged after 1 iterations."));
}

TEST(KMedoidsTest, GetHighestPicksTheFirstHighestMean) {
    SimMatrix favourite = uniformMatrix(6, 0.2f);
    for (int j : {1, 2, 4, 6}) setPair(favourite, 3, j, 0.7f);
    // Member 1's mean (0.722333341836929) is above member 2's
    // (0.722333331902822), but the running best is a single: 0.7223333120...
    // lies below member 2's mean, which therefore replaces it.
    SimMatrix rounding = uniformMatrix(4, 0.1f);
    setPair(rounding, 1, 2, 0.892f);
    setPair(rounding, 1, 3, 0.982f);
    setPair(rounding, 1, 4, 0.293f);
    setPair(rounding, 2, 3, 0.780f);
    setPair(rounding, 2, 4, 0.495f);
    struct Case {
        const char* name;
        const SimMatrix& m;
        Members s;
        int medoid;
    } cases[] = {
        {"one member", favourite, {5}, 5},
        {"equal means: the first in list order", favourite, {4, 2, 6}, 4},
        {"the highest mean", favourite, {1, 2, 3, 4}, 3},
        {"the running best is a single", rounding, {1, 2, 3, 4}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getHighest(c.m, c.s), c.medoid);
    }
}

TEST(KMedoidsTest, GetKmmMiiIsThePairWeightedMean) {
    SimMatrix m = uniformMatrix(6, 0.0f);
    setPair(m, 1, 2, 0.5f);
    setPair(m, 1, 3, 0.25f);
    setPair(m, 2, 3, 0.75f);
    setPair(m, 4, 5, -0.5f);
    // Three pairs in the first cluster, one in the second, none in {6}.
    EXPECT_DOUBLE_EQ(getKmmMii(m, {{1, 2, 3}, {4, 5}, {6}}), (0.5 + 0.25 + 0.75 - 0.5) / 4);
    EXPECT_DOUBLE_EQ(getKmmMii(m, {{3, 1}, {}, {5, 4, 6}}), (0.25 - 0.5) / 4);
    EXPECT_TRUE(std::isnan(getKmmMii(m, {{1}, {2}})));
}

TEST(KMedoidsTest, MVoteCutsToCoresAndVotesTheRestBack) {
    SimMatrix m = uniformMatrix(8, 0.3f);
    // Rows 7 and 8 to place after the groups ^1^2^3 and ^4^5^6 (three
    // members each: their own cores).
    SimMatrix grown = m;
    for (int j : {1, 2, 3}) setPair(grown, 7, j, 0.4f);
    for (int j : {4, 5, 6}) setPair(grown, 8, j, 0.35f);
    setPair(grown, 7, 8, 0.9f); // 8 follows 7 once 7 has joined group 1

    // Summed in single, 1 + 5E-08 + 5E-08 stays 1 while 3.1E-08 + 3.1E-08 + 1
    // rounds up: group 2 wins, though group 1 has the higher exact sum.
    SimMatrix single = uniformMatrix(7, 0.0f);
    setPair(single, 7, 1, 1.0f);
    setPair(single, 7, 2, 5e-08f);
    setPair(single, 7, 3, 5e-08f);
    setPair(single, 7, 4, 3.1e-08f);
    setPair(single, 7, 5, 3.1e-08f);
    setPair(single, 7, 6, 1.0f);

    // Group 1 loses its two weakest members (0.5 of four) to group 2.
    SimMatrix trimmed = uniformMatrix(7, 0.1f);
    setPair(trimmed, 1, 2, 0.9f);
    setPair(trimmed, 3, 4, 0.2f);
    for (int i : {3, 4})
        for (int j : {5, 6, 7}) setPair(trimmed, i, j, 0.8f);

    SimMatrix negative = uniformMatrix(5, -0.5f);
    for (int j : {3, 4}) setPair(negative, 5, j, -0.2f);

    struct Case {
        const char* name;
        const SimMatrix& m;
        std::string sArr, sTrash;
        double scaleFactor;
        std::string voted;
    } cases[] = {
        {"later outcasts see the grown groups", grown, "|^1^2^3|^4^5^6", "^7^8", 0.5, "|^1^2^3^7^8|^4^5^6"},
        {"sums accumulate in single precision", single, "|^1^2^3|^4^5^6", "^7", 0.5, "|^1^2^3|^4^5^6^7"},
        {"each group is its core, then its voters", trimmed, "|^1^2^3^4|^5^6^7", "", 0.5, "|^1^2|^5^6^7^3^4"},
        {"no fraction trims groups of three", trimmed, "|^3^1^2|^5^6^7", "", 0.5, "|^3^1^2|^5^6^7"},
        {"negative means still place the outcast", negative, "|^1^2|^3^4", "^5", 0.8, "|^1^2|^3^4^5"},
        {"an empty group attracts nobody", m, "|^1^2||^3", "^4", 0.5, "|^1^2^4||^3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVote(c.m, c.sArr, c.sTrash, c.scaleFactor), c.voted);
    }
}

TEST(KMedoidsTest, VotingCoreOfALargeGroupIsTrimCore) {
    const SimMatrix m = randomMatrix(900);
    Members group;
    for (int i = 900; i >= 1; i -= 2) group.push_back(i);
    for (double fraction : {0.5, 0.8, 0.9, 0.95}) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(votingCore(m, group, fraction), trimCore(m, group, fraction));
    }
}

TEST(KMedoidsTest, FindsPlantedClusters) {
    const SimMatrix m = blockMatrix(15, 3);
    const Partition blocks = {{1, 4, 7, 10, 13}, {2, 5, 8, 11, 14}, {3, 6, 9, 12, 15}};
    for (int vote : {0, 1}) {
        SCOPED_TRACE(vote);
        ScriptedPlatform ui;
    ui.keepEvents();
        ui.keepEvents();
        const Partition found = KMMedioids(ui, m, 3, vote);
        EXPECT_EQ(sorted(found), blocks);
        // Without voting the members stand in ascending order.
        if (vote == 0) {
            for (const Members& cluster : found) EXPECT_TRUE(std::is_sorted(cluster.begin(), cluster.end()));
        }
        const std::vector<std::string> scores = statusTexts(ui, "3");
        ASSERT_EQ(scores.size(), 30u);
        EXPECT_EQ(scores.back(), formatSingle(static_cast<float>(getKmmMii(m, found))) + " (30/30)");
    }
}

TEST(KMedoidsTest, OneClusterHoldsEveryRow) {
    const SimMatrix m = randomMatrix(9);
    double offDiagonal = 0;
    for (int i = 2; i <= 9; ++i)
        for (int j = 1; j < i; ++j) offDiagonal += m.at(i, j);

    ScriptedPlatform ui;
    ui.keepEvents();
    EXPECT_EQ(KMMedioids(ui, m, 1, 0), Partition{ascending(9)});
    // One draw per restart: the generator stands after its 30th value.
    Random fresh;
    for (int draw = 0; draw < 30; ++draw) fresh.next();
    EXPECT_EQ(ui.random(), fresh.next());
    const std::string converged = statusTexts(ui, "2").back();
    EXPECT_TRUE(converged == "Converged after 1 iterations." || converged == "Converged after 2 iterations.")
        << converged;
    EXPECT_TRUE(test::near(getKmmMii(m, {ascending(9)}), offDiagonal / 36, 1e-6));

    // With voting the cluster is its core, then the rest in voting order.
    ScriptedPlatform voting;
    voting.keepEvents();
    EXPECT_EQ(KMMedioids(voting, m, 1, 1), votingPasses(m, {ascending(9)}));
    EXPECT_NE(votingPasses(m, {ascending(9)}), Partition{ascending(9)});
}

TEST(KMedoidsTest, RestartsWithAnEmptyClusterAreAbandoned) {
    // Every row is equally similar to both medoids and joins slot 1.
    const SimMatrix m = uniformMatrix(3, 1.0f);
    ScriptedPlatform ui;
    ui.keepEvents();
    EXPECT_EQ(KMMedioids(ui, m, 2, 1), Partition(2));
    EXPECT_TRUE(statusTexts(ui, "3").empty());
    EXPECT_TRUE(statusTexts(ui, "2").empty());
}

TEST(KMedoidsTest, ClusterCountsOutsideTheMatrixAreRefused) {
    const SimMatrix m = uniformMatrix(4, 0.5f);
    struct Case {
        int k;
        int n;
        std::string message;
    } cases[] = {
        {4, 4, "Error: a matrix of 4 rows is partitioned into 1 to 3 clusters, not 4."},
        {5, 4, "Error: a matrix of 4 rows is partitioned into 1 to 3 clusters, not 5."},
        {0, 4, "Error: a matrix of 4 rows is partitioned into 1 to 3 clusters, not 0."},
        {1, 1, "Error: a matrix of 1 rows cannot be partitioned; it needs at least 2 rows."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(clusterCountProblem(c.k, c.n), c.message);
    }
    EXPECT_EQ(clusterCountProblem(3, 4), std::nullopt);
    ScriptedPlatform ui;
    ui.keepEvents();
    try {
        KMMedioids(ui, m, 4, 0);
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), cases[0].message);
    }
    EXPECT_TRUE(ui.events().empty());

    EXPECT_EQ(clusterCountOf(" 3 "), 3);
    EXPECT_EQ(clusterCountOf("2.5"), 2);
    try {
        clusterCountOf("two");
        ADD_FAILURE() << "no error";
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: the number of clusters is not a whole number: \"two\"");
    }
}

} // namespace
} // namespace kalvon
