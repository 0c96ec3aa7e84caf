#pragma once

#include "platform/Platform.h"
#include "project/Workbench.h"
#include "tools/WebAnnotation.h"

#include <optional>
#include <string>

namespace kalvon {

// The fixed files of the look-ups, in the annotation data folder.
inline constexpr const char* kProbeAccessions = "probe_acc_MGU74_names.txt";
inline constexpr const char* kProbeSequences = "MGU74ProbAccGI.txt";
inline constexpr const char* kProbeFailures = "MGU74ProbAccGI.err";
inline constexpr const char* kAnnotatedProbes = "MGU74UniGeneAnnot.LL.txt";
inline constexpr const char* kProbeReport = "MGU74UniGeneAnnot.html";

// The GenBank record address of a GI number.
std::string genBankRecordUrl(const std::string& base, const std::string& gi);

// The GI number of a nucleotide search page: in the first line after the
// page's first that holds "gi|", the text after the line's first "|" up to
// its second (or the end); nothing without such a line.
std::optional<std::string> giNumber(const std::string& page);

// The sequence text of a GenBank record (the text after its first "<pre>"):
// the lines after a "<b>SEQUENCE</b>" line up to and including the
// "Entry Created:" line when the record holds "SEQUENCE"; else the lines
// after the "ORIGIN      " line of its BASE COUNT part, up to an empty line
// or "//"; else "unknown". Lines are joined without separators. A piece the
// record does not have is a failed step of retries.
std::string recordSequence(const std::string& record, LookupRetries& retries);

// Batch GenBank look-up: for every line of the probe list (probe set name,
// accession) the GI number from the nucleotide search, then the sequence
// from the GenBank record; writes the sequence list and the failure list.
// A search page without a GI number is not followed by a record fetch (the
// GI number of an earlier line would fetch another sequence): the line gets
// an empty GI number, "unknown" and a failure "gi| not found".
void test5(Workbench& wb);
void lookUpSequences(Platform& platform, const std::string& base, const std::string& inPath,
                     const std::string& outPath, const std::string& errPath);

// The HTML report of the annotated list lines that mention "fibrinogen".
// Throws KalvonError naming the file and line for a line that lacks a field
// its row needs; the report written so far stays.
void test6(Workbench& wb);
void writeKeywordReport(FileSystem& files, const std::string& base, const std::string& inPath,
                        const std::string& outPath);

// Analyse > Test > test: one cluster-search fetch with an empty query; the
// page is discarded. A failed fetch is reported as an error.
void TmpTest_Click(Workbench& wb);

} // namespace kalvon
