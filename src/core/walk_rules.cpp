/*
 * Sorts a listed entry by its attributes first and by its name's shape second, so an oddly named
 * entry that the walk does not want is passed over, not reported.
 */
#include "core/walk_rules.h"

#include "core/path_text.h"

namespace tw {
namespace {

bool Takes(WalkTakes takes, std::uint32_t attributes) {
  const bool hidden = PassedOverAsHidden(attributes);
  const bool folder = (attributes & attribute::kDirectory) != 0;
  switch (takes) {
    case WalkTakes::kVisibleFiles:
      return !hidden && !folder;
    case WalkTakes::kVisibleFolders:
      return !hidden && folder;
    case WalkTakes::kEverything:
      break;
  }
  return true;
}

}  // namespace

EntryFate FateOf(WalkTakes takes, std::string_view name,
                 std::uint32_t attributes, const TextRules& rules) {
  // IsOneComponent refuses "." and ".." too; without this test they would answer kNotOneComponent.
  if (name == "." || name == ".." || !Takes(takes, attributes))
    return EntryFate::kPassedOver;
  return IsOneComponent(name, rules) ? EntryFate::kTaken
                                     : EntryFate::kNotOneComponent;
}

}  // namespace tw
