/*
 * Maps a solution name to a newly made messaging solution; a further solution needs its own
 * comparison before the null return.
 */
#include "platform/CloudMessagingSolutionFactory.h"

#include "platform/FirebaseCloudMessagingSolution.h"

std::shared_ptr<ICloudMessagingSolution> CloudMessagingSolutionFactory::GetSolution(std::string_view solutionName) {
  if (solutionName == FirebaseCloudMessagingSolution::solutionName)
    return std::make_shared<FirebaseCloudMessagingSolution>();
  return nullptr;
}
