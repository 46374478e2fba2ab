#include "formats/ColourMap.h"

#include <algorithm>
#include <cstdio>
#include <optional>

TColourLookup::TColourLookup(const std::vector<TRGB>& Table) : Slots(std::size_t(1) << SlotBits) {
  for (std::size_t I = 0; I < Table.size() && I < 256; ++I) {
    const std::uint32_t Colour = Key(Table[I].Red, Table[I].Green, Table[I].Blue);
    unsigned H = Hash(Colour);
    while (Slots[H].Colour != Empty && Slots[H].Colour != Colour)
      H = (H + 1) & ((1u << SlotBits) - 1);
    Slot& S = Slots[H];
    if (S.Colour == Empty) {
      S.Colour = Colour;
      S.Lowest = static_cast<std::uint8_t>(I);
      continue;
    }
    if (S.Shared < 0) {
      S.Shared = static_cast<std::int16_t>(SharedSets.size());
      SharedSets.emplace_back();
      SharedSets.back().Add(S.Lowest);
    }
    SharedSets[static_cast<std::size_t>(S.Shared)].Add(static_cast<unsigned>(I));
  }
}

std::string ColourName(const TRGB& Colour) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", Colour.Red, Colour.Green, Colour.Blue);
  return Text;
}

namespace {

// The lookup for Table. A replay maps record after record through the same table (the grey
// table of a depth, or one palette), so the last one built is kept and built again only for
// another table.
const TColourLookup& LookupFor(const std::vector<TRGB>& Table) {
  struct TLast {
    std::vector<TRGB> Table;
    std::optional<TColourLookup> Lookup;
  };
  thread_local TLast Last;
  if (!Last.Lookup || Last.Table != Table) {
    Last.Lookup.reset();
    Last.Table = Table;
    Last.Lookup.emplace(Table);
  }
  return *Last.Lookup;
}

}  // namespace

TMapResult MapToIndices(TPicture Picture, const std::vector<TRGB>& Table,
                        const std::uint8_t* Current, int Columns, int Rows) {
  TMapResult Result;
  const std::size_t W = static_cast<std::size_t>(Columns);
  const unsigned Entries = static_cast<unsigned>(Table.size());
  auto Refuse = [&](int X, int Y, const TRGB& Colour) {
    Result.OutsideAt.push_back(static_cast<std::uint32_t>(Y) * static_cast<std::uint32_t>(W) +
                               static_cast<std::uint32_t>(X));
    if (Result.Outside++ == 0) {
      Result.FirstX = X;
      Result.FirstY = Y;
      Result.FirstColour = Colour;
    }
  };

  if (Picture.Indexed()) {
    // Work per colour of the file's table, not per pixel: which entries its pixels use, and
    // which entry of Table each one's colour is.
    const bool SameDepth =
        (Entries == 16 && Picture.Bits == 4) || (Entries == 256 && Picture.Bits == 8);
    // The usual case, a picture saved with the very table it was extracted with, needs no look
    // at its pixels: whatever entries they use show the table's own colours.
    bool OwnColours = SameDepth && Picture.Colours.size() == Entries &&
                      std::equal(Picture.Colours.begin(), Picture.Colours.end(), Table.begin());
    bool AllInTable = true;
    // Indices past the file's table (the loaders refuse them) would be black.
    std::vector<TRGB> FileColours;
    if (!OwnColours) {
      FileColours = Picture.Colours;
      FileColours.resize(256);
      const TColourLookup& Lookup = LookupFor(Table);
      std::uint8_t Used[256] = {};
      for (int Y = 0; Y < Rows; ++Y) {
        const std::uint8_t* In = Picture.Row(Y);
        for (std::size_t X = 0; X < W; ++X) Used[In[X]] = 1;
      }
      OwnColours = SameDepth;
      for (unsigned I = 0; I < 256; ++I) {
        if (!Used[I]) continue;
        const TRGB& C = FileColours[I];
        if (I >= Entries || !(C == Table[I])) OwnColours = false;
        if (!Lookup.Contains(TColourLookup::Key(C.Red, C.Green, C.Blue))) AllInTable = false;
      }
    }
    // Editors that write only the colours a picture uses (ImageMagick, after a drawing) number
    // them afresh: a table shorter than the depth holds says nothing about the indices.
    const bool FullTable = Picture.Colours.size() >= Entries;
    if (OwnColours || (SameDepth && FullTable && !AllInTable)) {
      Result.Outcome = OwnColours ? mmIndices : mmIndicesTableDiffers;
      if (Picture.Width == Columns && Picture.Height == Rows) {
        Result.Indices = std::move(Picture.Pixels);  // exactly the rows asked for
      } else {
        Result.Indices.resize(W * static_cast<std::size_t>(Rows));
        for (int Y = 0; Y < Rows; ++Y)
          std::copy(Picture.Row(Y), Picture.Row(Y) + W,
                    Result.Indices.data() + W * static_cast<std::size_t>(Y));
      }
      return Result;
    }
    Result.Outcome = mmMapped;
    Result.Indices.resize(W * static_cast<std::size_t>(Rows));
    const TColourLookup& Lookup = LookupFor(Table);
    std::uint32_t Keys[256];
    for (unsigned I = 0; I < 256; ++I)
      Keys[I] = TColourLookup::Key(FileColours[I].Red, FileColours[I].Green, FileColours[I].Blue);
    for (int Y = 0; Y < Rows; ++Y) {
      const std::uint8_t* In = Picture.Row(Y);
      const std::uint8_t* Now = Current + W * static_cast<std::size_t>(Y);
      std::uint8_t* Out = Result.Indices.data() + W * static_cast<std::size_t>(Y);
      for (std::size_t X = 0; X < W; ++X) {
        const int Index = Lookup.Find(Keys[In[X]], Now[X]);
        if (Index < 0)
          Refuse(static_cast<int>(X), Y, FileColours[In[X]]);
        else
          Out[X] = static_cast<std::uint8_t>(Index);
      }
    }
  } else {
    Result.Outcome = mmMapped;
    Result.Indices.resize(W * static_cast<std::size_t>(Rows));
    const TColourLookup& Lookup = LookupFor(Table);
    for (int Y = 0; Y < Rows; ++Y) {
      const std::uint8_t* In = Picture.Row(Y);
      const std::uint8_t* Now = Current + W * static_cast<std::size_t>(Y);
      std::uint8_t* Out = Result.Indices.data() + W * static_cast<std::size_t>(Y);
      for (std::size_t X = 0; X < W; ++X, In += 3) {
        const int Index = Lookup.Find(TColourLookup::Key(In[0], In[1], In[2]), Now[X]);
        if (Index < 0)
          Refuse(static_cast<int>(X), Y, {In[0], In[1], In[2]});
        else
          Out[X] = static_cast<std::uint8_t>(Index);
      }
    }
  }
  if (Result.Outside != 0) {
    Result.Outcome = mmRefused;
    Result.Indices.clear();
  }
  return Result;
}
