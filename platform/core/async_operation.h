#pragma once
// Something that finishes later (an HTTP request, a file read): a timed routine can wait for it
// with `co_await op;` and is resumed in the first frame in which IsDone() answers true.
#include <memory>

namespace ls {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
};

}  // namespace ls
