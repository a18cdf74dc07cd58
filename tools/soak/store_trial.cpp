// Writes values to the key-value store of a data dir, as a level does (progress, competition
// scores, seen-tutorial keys), and prints one "ack" line, flushed, each time a write has returned.
// The soak kills it with SIGKILL at a random moment and then checks that every acknowledged value
// is still there: a line printed is a promise the store made.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "platform/store/key_value_store.h"

namespace {

bool ReadNumber(const char* text, uint64_t& out) {
  std::string s(text);
  auto [end, problem] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && problem == std::errc() && end == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 0, writes = 0;
  if (argc != 4 || !ReadNumber(argv[2], seed) || !ReadNumber(argv[3], writes)) {
    std::fprintf(stderr, "usage: store_trial DATA_DIR SEED WRITES\n");
    return 2;
  }
  std::unique_ptr<ls::KeyValueStore> store = ls::KeyValueStore::Open(argv[1]);
  std::mt19937_64 random(seed);
  // Every key's values only grow, so the checker can tell an older value from the last one.
  for (uint64_t i = 1; i <= writes; ++i) {
    bool ok = false;
    std::string line;
    switch (random() % 3) {
      case 0: {
        std::string key = "trialLevel" + std::to_string(random() % 4);
        ok = store->SetInt(key, static_cast<int32_t>(i));
        line = key + " int " + std::to_string(i);
        break;
      }
      case 1: {
        std::string key = "trialScore" + std::to_string(random() % 4);
        ok = store->SetFloat(key, static_cast<float>(i) + 0.5f);
        line = key + " float " + std::to_string(i);
        break;
      }
      default: {
        std::string key = "trialTutorialSeen" + std::to_string(random() % 4);
        ok = store->SetText(key, "seen " + std::to_string(i));
        line = key + " text " + std::to_string(i);
        break;
      }
    }
    if (!ok) {
      std::fprintf(stderr, "store_trial: write %llu refused\n", static_cast<unsigned long long>(i));
      return 1;
    }
    std::printf("ack %s\n", line.c_str());
    std::fflush(stdout);
  }
  return 0;
}
