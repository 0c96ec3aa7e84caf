/*
 * Checks that canvas lines, the click marker and canvas clears are recorded as events in call
 * order, that a partial read through eventsOf does not disturb that order, and that the transcript
 * receives the same lines once flushed. After clearEvents, only events from then on are returned.
 */
#include "platform/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kalvon {
namespace {

std::vector<std::string> lines(const std::deque<ScriptEvent>& events) {
    std::vector<std::string> out;
    // Each kept event is turned into its tab-separated transcript line, so the expected texts can
    // be compared directly.
    for (const ScriptEvent& e : events) out.push_back(ScriptedPlatform::transcriptLine(e));
    return out;
}

// Canvas lines keep their place among the other events however the events
// are read: midway, after more lines, after a clear of the record.
TEST(ScriptedCanvas, LinesKeepTheirPlaceAmongTheEvents) {
    ScriptedPlatform platform;
    // Events must be kept before they can be read back.
    platform.keepEvents();
    std::ostringstream transcript;
    platform.setTranscript(&transcript);
    const Rgb red{255, 0, 0};
    platform.loadTreeWindow();
    platform.drawCanvasLine(0, 1.5, 2, 3, red);
    // The fields are written with the number format, so 1e-7 appears as 1E-07 and 6.25 keeps its
    // digits.
    platform.drawCanvasLine(-4, 5, 6.25, 1e-7, {0, 0, 255});
    platform.moveClickMarker(1, 2);
    EXPECT_EQ(platform.eventsOf("line").size(), 2u);
    platform.drawCanvasLine(7, 8, 9, 10, red);
    platform.clearCanvas();
    platform.drawCanvasLine(11, 12, 13, 14, red);

    const std::vector<std::string> expected = {
        "window\tKalvonView",     "line\t0\t1.5\t2\t3\t255,0,0", "line\t-4\t5\t6.25\t1E-07\t0,0,255",
        "marker\t1\t2",           "line\t7\t8\t9\t10\t255,0,0",  "clear\tTreeArea",
        "line\t11\t12\t13\t14\t255,0,0"};
    EXPECT_EQ(lines(platform.events()), expected);
    std::string written;
    for (const std::string& line : expected) written += line + "\n";
    // Lines wait in the transcript's block, so without a flush the stream would still be empty.
    platform.flushTranscript();
    EXPECT_EQ(transcript.str(), written) << "the transcript gets each line in the order drawn";

    // Only events after the clear remain, in their own order.
    platform.clearEvents();
    platform.drawCanvasLine(1, 2, 3, 4, red);
    platform.clearCanvas();
    EXPECT_EQ(lines(platform.events()), (std::vector<std::string>{"line\t1\t2\t3\t4\t255,0,0", "clear\tTreeArea"}));
}

} // namespace
} // namespace kalvon
