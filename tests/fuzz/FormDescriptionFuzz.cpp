// The form description reader over the registered components. What it accepts writes out as
// a description that reads back to the same writing, from the second writing on: the first
// may differ where a stored value equals the stream default but not the constructor's (a
// TextAlign of 0 is not written and reads back as 1).
#include "components/FormDescription.h"
#include "components/GradientCore.h"
#include "components/Registry.h"
#include "components/Targa.h"
#include "components/TextObject.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
std::string Written(const std::vector<std::unique_ptr<TComponent>>& Components) {
  std::vector<const TComponent*> Plain;
  for (const auto& Component : Components) Plain.push_back(Component.get());
  return WriteFormDescription(Plain);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Registered = [] {
    Textobject::Register();
    Targa::Register();
    Gradient::Register();
    return true;
  }();
  (void)Registered;
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::unique_ptr<TComponent>> Components;
  try {
    Components = ReadFormDescription(Text, nullptr, ComponentRegistry());
  } catch (const EPlatformError&) {
    return 0;
  }
  const std::string First = Written(Components);
  const std::string Second = Written(ReadFormDescription(First, nullptr, ComponentRegistry()));
  FuzzCheck(Written(ReadFormDescription(Second, nullptr, ComponentRegistry())) == Second);
  return 0;
}
