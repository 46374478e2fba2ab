#pragma once
// The extract and plan handlers of the two resource formats.
//
// Extract handlers take a source path, write their outputs into Run.OutputDir and append the
// block's entry lines to the result log through Run.Results. Plan handlers read a block's
// source and the edited files its entry lines name, and say what putting them back would
// change (formats/BlockPlan.h); they write nothing. The replay (app/core/InsertHandlers.h)
// weighs and applies their plans. Errors are the platform's exceptions; none is caught here.

#include <cstdint>
#include <string>

#include "formats/BlockPlan.h"
#include "formats/HandlerContext.h"
#include "formats/ImageRecord.h"
#include "platform/StringList.h"

void ExtractImageList(THandlerContext Run, const std::string& Path);
// The block of the image resource list at ListPath, whose entry lines are LogLines from
// Index on, one per image of its pack. Throws EFOpenError when the list, the pack or a picture
// cannot be read, EStringListError when the list or the log lacks a line, EInvalidGraphic
// naming a picture that cannot be read; nothing is planned then. Each record is handed to
// Planned as soon as it is planned, and may give up its bytes there: a check keeps 512
// records' verdicts without holding 512 records twice.
TBlockPlan PlanImageList(THandlerContext Run, const std::string& ListPath,
                         const TStringList& LogLines, int Index,
                         const std::function<void(TPlannedRecord&)>& Planned = {});
// What a replay would make of the picture file PicturePath as image Image of the list at
// ListPath: the record as the pack holds it now and the colours the picture was extracted with
// (its .brindlecast directory), read as PlanImageList reads them; for a window that shows why
// a picture was refused. A record the pack cuts short is taken with its missing bytes as 0.
// Throws what PlanImageList throws, and EFormatError for an image the pack does not hold.
TPreparedRecord PrepareListImage(const std::string& ListPath, std::uint32_t Image,
                                 const std::string& PicturePath);
// The pack an image resource list names (its first line). Throws EFOpenError, EStringListError.
std::string PackPathOfList(const std::string& ListPath);
void ExtractItemComparator(THandlerContext Run, const std::string& Path);
TBlockPlan PlanItemComparator(THandlerContext Run, const std::string& Comparator,
                              const std::string& Entry);
