/*
 * Prints, for each log named, the figures of every source it lists, as a text description or as
 * one JSON object per line, with the figures read through CollectStats. A log that cannot be read,
 * or a source that carries an error, is reported on standard error and sets status 1 while the
 * remaining logs and sources go on. Standard output is flushed and checked once at the end, so a
 * failed write also gives status 1.
 */
#include "cli/StatsCommand.h"

#include <cstdio>
#include <iostream>

#include "app/core/Stats.h"
#include "platform/Paths.h"

namespace {

std::string JsonString(const std::string& Text) {
  std::string Out = "\"";
  for (const char Byte : Text) {
    // Read as unsigned so a byte of 0x80 or above is never negative and so never falls into the
    // control-character branch: 0xC3 passes through unchanged.
    const auto C = static_cast<unsigned char>(Byte);
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += Byte;
    } else if (C < 0x20) {
      char Code[8];
      std::snprintf(Code, sizeof Code, "\\u%04x", C);
      Out += Code;
    } else {
      Out += Byte;  // the game's bytes pass as they are; paths are seldom anything but UTF-8
    }
  }
  return Out + "\"";
}

// The field names are the README's ("Progress").
std::string JsonObject(const std::string& Log, const TSourceStats& S) {
  std::string Out = "{\"log\":" + JsonString(Log) + ",\"source\":" + JsonString(S.Source);
  // Each call appends ,"name":value with the value as a plain decimal integer, so the object stays
  // valid JSON whatever the count.
  auto Field = [&](const char* Name, std::int64_t Value) {
    Out += ",\"" + std::string(Name) + "\":" + std::to_string(Value);
  };
  // Any format other than an image resource list is written as texts, with the edits file in the
  // "file" field.
  if (S.Format == sfImageList) {
    Out += ",\"kind\":\"images\"";
    Field("pictures", S.Images.Pictures);
    Field("edited", S.Images.Edited);
    Field("unedited", S.Images.Unedited);
    Field("missing", S.Images.Missing);
    Field("refused", S.Images.Refused);
  } else {
    Out += ",\"kind\":\"texts\",\"file\":" + JsonString(S.Edits);
    Field("lines", S.Texts.Lines);
    Field("edited", S.Texts.Edited);
    Field("identical", S.Texts.Identical);
    Field("empty", S.Texts.Empty);
    Field("fuzzy", S.Texts.Fuzzy);
    Field("errors", S.Texts.Errors);
    Field("warnings", S.Texts.Warnings);
    Field("untranslated_words", S.Texts.UntranslatedWords);
    Field("untranslated_chars", S.Texts.UntranslatedChars);
  }
  return Out + "}";
}

}  // namespace

int RunStatsCommand(const std::vector<std::string>& Logs, bool Json, const std::string& ChecksFile,
                    TVerbosity Verbosity) {
  TStatsOptions Options;
  Options.ChecksFile = ChecksFile;
  int Status = 0;
  for (const std::string& Given : Logs) {
    const std::string Log = ExpandFileName(Given);
    std::vector<TSourceStats> Sources;
    try {
      Sources = CollectStats(Log, Options);
    } catch (const std::exception& Failure) {
      ReportError(Log, Failure.what());
      Status = 1;
      continue;
    }
    for (const TSourceStats& S : Sources) {
      if (!S.Error.empty()) {
        ReportError(S.Source, S.Error);
        Status = 1;
        continue;
      }
      // Quiet still collects every log and reports its errors, so the exit status answers on its
      // own.
      if (Verbosity != vbQuiet) std::cout << (Json ? JsonObject(Log, S) : DescribeStats(S)) << '\n';
    }
  }
  std::cout.flush();
  if (!std::cout) {
    ReportError("standard output", "cannot write the figures");
    return 1;
  }
  return Status;
}
