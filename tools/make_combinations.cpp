// Writes the combination files nCr_2Cr.txt to nCr_16Cr.txt into a folder
// (the workspace template's data/util/ by default).

#include "engine/Combinations.h"
#include "platform/Error.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "data/util";
    if (!dir.empty() && dir.back() != '/') dir += '/';
    try {
        for (int n = 2; n <= 16; ++n) kalvon::writeCombinationFile(kalvon::diskFiles(), dir, n);
    } catch (const kalvon::KalvonError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
