#pragma once

#include "clusters/ClusterFile.h"
#include "platform/Platform.h"
#include "project/SimMatrix.h"

#include <optional>
#include <string>
#include <string_view>

namespace kalvon {

// K-medoids over the rows of a similarity matrix, with random restarts.
//
// Row ids 1..N index the matrix. Every restart draws k distinct medoids,
// assigns each row to its most similar medoid, moves each medoid to the member
// of highest mean similarity in its cluster and repeats until the medoids stand
// still; the best-scored restart wins. The float, double and single roundings
// of every step are part of the result (the same partition on every machine and
// any number of threads), so the sums below are formed in the order stated.

// The fixed shape of the search.
inline constexpr int kKmmRestarts = 30;
inline constexpr int kKmmMaxIterations = 100;

// Why k clusters cannot be formed from a matrix of n rows, or nothing. k must
// lie within 1..n-1: more clusters than rows can never be drawn, and n
// singletons leave no within-cluster pair to score (0 / 0).
std::optional<std::string> clusterCountProblem(int k, int n);

// The number of clusters as typed: the nearest whole number, a half going to
// the even one. Throws KalvonError on a text that is not a number.
int clusterCountOf(std::string_view text);

// The best of 30 restarts of k-medoids over the matrix.
//   ui     (input/output): the random generator, drawn from in restart order,
//          and status panels 2 ("Converged after t iterations.") and 3 (the
//          best score and "(i/30)").
//   m      (input) N x N, symmetric: the similarities.
//   no_KMM (input): the number of clusters k, within 1..N-1.
//   DoVote (input): 1 refines every converged restart by four voting passes.
// Returns k clusters; without voting each lists its rows in ascending order.
// When every restart was abandoned (a cluster ran empty) all k are empty.
// Throws KalvonError when k is outside 1..N-1 (clusterCountProblem).
Partition KMMedioids(Platform& ui, const SimMatrix& m, int no_KMM, int DoVote);

// The score of a partition: the sum of every cluster's within-pair sum (each
// rounded to single) over the number of pairs sharing a cluster, in double.
// A partition without such a pair (all singletons) has no score: 0 / 0, NaN.
double getKmmMii(const SimMatrix& m, const Partition& kml);

// The medoid of a cluster of at least one member: the member whose mean
// similarity to the others (a double sum in list order over n - 1) is
// highest, compared against a running best held as a single from -100000;
// the first of equal means wins.
int getHighest(const SimMatrix& m, const Members& s);

// One voting pass: cuts every group to its core (trimCore by scaleFactor)
// and votes the rest back, then the members of sTrash. An outcast joins the
// group whose current members (core first, then the outcasts it has already
// taken) it resembles most on average, the sum accumulated in single
// precision in member order; the first of equal means wins. Returns the same
// number of groups in the same order. An empty group attracts nobody; when
// every group is empty an outcast joins the first.
Partition MVote(const SimMatrix& m, const Partition& sArr, const Members& sTrash, double scaleFactor);

// The core MVote cuts a group to: trimCore's, formed on every core for a
// large group.
Members votingCore(const SimMatrix& m, const Members& group, double scaleFactor);

// The four voting passes of Max Cohesion: MVote by 0.5, 0.8, 0.9 and 0.95.
Partition votingPasses(const SimMatrix& m, const Partition& clusters);

} // namespace kalvon
