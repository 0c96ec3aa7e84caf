#include "project/Configuration.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <array>
#include <optional>
#include <type_traits>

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

// Where a setting line came from, for the message about a bad value.
struct SettingLine {
    const std::string& path;
    long number;
    std::string rawValue; // trimmed, as the user wrote it
};

// A value that does not convert is reported and leaves the key as its last
// valid line set it, or at its built-in default when no line did, so a typo
// never turns a limit into 0 unnoticed.
template <typename T, typename Parse>
void setNumber(Workbench& wb, const SettingLine& at, bool& valid, T& target, T fallback,
               const std::string& key, const std::string& value, Parse parse) {
    if (auto parsed = parse(value)) {
        target = static_cast<T>(*parsed);
        valid = true;
        return;
    }
    if (!valid) target = fallback;
    const std::string used =
        std::is_floating_point_v<T> ? formatSingle(static_cast<float>(target))
                                    : formatInt(static_cast<long long>(target));
    wb.platform.messageBox("Error: " + at.path + " line " + std::to_string(at.number) +
                           ": the value \"" + at.rawValue + "\" of " + key +
                           " is not a valid number; " + key + " is " + used + ".");
}

// Which numeric keys have had a valid line so far.
struct ValidKeys {
    bool HowLong = false, scaleFactor = false, BFStackSize = false, kmeansGrNo = false,
         mdepthUnit = false, mwidthUnit = false, TreeDepth = false;
};

void applySetting(Workbench& wb, const SettingLine& at, ValidKeys& valid, const std::string& key,
                  const std::string& value) {
    Settings& s = wb.settings;
    const Settings d = defaultSettings();
    if (key == "THESRCHEADERLENGTH") {
        s.theSrcHeaderLength = value;
    } else if (key == "STOPSIGNAL") {
        if (value == "TRUE") s.StopSignal = true;
        else if (value == "FALSE") s.StopSignal = false;
        else wb.platform.messageBox("wrong configuration file");
    } else if (key == "HOWLONG") {
        setNumber(wb, at, valid.HowLong, s.HowLong, d.HowLong, "HowLong", value, tryParseInt16);
    } else if (key == "SCALEFACTOR") {
        setNumber(wb, at, valid.scaleFactor, s.scaleFactor, d.scaleFactor, "scaleFactor", value,
                  tryParseSingle);
    } else if (key == "BFSTACKSIZE") {
        setNumber(wb, at, valid.BFStackSize, s.BFStackSize, d.BFStackSize, "BFStackSize", value,
                  tryParseInt16);
    } else if (key == "KMEANSGRNO") {
        setNumber(wb, at, valid.kmeansGrNo, s.kmeansGrNo, d.kmeansGrNo, "kmeansGrNo", value,
                  tryParseInt16);
    } else if (key == "MDEPTHUNIT") {
        setNumber(wb, at, valid.mdepthUnit, s.mdepthUnit, d.mdepthUnit, "mdepthUnit", value,
                  [](const std::string& v) -> std::optional<double> {
                      if (auto n = tryParseInt16(v)) return *n;
                      return std::nullopt;
                  });
    } else if (key == "MWIDTHUNIT") {
        setNumber(wb, at, valid.mwidthUnit, s.mwidthUnit, d.mwidthUnit, "mwidthUnit", value,
                  tryParseInt16);
    } else if (key == "TREEDEPTH") {
        setNumber(wb, at, valid.TreeDepth, s.TreeDepth, d.TreeDepth, "TreeDepth", value,
                  tryParseInt16);
    }
}

} // namespace

void MDIForm_Load(Workbench& wb, const std::string& currentDir) {
    wb.RebuildTree = false;
    wb.RootDir = currentDir + "/";
    wb.workspace = wb.RootDir;

    if (!filePresent(wb.files(), wb.RootDir, "Kalvon.cfg")) {
        wb.settings = defaultSettings();
        return;
    }
    // A key the file lacks keeps its built-in default: left unset, a missing
    // kmeansGrNo or TreeDepth would make every analysis fail.
    wb.settings = defaultSettings();
    const std::string path = wb.RootDir + "Kalvon.cfg";
    LineReader reader(wb.files(), path);
    ValidKeys valid;
    std::string line;
    while (reader.next(line)) {
        if (line.find('=') == std::string::npos) continue;
        auto pieces = split(line, '=');
        const std::string value = trimSpaces(pieces[1]);
        applySetting(wb, {path, reader.lineNumber(), value}, valid, toUpper(trimSpaces(pieces[0])),
                     toUpper(value));
    }
}

} // namespace kalvon
