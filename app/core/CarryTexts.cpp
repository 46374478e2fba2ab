#include "app/core/Carry.h"

void CarryTextBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry) {
  (void)Carry;
  Run.AddResult(Block.Source + ": carrying translations is not built yet.");
}
