// The launch link's query as the score service decodes it: any bytes, of any length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_world.h"
#include "game/score_service/uri_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ls::fuzz::Prepare();
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const lockshot::QueryParameters parameters = lockshot::UriHelper::DecodeQueryParameters(query);
  // Every name is there to be found, and finds its own entry: the first one of that name.
  if (parameters.entries.size() > lockshot::UriHelper::kMaxParameters) __builtin_trap();
  for (const auto& [name, value] : parameters.entries)
    if (name.empty() || parameters.Find(name) != &value) __builtin_trap();
  ls::fuzz::ForgetLog();
  return 0;
}
