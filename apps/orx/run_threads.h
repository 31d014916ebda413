// --threads N (or ORX_THREADS) on convert and decode: how many threads the
// media input may use per open file. 1 reads every frame on the one thread
// of the run, as before; the default, 2, decodes the next frame of a movie
// beside the work on the current one (never more than the processors).
// Outputs, messages and exit statuses are the same whatever the number.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orxutil/gfile.h"

namespace orx {

inline constexpr unsigned kDefaultThreads = 2;
inline constexpr unsigned kMaxThreads = 64;

inline bool parse_threads(const char* text, unsigned& threads) {
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (errno || *end || n < 1 || n > kMaxThreads) return false;
  threads = unsigned(n);
  return true;
}

// Takes --threads N out of `words`, reads ORX_THREADS when it is not
// there, and hands the library the number. False with `error` for a value
// that is not a number of threads.
inline bool take_threads(std::vector<char*>& words, std::string& error) {
  unsigned threads = kDefaultThreads;
  if (const char* text = std::getenv("ORX_THREADS");
      text && *text && !parse_threads(text, threads)) {
    error = std::string("ORX_THREADS='") + text + "' is not a number of threads (1 to 64)";
    return false;
  }
  std::vector<char*> rest;
  for (size_t i = 0; i < words.size(); ++i) {
    if (std::strcmp(words[i], "--threads")) {
      rest.push_back(words[i]);
      continue;
    }
    const char* text = i + 1 < words.size() ? words[++i] : nullptr;
    if (!parse_threads(text, threads)) {
      error = std::string("--threads takes 1 to 64, not '") + (text ? text : "") + "'";
      return false;
    }
  }
  words = rest;
  GFileSetThreads(threads);
  return true;
}

}  // namespace orx
