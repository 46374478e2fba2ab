#pragma once
// Reading and locking an open file descriptor, for the platform's own file classes.

#include <cstddef>
#include <cstdint>
#include <string>

// Reads up to Count bytes at Offset, retrying after signals; fewer only at the file's end or
// on an error. Returns how many were read.
std::size_t ReadAt(int Fd, void* Buffer, std::size_t Count, std::int64_t Offset);

// Takes a lock on Fd without waiting (exclusive or shared). On failure closes Fd, sets it to
// -1 and throws EFOpenError(Path, "it is in use by another run") when another run holds a
// lock that excludes this one, EFOpenError(Path) otherwise.
void LockOrThrow(int& Fd, const std::string& Path, bool Exclusive);
