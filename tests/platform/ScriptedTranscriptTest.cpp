#include "platform/NumberText.h"
#include "platform/ScriptedPlatform.h"
#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kalvon {
namespace {

// The transcript of the events kept: each as its line, but a status text
// that a later text of its panel follows with only status texts between.
std::string transcriptOf(const std::deque<ScriptEvent>& events) {
    std::vector<std::string> lines;
    std::vector<std::string> panelsAfter; // of the status texts after, up to another event
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
        if (e->kind != "status") {
            panelsAfter.clear();
        } else if (std::find(panelsAfter.begin(), panelsAfter.end(), e->fields[0]) != panelsAfter.end()) {
            continue;
        } else {
            panelsAfter.push_back(e->fields[0]);
        }
        lines.push_back(ScriptedPlatform::transcriptLine(*e) + "\n");
    }
    std::string text;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) text += *line;
    return text;
}

// A run that sets a hundred thousand status texts and draws thousands of
// lines holds the last text of each panel and less than a block of its
// transcript, and writes the lines of the events a platform that keeps them
// reads back, all but the status texts replaced before another event.
TEST(ScriptedTranscript, AnUnkeptRunHoldsLessThanABlockAndWritesTheLinesOfTheKeptEvents) {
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
    ASSERT_EQ(kept.events().size(), 50000u * 2 + 5000 + 50) << "every status text is kept";
    const std::string fromEvents = transcriptOf(kept.events());
    // Two texts before each line, and the two last ones at the end.
    EXPECT_EQ(std::count(fromEvents.begin(), fromEvents.end(), '\n'), 2 * 5000 + 5000 + 50 + 2);
    EXPECT_EQ(unkeptOut.str(), fromEvents);
    EXPECT_EQ(keptOut.str(), fromEvents);
}

// A status text is written once the next event that is not one comes, or a
// flush, unless a later text of its panel has come first; the texts left
// keep their order.
TEST(ScriptedTranscript, AStatusTextReplacedBeforeAnotherEventIsLeftOut) {
    struct Case {
        const char* what;
        std::function<void(ScriptedPlatform&)> act;
        std::string written;
    };
    const Case cases[] = {
        {"one panel's run",
         [](ScriptedPlatform& p) {
             for (const char* text : {"a", "b", "c"}) p.setStatus(2, text);
             p.setCaption("x");
         },
         "status\t2\tc\ncaption\tx\n"},
        {"two panels in turn",
         [](ScriptedPlatform& p) {
             p.setStatus(2, "a");
             p.setStatus(3, "b");
             p.setStatus(2, "c");
             p.drawCanvasLine(1, 2, 3, 4, {0, 0, 0});
         },
         "status\t3\tb\nstatus\t2\tc\nline\t1\t2\t3\t4\t0,0,0\n"},
        {"another event between",
         [](ScriptedPlatform& p) {
             p.setStatus(2, "a");
             p.moveClickMarker(1, 2);
             p.setStatus(2, "b");
         },
         "status\t2\ta\nmarker\t1\t2\nstatus\t2\tb\n"},
        {"a box", [](ScriptedPlatform& p) {
             p.setStatus(1, "a");
             p.setStatus(1, "b");
             p.messageBox("Done", Buttons::OK, "");
         },
         "status\t1\tb\nbox\tKalvon\tOK\tDone\n"},
        {"nothing after but a flush", [](ScriptedPlatform& p) {
             p.setStatus(3, "a");
             p.setStatus(2, "b");
             p.setStatus(3, "c");
         },
         "status\t2\tb\nstatus\t3\tc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        ScriptedPlatform platform;
        platform.keepEvents();
        platform.setTranscript(&out);
        c.act(platform);
        platform.flushTranscript();
        EXPECT_EQ(out.str(), c.written);
        EXPECT_EQ(transcriptOf(platform.events()), c.written);
    }
}

// A transcript that cannot be written ends the script: the event that hands
// on the block that fails, or the box whose flush fails, throws once; the
// platform writes nothing more and says why.
TEST(ScriptedTranscript, AFailedWriteOrFlushAbortsOnce) {
    {
        test::FullDevice device(100);
        std::ostream out(&device);
        ScriptedPlatform platform;
        platform.setTranscript(&out);
        long events = 0;
        try {
            for (; events < 100000; ++events) platform.setCaption("Project - p"); // 20 bytes a line
        } catch (const ScriptAbort& abort) {
            EXPECT_EQ(abort.message, "the transcript cannot be written");
        }
        EXPECT_EQ(events, static_cast<long>((ScriptedPlatform::kTranscriptBlock - 1) / 20))
            << "the event that hands on the first block";
        EXPECT_EQ(platform.transcriptFailure(), std::optional<std::string>("the transcript cannot be written"));
        EXPECT_NO_THROW(platform.setCaption("later"));
        EXPECT_NO_THROW(platform.flushTranscript());
        EXPECT_EQ(device.taken.size(), 100u);
        EXPECT_EQ(platform.pendingTranscript(), 0u);
    }
    {
        test::FullDevice device(1 << 20, true);
        std::ostream out(&device);
        ScriptedPlatform platform;
        platform.setTranscript(&out);
        platform.setStatus(1, "a");
        EXPECT_THROW(platform.messageBox("Done", Buttons::OK, ""), ScriptAbort);
        EXPECT_EQ(device.taken, "status\t1\ta\nbox\tKalvon\tOK\tDone\n");
        EXPECT_NO_THROW(platform.messageBox("Again", Buttons::OK, ""));
    }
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
