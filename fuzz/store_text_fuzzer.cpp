// --store texts, one a line: each put in the key-value store or refused with one line, and what
// was put there read back as the game and the dump read it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "platform/json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ls::fuzz::Prepare();
  static std::unique_ptr<ls::KeyValueStore> store =
      ls::KeyValueStore::Open(ls::fuzz::FuzzFolder::Get().Data() + "/store");
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view assignment = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::string problem = store->ApplyAssignment(assignment);
    if (problem.find('\n') != std::string::npos && assignment.find('\n') == std::string_view::npos)
      __builtin_trap();
  }
  // As the state dump writes it: keys and texts are any bytes, not always UTF-8.
  (void)ls::JsonDump(store->ToJson(), 2);
  store->DeleteAll();
  return 0;
}
