/*
 * Supplies do-nothing answers for the whole policy interface, so a derived class such as
 * OrvLoadAssetFromAssetBundlePolicy replaces them with real work while anything it leaves alone
 * still reports the request as not handled.
 */
#pragma once
// A policy that answers nothing: every request falls through to the next one.

#include "assets/OrvLoadAssetPolicy.h"

class OrvMuggleLoadAssetPolicy : public OrvLoadAssetPolicy {
 public:
  using OrvLoadAssetPolicy::LoadAsset;
  using OrvLoadAssetPolicy::OrvLoadAssetPolicy;

  bool LoadAsset(std::string_view, std::optional<std::string_view>, const engine::TypeInfo*,
                 std::shared_ptr<engine::Object>& loadedAsset) override {
    // The out pointer is cleared even though nothing is handled, so the caller cannot mistake an
    // object left from an earlier call for a result.
    loadedAsset.reset();
    return false;
  }
  bool LoadAssetTyped(std::string_view, std::optional<std::string_view>, const engine::TypeInfo&,
                      std::shared_ptr<engine::Object>& loadedAsset) override {
    loadedAsset.reset();
    return false;
  }
  bool LoadBundle(std::string_view) override { return false; }
  bool UnloadBundle(std::string_view, bool, bool) override { return false; }
  bool LoadBundleByPath(std::optional<std::string_view>) override { return false; }
  bool UnloadBundleByPath(std::optional<std::string_view>, bool, bool) override { return false; }
  void UnloadAllBundles(bool) override {}
  void ReleasePolicy(bool) override {}
};
