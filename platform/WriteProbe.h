#pragma once
// What a write would refuse, found without opening anything for writing: a check of a replay
// runs on games nobody may write (a read-only installation, a mounted disc image) and reports
// each refusal in the words the writing replay would use.

#include <string>

// The message of the error that opening Path for writing in place, with no other run holding
// it (fmOpenReadWriteExclusive), would raise ("Cannot open file P: it is read-only"); empty
// when that open would succeed.
std::string InPlaceWriteRefusal(const std::string& Path);
// The same for replacing Path whole through a temporary file (TFileWriter): "Cannot create
// file P: it is read-only", or empty.
std::string ReplaceRefusal(const std::string& Path);
