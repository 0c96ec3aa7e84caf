/*
 * dialogStartName picks where a file dialog starts. It uses the last file itself when its
 * extension matches a pattern of the selected filter entry, and otherwise that file's folder.
 * Matching ignores letter case, "*.*" matches anything, and "*.txt;*.src" lists two patterns. With
 * an empty filter the last file is kept, with an index past the entries the folder is used, and an
 * empty last file gives an empty start.
 */
#include "platform/FileDialog.h"
#include "platform/ScriptedPlatform.h"
#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

TEST(FileDialog, StartsFromTheLastFileOnlyWhenTheFilterListsIt) {
    struct Case {
        const char* filter;
        int index;
        const char* last;
        const char* start;
    };
    const Case cases[] = {
        {"Kalvon Tree Structure Files(*.tss)|*.tss", 1, "/w/golub/golub.txt", "/w/golub/"},
        {"Kalvon Tree Structure Files(*.tss)|*.tss", 1, "/w/golub/golub.tss", "/w/golub/golub.tss"},
        {"Kalvon Files(*.mtx)|*.mtx", 1, "/w/golub/GOLUB.MTX", "/w/golub/GOLUB.MTX"},
        {"Text (*.txt)|*.txt|All Files (*.*)|*.*", 2, "/w/golub/golub.src", "/w/golub/golub.src"},
        {"Text (*.txt)|*.txt|All Files (*.*)|*.*", 1, "/w/golub/golub.src", "/w/golub/"},
        {"Sources|*.txt;*.src", 1, "/w/a.src", "/w/a.src"},
        {"A|*.a|B|*.b", 7, "/w/x.b", "/w/"},
        {"", 1, "/w/x.b", "/w/x.b"},
        {"Kalvon Files(*.mtx)|*.mtx", 1, "", ""},
    };
    ScriptedPlatform platform;
    platform.keepEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.last);
        const FileDialogRequest request{c.filter, c.index, 4};
        EXPECT_EQ(dialogStartName(request, c.last), c.start);
    }

    // The scripted dialog records the name it starts from the same way.
    platform.queueFile("/w/golub/golub.txt");
    platform.queueFile(std::nullopt);
    // The first dialog returns "/w/golub/golub.txt", which becomes the last file for the next
    // dialog.
    platform.openFileDialog({"Text (*.txt)|*.txt", 1, 4});
    platform.openFileDialog({"Kalvon Tree Structure Files(*.tss)|*.tss", 1, 4});
    // A .txt last file under a .tss filter makes the second dialog start from its folder, recorded
    // in field 3 of its event.
    EXPECT_EQ(platform.eventsOf("dialog").at(1).fields[3], "/w/golub/");
}

} // namespace
} // namespace kalvon
