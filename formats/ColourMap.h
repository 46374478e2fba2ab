#pragma once
// Colour mapping: a picture as an editor saved it, the colour table its image was extracted
// with and the indices the record holds now in; the record's new indices, or a refusal that
// names the first pixel outside the table, out. No files, no pack: a pure function.
//
// The rules, for a picture whose record has Entries (16 or 256) colours:
//   - indexed with at most Entries colours a pixel (4 or 8 bits) at the record's depth, and
//     every index its pixels use shows the table's colour: the indices go in (mmIndices);
//   - indexed at the record's depth with other colours, every one of them in the table:
//     mapped by colour (mmMapped); some colour outside the table: the indices go in as they
//     are (mmIndicesTableDiffers), but only when the file's table is full size (16 or 256
//     entries): a shorter one is the editor renumbering the colours it kept, never a palette
//     the artist loaded, and goes by colour as below;
//   - any other picture (true colour, grey, indexed of another depth): each pixel's red,
//     green and blue must equal an entry of the table (mmMapped), or the picture is refused
//     as a whole (mmRefused). Alpha is never looked at.
// Where several entries share a colour, the index the record holds at that pixel wins when
// it is one of them, otherwise the lowest.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Picture.h"

// The colour table an image was extracted with; empty: none recorded (a grey extraction).
struct TImageColours {
  std::vector<TRGB> Table;
};

// A colour -> index table built once per colour table: open addressing over the 24-bit
// colour, so a lookup costs a multiply and a compare or two, never a search of the table.
class TColourLookup {
 public:
  explicit TColourLookup(const std::vector<TRGB>& Table);
  // The index for Colour given the record's current index there; -1 when no entry has it.
  int Find(std::uint32_t Colour, std::uint8_t Current) const {
    const Slot* S = FindSlot(Colour);
    if (!S) return -1;
    if (S->Shared >= 0 && SharedSets[static_cast<std::size_t>(S->Shared)].Has(Current))
      return Current;
    return S->Lowest;
  }
  bool Contains(std::uint32_t Colour) const { return FindSlot(Colour) != nullptr; }
  static std::uint32_t Key(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    return std::uint32_t(R) << 16 | std::uint32_t(G) << 8 | B;
  }

 private:
  struct Slot {
    std::uint32_t Colour = Empty;
    std::uint8_t Lowest = 0;
    std::int16_t Shared = -1;  // index into SharedSets when several entries have this colour
  };
  struct TIndexSet {
    std::uint64_t Bits[4] = {0, 0, 0, 0};
    bool Has(unsigned I) const { return (Bits[I >> 6] >> (I & 63)) & 1; }
    void Add(unsigned I) { Bits[I >> 6] |= std::uint64_t(1) << (I & 63); }
  };
  static constexpr std::uint32_t Empty = 0xFFFFFFFFu;
  static constexpr unsigned SlotBits = 10;  // 1024 slots for at most 256 colours
  static unsigned Hash(std::uint32_t Colour) { return (Colour * 2654435761u) >> (32 - SlotBits); }
  const Slot* FindSlot(std::uint32_t Colour) const {
    for (unsigned H = Hash(Colour);; H = (H + 1) & ((1u << SlotBits) - 1)) {
      const Slot& S = Slots[H];
      if (S.Colour == Colour) return &S;
      if (S.Colour == Empty) return nullptr;
    }
  }
  std::vector<Slot> Slots;
  std::vector<TIndexSet> SharedSets;
};

// What became of a picture.
enum TMapOutcome : std::uint8_t {
  mmIndices,              // indexed at the record's depth in its own colours: indices as saved
  mmMapped,               // mapped back to indices through colours
  mmIndicesTableDiffers,  // indexed at the record's depth in other colours: indices as saved
  mmRefused,              // some pixel's colour is in no entry: nothing goes in
};

struct TMapResult {
  TMapOutcome Outcome = mmIndices;
  // Columns x Rows indices, a byte each, top row first (empty when refused).
  std::vector<std::uint8_t> Indices;
  // Refused: how many pixels are outside, and the first of them (row by row).
  std::size_t Outside = 0;
  int FirstX = 0, FirstY = 0;
  TRGB FirstColour;
  // Refused: every pixel outside, as Y * Columns + X, row by row.
  std::vector<std::uint32_t> OutsideAt;
};

// Maps the top-left Columns x Rows pixels of Picture (which must be at least that large) to
// indices into Table (16 or 256 entries). Current holds the record's indices, Columns a row,
// at least Rows rows. A picture passed by std::move may give its pixels to the result.
TMapResult MapToIndices(TPicture Picture, const std::vector<TRGB>& Table,
                        const std::uint8_t* Current, int Columns, int Rows);

// "#FF00A0".
std::string ColourName(const TRGB& Colour);
