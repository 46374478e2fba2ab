// Carrying edited pictures into an extraction of the updated game. Three versions of each
// image record of the earlier extraction are weighed: base, the record as that extraction took
// it (its fingerprint); ours, the record the user's picture maps to, read as a replay reads it;
// theirs, the updated pack's records (their fingerprints). An edit (ours differs from base)
// goes to the record that still holds base: the same number, or the only record of the updated
// pack with that content (the game inserted or removed images before it). When no record holds
// it any more, the game changed what the user edited: the picture is kept beside the new one
// for the user to redo the edit there.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/Carry.h"
#include "formats/ColourMapFile.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "formats/ImageRecord.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Text.h"

namespace {

// The largest picture kept beside a new one; a 256 x 256 picture of any kind is far smaller.
constexpr std::uint64_t MaxKeptPictureBytes = std::uint64_t(64) << 20;

// What the user's picture of one record of the earlier extraction amounts to.
struct TOurs {
  enum TState : std::uint8_t {
    osNone,      // no picture, or one that asks for nothing
    osRefused,   // a picture a replay would refuse: Lines say why
    osUnedited,  // it maps to the record as extracted, or to the record as the game has it now
    osEdited,    // it maps to Bytes, which differ from the record as extracted
  };
  TState State = osNone;
  std::vector<std::uint8_t> Bytes;
  std::vector<std::string> Lines;
};

// Ours from a prepared picture, as a replay would prepare it.
TOurs FromPrepared(TPreparedRecord& Prepared, std::uint64_t Base) {
  TOurs Ours;
  if (Prepared.Refused) {
    Ours.State = TOurs::osRefused;
    Ours.Lines = std::move(Prepared.Results);
  } else if (!Prepared.Write) {
    Ours.State = TOurs::osNone;
  } else if (ContentHash(Prepared.Bytes.data(), Prepared.Bytes.size()) == Base) {
    Ours.State = TOurs::osUnedited;
  } else {
    Ours.State = TOurs::osEdited;
    Ours.Bytes = std::move(Prepared.Bytes);
  }
  return Ours;
}

// Ours from the plan's record, weighed against the record of the updated pack that holds what
// the picture was extracted from: a picture that maps to it is unedited.
TOurs FromPlanned(TPlannedRecord& R, std::uint64_t Base) {
  TOurs Ours;
  switch (R.Verdict) {
    case vdRefused:
      Ours.State = TOurs::osRefused;
      Ours.Lines = std::move(R.Lines);
      break;
    case vdChanged:
      if (ContentHash(R.New.data(), R.New.size()) == Base) {
        Ours.State = TOurs::osUnedited;
      } else {
        Ours.State = TOurs::osEdited;
        Ours.Bytes = std::move(R.New);
      }
      break;
    case vdUnchanged:
      Ours.State = TOurs::osUnedited;
      break;
    default:
      break;
  }
  return Ours;
}

// Ours of a picture whose content the updated pack holds no more, weighed against the record
// as extracted alone: its depth is not known, so it is unedited when it maps to that record at
// either depth.
TOurs FromBase(const std::string& Picture, std::uint64_t Base) {
  std::map<std::string, std::map<std::string, std::vector<TRGB>>> ColourFiles;
  const TImageColours Colours = FindImageColours(Picture, ColourFiles);
  for (std::size_t RowSize : {RowSize4, RowSize8}) {
    TPreparedRecord Prepared = PrepareImageRecord(
        Picture, RowSize, std::vector<std::uint8_t>(RowSize * ImageRows, 0), Colours);
    if (Prepared.Write && !Prepared.Refused &&
        ContentHash(Prepared.Bytes.data(), Prepared.Bytes.size()) == Base)
      return {};
  }
  TOurs Ours;
  Ours.State = TOurs::osEdited;
  return Ours;
}

// "menu_0007.bmp" as the picture of record Image in this run's format: "menu_0008.png".
std::string PictureName(const std::string& Entry, std::size_t Image, TImageFormat Format) {
  const std::string Name = ExtractFileName(Entry);
  const std::size_t Dot = Name.rfind('.');
  const std::string Stem = Name.substr(0, Dot);
  const std::size_t Underscore = Stem.rfind('_');
  if (Underscore == std::string::npos) return Name;
  return Stem.substr(0, Underscore + 1) + IntToHex(Image, 4) + (Format == ifPng ? ".png" : ".bmp");
}

// "menu_0005.bmp" -> "menu_0005.before-update.bmp".
std::string KeptName(const std::string& Picture) {
  const std::string Name = ExtractFileName(Picture);
  const std::size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos || Dot == 0) return Name + ".before-update";
  return Name.substr(0, Dot) + ".before-update" + Name.substr(Dot);
}

}  // namespace

void CarryImageBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry) {
  const std::vector<std::uint64_t>& Was = Block.OldBase->Records;
  const std::vector<std::uint64_t>& Now = Block.NewBase.Records;
  const std::size_t OldCount = Was.size();
  TCarryReport& Report = Carry.Report;
  if (Block.NewBase.Kind != TBlockBase::bbImages) {
    Run.AddResult(Block.Source + ": its pack could not be read as it is now; the edits of " +
                  Block.OldLogPath + " were not carried over.");
    ++Run.Refusals;
    return;
  }
  // The earlier block's entry line of record I: its picture.
  auto OldEntry = [&](std::size_t I) -> std::string {
    const long long Line = static_cast<long long>(Block.EntryIndex) + static_cast<long long>(I);
    return Line < Block.OldLog->Count() ? Block.OldLog->Get(Line) : std::string();
  };

  // Where each content of the updated pack lies: its record, or -1 when several hold it.
  std::unordered_map<std::uint64_t, std::int64_t> Where;
  Where.reserve(Now.size());
  for (std::size_t J = 0; J < Now.size(); ++J) {
    auto [At, First] = Where.emplace(Now[J], static_cast<std::int64_t>(J));
    if (!First) At->second = -1;
  }
  // How many earlier records held each content.
  std::unordered_map<std::uint64_t, std::size_t> Held;
  Held.reserve(OldCount);
  for (std::size_t I = 0; I < OldCount; ++I) ++Held[Was[I]];
  // The record of the updated pack that holds what each earlier record held: the same number
  // when it still does, else the only one that does, when only this earlier record held it
  // (a content that two records held, a blank picture say, cannot tell which one moved);
  // -1 for none.
  std::vector<std::int64_t> Target(OldCount, -1);
  for (std::size_t I = 0; I < OldCount; ++I) {
    if (I < Now.size() && Now[I] == Was[I])
      Target[I] = static_cast<std::int64_t>(I);
    else if (auto Found = Where.find(Was[I]); Found != Where.end() && Held[Was[I]] == 1)
      Target[I] = Found->second;
  }

  // The block is planned as a replay plans it, each picture weighed against the record that
  // holds its content now: the log given to the plan names, for each record of the updated
  // pack, the earlier picture of that content. The pictures left over (a second picture of
  // one content, or one whose content the game no longer holds) are weighed apart. The notes
  // about the list are the extraction's to give.
  TStringList Entries;
  Entries.Items().resize(Now.size());
  std::vector<std::int64_t> Owner(Now.size(), -1);
  std::vector<std::size_t> Apart;
  for (std::size_t I = 0; I < OldCount; ++I) {
    const std::int64_t T = Target[I];
    if (T >= 0 && Owner[static_cast<std::size_t>(T)] < 0) {
      Owner[static_cast<std::size_t>(T)] = static_cast<std::int64_t>(I);
      Entries.Put(T, OldEntry(I));
    } else {
      Apart.push_back(I);
    }
  }
  std::vector<TOurs> Ours(OldCount);
  TQuietContext Quiet(Run.Options);
  const TBlockPlan Plan =
      PlanImageList(Quiet.Context(), Block.Source, Entries, 0, [&](TPlannedRecord& R) {
        if (R.Image < Owner.size() && Owner[R.Image] >= 0) {
          const std::size_t I = static_cast<std::size_t>(Owner[R.Image]);
          Ours[I] = FromPlanned(R, Was[I]);
        }
        std::vector<std::uint8_t>().swap(R.Old);
        std::vector<std::uint8_t>().swap(R.New);
      });
  const std::string& Pack = Plan.Target;
  for (std::size_t I : Apart) {
    const std::string Picture = ExistingPictureFile(OldEntry(I));
    if (Picture.empty()) continue;
    if (Target[I] < 0) {
      Ours[I] = FromBase(Picture, Was[I]);
      continue;
    }
    TPreparedRecord Prepared =
        PrepareListImage(Block.Source, static_cast<std::uint32_t>(Target[I]), Picture);
    Ours[I] = FromPrepared(Prepared, Was[I]);
  }

  std::vector<std::pair<std::size_t, std::string>> Review;  // by record of the earlier pack
  const TImageFormat Format = Run.Options.ImageFormat;
  // Keeps the user's picture of earlier record I beside the new pictures; RedoOn: the new
  // picture to redo the edit on, when the game still has one.
  auto Keep = [&](std::size_t I, const std::string& Why, const std::string& RedoOn) {
    const std::string Picture = ExistingPictureFile(OldEntry(I));
    const std::optional<std::string> Bytes = ReadSmallRegularFile(Picture, MaxKeptPictureBytes);
    if (!Bytes) return;
    const std::string Kept = KeptName(Picture);
    Report.KeptPictures.emplace_back(Kept, *Bytes);
    ++Report.PicturesKept;
    Review.emplace_back(I, ExtractFileName(Picture) + ": " + Why +
                               "; the edited picture is kept as " + Kept +
                               (RedoOn.empty() ? std::string() : ": redo the edit on " + RedoOn));
  };

  // The edits that go to each record of the updated pack, by the earlier record they come from.
  std::map<std::size_t, std::vector<std::size_t>> Landing;
  for (std::size_t I = 0; I < OldCount; ++I) {
    TOurs& O = Ours[I];
    switch (O.State) {
      case TOurs::osNone:
      case TOurs::osUnedited:
        break;
      case TOurs::osRefused:
        for (const std::string& Line : O.Lines) {
          Run.AddResult(Line + "; its edit was not carried over");
          Review.emplace_back(I, Line + "; its edit was not carried over");
        }
        ++Run.Refusals;
        break;
      case TOurs::osEdited:
        if (Target[I] >= 0) {
          Landing[static_cast<std::size_t>(Target[I])].push_back(I);
        } else if (I < Now.size()) {
          Keep(I,
               "the game changed image record " + std::to_string(I) + " of " + Pack +
                   " since extraction",
               PictureName(OldEntry(I), I, Format));
        } else {
          Keep(I,
               "the game removed image record " + std::to_string(I) + " of " + Pack +
                   " (it holds " + std::to_string(Now.size()) + " images now)",
               std::string());
        }
        break;
    }
  }

  TCarriedImages& Carried = Carry.Plan.Images[Block.Source];
  for (auto& [To, From] : Landing) {
    const std::vector<std::uint8_t>& First = Ours[From.front()].Bytes;
    const bool Agree = std::all_of(From.begin(), From.end(),
                                   [&](std::size_t I) { return Ours[I].Bytes == First; });
    const std::string NewName = PictureName(OldEntry(From.front()), To, Format);
    if (!Agree) {
      // Different edits of one record (pictures that were alike, of which the game kept one):
      // neither wins, all are kept to redo by hand.
      std::string Names;
      for (std::size_t N = 0; N < From.size(); ++N)
        Names += (N == 0                 ? ""
                  : N + 1 == From.size() ? " and "
                                         : ", ") +
                 ExtractFileName(ExistingPictureFile(OldEntry(From[N])));
      for (std::size_t I : From)
        Keep(I,
             "the edits of " + Names + " differ and all go to image record " + std::to_string(To) +
                 " of " + Pack + ", the only one left of their content",
             NewName);
      continue;
    }
    Carried.Records[static_cast<std::uint32_t>(To)] = First;
    for (std::size_t I : From) {
      ++Report.PicturesCarried;
      if (I == To) continue;
      ++Report.PicturesMoved;
      Review.emplace_back(I, ExtractFileName(ExistingPictureFile(OldEntry(I))) + ": carried to " +
                                 NewName + ": the game moved the picture");
    }
  }
  if (Carried.Records.empty()) Carry.Plan.Images.erase(Block.Source);

  std::stable_sort(Review.begin(), Review.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (auto& [Record, Line] : Review) Report.Review.push_back(std::move(Line));
}
