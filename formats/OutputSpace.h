#pragma once
// Whether what an extraction is about to write fits on the disk of its output directory. A
// pack's header may declare millions of palettes and images in a file that takes a few
// kilobytes on disk (a sparse file): the extraction is weighed from the header before its
// first file is written, not discovered by filling the disk.

#include <cstdint>
#include <string>

// What an extraction will write at most.
struct TOutputEstimate {
  std::uint64_t Files = 0;
  std::uint64_t Bytes = 0;
};

// The part of a disk an extraction leaves free: 1% of its bytes, at most 64 MB, and 1% of its
// files, at most 65,536.
std::uint64_t ByteMargin(std::uint64_t TotalBytes);
std::uint64_t FileMargin(std::uint64_t TotalFiles);

// "25.8 GB", "768 bytes": a size in decimal units, one decimal past bytes.
std::string ShownSize(std::uint64_t Bytes);
// "33,554,432".
std::string ShownCount(std::uint64_t Count);

// Throws EFormatError when Estimate does not fit into the free space of the disk that holds
// OutputDir, less its margin: "SOURCE: extraction would write 33,554,432 files (25.8 GB) into
// OUT, which has 41.2 GB and 2,100,000 files free; nothing was written". A disk whose free
// space cannot be asked is not weighed.
void CheckOutputFits(const std::string& Source, const std::string& OutputDir,
                     const TOutputEstimate& Estimate);

// Makes Path ready for an extraction to write a new file there: a link, FIFO or device in its
// place (a folder someone sent may hold one named like an output file, leading to a file of
// the user's) is removed, so the output is written as a file of its own and never through it.
// Throws EFCreateError when it cannot be removed.
void ClaimOutputPath(const std::string& Path);
