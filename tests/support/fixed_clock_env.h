#pragma once

#include "data/env.h"

namespace folian::testing {

// Another Env's files, folders and threads with a clock that always reads `today`, so a test
// knows the date the engine writes.
class FixedClockEnv final : public data::ForwardingEnv {
 public:
  FixedClockEnv(data::Env& inner, const data::Date& today) : ForwardingEnv(inner), today_(today) {}
  data::Date today() override { return today_; }

 private:
  data::Date today_;
};

}  // namespace folian::testing
