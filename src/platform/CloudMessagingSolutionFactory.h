#pragma once
#include <memory>
#include <string_view>

#include "platform/ICloudMessagingSolution.h"

class CloudMessagingSolutionFactory {
 public:
  // A new FirebaseCloudMessagingSolution for exactly "Firebase" (case-sensitive), none for any other name.
  static std::shared_ptr<ICloudMessagingSolution> GetSolution(std::string_view solutionName);
};
