#include "project/Configuration.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <array>
#include <optional>

namespace kalvon {

Settings defaultSettings() {
    Settings s;
    s.theSrcHeaderLength = "1";
    s.StopSignal = false;
    s.HowLong = 780;
    s.scaleFactor = 0.8f;
    s.BFStackSize = 20000;
    s.kmeansGrNo = 10;
    s.mdepthUnit = 140;
    s.mwidthUnit = 200;
    s.TreeDepth = 20;
    return s;
}

namespace {

// A value that does not convert keeps the built-in default of its key and is
// reported, so a typo never turns a limit into 0 unnoticed.
template <typename T, typename Parse>
void setNumber(Workbench& wb, T& target, T fallback, const std::string& key,
               const std::string& value, Parse parse) {
    if (auto parsed = parse(value)) {
        target = static_cast<T>(*parsed);
        return;
    }
    wb.platform.messageBox("Error: Kalvon.cfg: the value \"" + value + "\" of " + key +
                           " is not a valid number; the default is used.");
    target = fallback;
}

void applySetting(Workbench& wb, const std::string& key, const std::string& value) {
    Settings& s = wb.settings;
    const Settings d = defaultSettings();
    if (key == "THESRCHEADERLENGTH") {
        s.theSrcHeaderLength = value;
    } else if (key == "STOPSIGNAL") {
        if (value == "TRUE") s.StopSignal = true;
        else if (value == "FALSE") s.StopSignal = false;
        else wb.platform.messageBox("wrong configuration file");
    } else if (key == "HOWLONG") {
        setNumber(wb, s.HowLong, d.HowLong, "HowLong", value, tryParseInt16);
    } else if (key == "SCALEFACTOR") {
        setNumber(wb, s.scaleFactor, d.scaleFactor, "scaleFactor", value, tryParseSingle);
    } else if (key == "BFSTACKSIZE") {
        setNumber(wb, s.BFStackSize, d.BFStackSize, "BFStackSize", value, tryParseInt16);
    } else if (key == "KMEANSGRNO") {
        setNumber(wb, s.kmeansGrNo, d.kmeansGrNo, "kmeansGrNo", value, tryParseInt16);
    } else if (key == "MDEPTHUNIT") {
        setNumber(wb, s.mdepthUnit, d.mdepthUnit, "mdepthUnit", value,
                  [](const std::string& v) -> std::optional<double> {
                      if (auto n = tryParseInt16(v)) return *n;
                      return std::nullopt;
                  });
    } else if (key == "MWIDTHUNIT") {
        setNumber(wb, s.mwidthUnit, d.mwidthUnit, "mwidthUnit", value, tryParseInt16);
    } else if (key == "TREEDEPTH") {
        setNumber(wb, s.TreeDepth, d.TreeDepth, "TreeDepth", value, tryParseInt16);
    }
}

} // namespace

void MDIForm_Load(Workbench& wb, const std::string& currentDir) {
    wb.RebuildTree = false;
    wb.showSTD = true;
    wb.RootDir = currentDir + "/";

    if (!filePresent(wb.RootDir, "Kalvon.cfg")) {
        wb.settings = defaultSettings();
        return;
    }
    wb.settings = Settings{};
    LineReader reader(wb.RootDir + "Kalvon.cfg");
    std::string line;
    while (reader.next(line)) {
        if (line.find('=') == std::string::npos) continue;
        auto pieces = split(line, '=');
        applySetting(wb, toUpper(trimSpaces(pieces[0])), toUpper(trimSpaces(pieces[1])));
    }
}

} // namespace kalvon
