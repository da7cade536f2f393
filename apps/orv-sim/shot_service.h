#pragma once
// The answers orv-sim gives a game server, one function per request kind,
// shared by the batch and verify commands and the HTTP service: the text in,
// the JSON answer out, never an exception. Safe on several threads at once.

#include <rapidjson/document.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shot_input.h"
#include "shot_run.h"

namespace orvsim {

struct ServiceOptions {
  ShotLimits limits;
  // The plausibility checks of CheckPlausible (and of claims).
  bool checks = true;
  PlausibilityLimits plausibility;
};

struct Answer {
  enum class Status {
    Done,        // a played shot; for verify, identical
    Differs,     // verify only: the claim differs from the simulation
    Refused,     // bad input: malformed, over a limit or implausible
    OverBudget,  // the deadline passed before the shot ended
  };
  Status status = Status::Done;
  std::optional<BadInput::Kind> kind;  // for Refused
  std::string json;                    // one line, without the newline
  std::string error;                   // the reason, when refused or over budget
};

// A shot already parsed (one element of a request's list).
Answer AnswerShotDocument(const rapidjson::Value& doc, const ServiceOptions& options,
                          std::optional<Shot::Clock::time_point> deadline = {});
// A shot (ShotInput's JSON) played to its end.
Answer AnswerShot(std::string_view text, const ServiceOptions& options,
                  std::optional<Shot::Clock::time_point> deadline = {});
// A shot with its "claim", played and compared.
Answer AnswerVerify(std::string_view text, const ServiceOptions& options,
                    std::optional<Shot::Clock::time_point> deadline = {});

}  // namespace orvsim
