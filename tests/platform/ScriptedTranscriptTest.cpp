#include "platform/NumberText.h"
#include "platform/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kalvon {
namespace {

// A run that sets a hundred thousand status texts and draws thousands of
// lines holds the last text of each panel and less than a block of its
// transcript, and writes the very lines a platform that keeps its events
// reads back.
TEST(ScriptedTranscript, AnUnkeptRunHoldsLessThanABlockAndWritesEveryLine) {
    ScriptedPlatform kept, unkept;
    kept.keepEvents();
    std::ostringstream keptOut, unkeptOut;
    kept.setTranscript(&keptOut);
    unkept.setTranscript(&unkeptOut);
    std::size_t mostPending = 0;
    for (int i = 0; i < 50000; ++i) {
        for (ScriptedPlatform* p : {&kept, &unkept}) {
            p->setStatus(2, "Dividing 1_" + formatInt(i) + "\r\nof 50000");
            p->setStatus(3, formatInt(i));
            if (i % 10 == 0) p->drawCanvasLine(i, 0.5, 1e-7 * i, 25000, {0, 128, 255});
            if (i % 1000 == 0) p->setCaption("Project - p" + formatInt(i));
        }
        mostPending = std::max(mostPending, unkept.pendingTranscript());
    }
    EXPECT_EQ(unkept.eventsHeld(), 0u);
    EXPECT_LT(mostPending, ScriptedPlatform::kTranscriptBlock);
    EXPECT_EQ(unkept.statusText(2), "Dividing 1_49999\r\nof 50000");
    EXPECT_EQ(unkept.statusText(3), "49999");
    EXPECT_EQ(unkept.caption(), "Project - p49000");
    EXPECT_THROW(unkept.events(), std::logic_error) << "a test that reads must ask to keep";
    EXPECT_THROW(unkept.boxTexts(), std::logic_error);

    kept.flushTranscript();
    unkept.flushTranscript();
    std::string fromEvents;
    for (const ScriptEvent& e : kept.events()) fromEvents += ScriptedPlatform::transcriptLine(e) + "\n";
    ASSERT_EQ(kept.events().size(), 50000u * 2 + 5000 + 50);
    EXPECT_EQ(unkeptOut.str(), fromEvents);
    EXPECT_EQ(keptOut.str(), fromEvents);
}

// The lines wait in their block until a box, a flush or another transcript,
// each of which hands on every line before it.
TEST(ScriptedTranscript, ABoxAFlushOrAnotherTranscriptHandsOnEveryLine) {
    const std::string held = "status\t1\ta\\nb\\nc\\nd\ncaption\tp\n";
    struct Case {
        const char* what;
        std::function<void(ScriptedPlatform&, std::ostream&)> act;
        std::string written;
    };
    const Case cases[] = {
        {"an OK box", [](ScriptedPlatform& p, std::ostream&) { p.messageBox("Done", Buttons::OK, ""); },
         held + "box\tKalvon\tOK\tDone\n"},
        {"a box that lacks its answer",
         [](ScriptedPlatform& p, std::ostream&) {
             EXPECT_THROW(p.messageBox("Go on?", Buttons::YesNo, "Ask"), ScriptAbort);
         },
         held + "box\tAsk\tYes/No\tGo on?\n"},
        {"a flush", [](ScriptedPlatform& p, std::ostream&) { p.flushTranscript(); }, held},
        {"another transcript", [](ScriptedPlatform& p, std::ostream& other) { p.setTranscript(&other); },
         held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, other;
        ScriptedPlatform platform;
        platform.setTranscript(&out);
        platform.setStatus(1, "a\r\nb\rc\nd");
        platform.setCaption("p");
        EXPECT_EQ(out.str(), "") << "held in the block";
        c.act(platform, other);
        EXPECT_EQ(out.str(), c.written);
        EXPECT_EQ(platform.pendingTranscript(), 0u);
    }
}

} // namespace
} // namespace kalvon
