#include "app/core/Carry.h"

void CarryImageBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry) {
  (void)Carry;
  Run.AddResult(Block.Source + ": carrying pictures is not built yet.");
}
